// Words are cut where Pango's own analysis (UAX #14) allows a line break.
#include <gtest/gtest.h>
#include <pango/pango.h>

#include <string>
#include <vector>

#include "window/gtk/line_breaking.h"
#include "window/gtk/shell_internal.h"

namespace {

std::vector<std::uint32_t> pango_breaks(const std::string &s) {
  const auto chars = static_cast<std::size_t>(g_utf8_strlen(s.data(), static_cast<gssize>(s.size())));
  std::vector<PangoLogAttr> attrs(chars + 1);
  pango_default_break(s.data(), static_cast<int>(s.size()), nullptr, attrs.data(), static_cast<int>(chars + 1));
  std::vector<std::uint32_t> out;
  std::size_t c = 0;
  for (std::uint32_t b = 0; b < s.size(); ++b) {
    if ((static_cast<unsigned char>(s[b]) & 0xC0) == 0x80) continue;
    if (b > 0 && attrs[c].is_line_break) out.push_back(b);
    ++c;
  }
  return out;
}

TEST(Line_breaking, WordsEndWherePangoAllowsABreak) {
  penlark::gtk::embedded_font();
  // Letters, digits, spaces and infix separators have their breaks worked out directly;
  // anything else goes through Pango's analysis. Both must cut at the same places.
  const std::string cases[] = {
      "plain words here",
      "e.g. this, that; and: those.",
      "1,234.5 and 6.7",
      "a .b c ,d e :f",
      "trailing space ",
      "caf\xC3\xA9 na\xC3\xAFve \xCE\xB5\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC",
      "well-known a/b/c (x) y",
      "don't \"quote\" me!",
      "x",
      "50% $5 #1 @home",
      "\xD1\x80\xD1\x83\xD1\x81 1.2.3",
      // Ideographs and kana: a break on either side of each, but not before a space or a comma.
      "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E lorem",
      "x\xE6\x97\xA5y 1\xE6\x97\xA5"
      "2 \xE6\x97\xA5, \xE6\x97\xA5.\xE6\x97\xA5 a,\xE6\x97\xA5",
      "\xE3\x81\xB2\xE3\x82\x89\xE3\x82\xAB\xE3\x82\xBF  \xE6\x97\xA5",
      "\xE6\x97\xA5\xE3\x80\x82\xE3\x80\x8C\xE6\x97\xA5\xE3\x80\x8D\xE3\x81\x81",
  };
  for (const std::string &s : cases) {
    std::vector<std::uint32_t> ours;
    for (const penlark::gtk::Word_span &w : penlark::gtk::words_of(s))
      if (w.end < s.size()) ours.push_back(w.end);
    EXPECT_EQ(ours, pango_breaks(s)) << s;
  }
}

}  // namespace

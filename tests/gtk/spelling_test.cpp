// Spell checking with Enchant and the English dictionary (Debian's hunspell-en-us), and the
// wavy underline the shell draws under a misspelt word.
#include <glib.h>
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "os/draw.h"
#include "os/spelling.h"
#include "os/text.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "window/gtk/shell_internal.h"

namespace {

namespace fs = std::filesystem;
using penlark::os::Speller;

// A fresh process of this test program that adds (PENLARK_TEST_SPELL=add) or checks
// (=check) the word in PENLARK_TEST_SPELL_WORD with the English checker, before any test runs:
// the personal dictionary must outlive the process that wrote it. It exits 0 when the word is
// then correct, 1 when not, 2 when the configuration directory is not the test's own.
struct Spell_child {
  Spell_child() {
    const char *what = std::getenv("PENLARK_TEST_SPELL");
    if (!what) return;
    const std::string word = std::getenv("PENLARK_TEST_SPELL_WORD");
    if (std::string(g_get_user_config_dir()) != std::getenv("XDG_CONFIG_HOME")) _exit(2);
    const auto s = Speller::create("en_US");
    if (!s) _exit(3);
    if (std::string(what) == "add") s->add(word);
    _exit(s->check(word).empty() ? 0 : 1);
  }
} spell_child;

std::vector<std::string> misspelt(const Speller &s, std::string_view text) {
  std::vector<std::string> out;
  for (const auto &[a, b] : s.check(text)) out.emplace_back(text.substr(a, b - a));
  return out;
}

TEST(Enchant_spelling, TheEnglishDictionaryMarksMisspeltWords) {
  const auto languages = Speller::languages();
  ASSERT_NE(std::find(languages.begin(), languages.end(), "en_US"), languages.end());
  const auto s = Speller::create("en_US");
  ASSERT_TRUE(s);
  EXPECT_EQ(misspelt(*s, "This is a tset of speling, isn’t it? See https://exmple.com/pth mp3."),
            (std::vector<std::string>{"tset", "speling"}));
  // Byte ranges, past a three-byte dash.
  EXPECT_EQ(s->check("— wrold"), (std::vector<Speller::Range>{{4, 9}}));
  const auto found = s->suggestions("speling", 5);
  EXPECT_LE(found.size(), 5u);
  EXPECT_NE(std::find(found.begin(), found.end(), "spelling"), found.end());
  s->ignore("Penlarkish");
  EXPECT_TRUE(s->check("Penlarkish").empty());
  EXPECT_EQ(Speller::create("en_US")->check("Penlarkish").size(), 1u);  // for that checker's life only
  EXPECT_FALSE(Speller::create("xx_XX"));
}

TEST(Enchant_spelling, AddToDictionaryPersistsInTheUsersConfigurationDirectory) {
  penlark::testing::Temp_dir config, home;
  auto run = [&](const char *what) {
    return penlark::testing::rerun_self([&] {
      setenv("PENLARK_TEST_SPELL", what, 1);
      setenv("PENLARK_TEST_SPELL_WORD", "Penlarkish", 1);
      setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
      setenv("HOME", home.path().c_str(), 1);
      unsetenv("ENCHANT_CONFIG_DIR");
    });
  };
  const auto before = run("check");
  ASSERT_TRUE(before.exited) << before.output;
  EXPECT_EQ(before.status, 1) << before.output;
  const auto added = run("add");
  ASSERT_TRUE(added.exited) << added.output;
  EXPECT_EQ(added.status, 0) << added.output;
  // Another run finds it: Enchant keeps it in its personal word list there.
  const auto after = run("check");
  ASSERT_TRUE(after.exited) << after.output;
  EXPECT_EQ(after.status, 0) << after.output;
  std::ifstream list(config.path() + "/enchant/en_US.dic");
  std::stringstream words;
  words << list.rdbuf();
  EXPECT_NE(words.str().find("Penlarkish"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(home.path()));
}

// The underline of a word, drawn under its spans as the paint does: red, just below the
// baseline, within the word's extent, on the fast path (Latin) and Pango's (Hebrew, right to
// left).
TEST(Enchant_spelling, TheWavyUnderlineLiesUnderTheWordOnBothTypesetterPaths) {
  struct Case {
    const char *text;
    std::int64_t start, end;
  } cases[] = {{"hello wrold again", 6, 11}, {"שלום עולם טוב", 9, 17}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    const int w = 300, h = 40;
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t *cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    pl_draw_context raw{cr};
    const penlark::os::Draw_context context(&raw);
    const auto text = penlark::os::Text::create({15, 20}, {280, 1e9}, 0, c.text);
    const auto line = *text.line(0);
    const auto spans = line.spans(c.start, c.end);
    ASSERT_EQ(spans.size(), 1u);
    const penlark::Point origin{10, 5};
    context.error_underline(origin, line, spans[0], {0.878, 0.106, 0.141, 1.0});
    cairo_surface_flush(surface);
    const double left = origin.x + spans[0].x, right = left + spans[0].width;
    const double top = origin.y + line.layout_frame().y, bottom = top + line.layout_frame().height;
    int red = 0, stray = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const auto *row = reinterpret_cast<const uint32_t *>(cairo_image_surface_get_data(surface) +
                                                             y * cairo_image_surface_get_stride(surface));
        const uint32_t p = row[x] & 0xFFFFFF;
        if (p == 0xFFFFFF) continue;
        // Below the letters' middle, and no further below the line's box than the paint reaches.
        const bool inside = x >= left - 2 && x <= right + 2 && y >= top + (bottom - top) / 2 && y <= bottom + 3;
        if (!inside) {
          ADD_FAILURE() << "ink at " << x << ", " << y << " outside " << left << ".." << right << " x " << top << ".."
                        << bottom;
          ++stray;
        }
        red += ((p >> 16) & 0xFF) > 0xC0 && (p & 0xFF) < 0xC0;
      }
    EXPECT_GT(red, static_cast<int>(spans[0].width));  // a line of some height across the word
    EXPECT_EQ(stray, 0);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
}

}  // namespace

// Pango typesetting through the seam, on the embedded font. Needs no display.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <harfbuzz/hb-ot.h>
#include <pango/pangofc-font.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "os/text.h"
#include "std/diag.h"
#include "tests/support/line_queries.h"
#include "window/gtk/shell_internal.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double line_height = 18.153;  // Inter Light at 15 px
constexpr pl_text_style style{15.0, 20.0};

struct Release {
  void operator()(void *h) const { pl_release(h); }
};
using Line = std::unique_ptr<pl_line, Release>;

struct Text {
  explicit Text(std::string_view s, double width = inf, int line_break = 0)
      : text(s), raw(typesetting_create(style, {width, inf}, line_break, s.data(), s.size())) {}
  std::vector<Line> lines() const {
    size_t n = typesetting_lines(raw.get(), nullptr, 0);
    std::vector<pl_line *> out(n);
    EXPECT_EQ(typesetting_lines(raw.get(), out.data(), n), n);
    std::vector<Line> lines;
    for (pl_line *l : out) lines.emplace_back(l);
    return lines;
  }
  pl_rect frame() const { return typesetting_layout_frame(raw.get()); }
  std::string text;
  std::unique_ptr<pl_text, Release> raw;
};

pl_range range(const Line &l) { return typesetting_line_character_range(l.get()); }
pl_rect frame(const Line &l) { return typesetting_line_layout_frame(l.get()); }

bool on_boundary(const std::string &s, int64_t i) {
  return i == 0 || i == int64_t(s.size()) || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
}

TEST(Typesetting, EmptyParagraphIsOneLineHighWithNoCharacters) {
  Text t("");
  pl_rect f = t.frame();
  EXPECT_EQ(f.width, 0);
  EXPECT_NEAR(f.height, line_height, 0.001);
  pl_rect render = typesetting_render_frame(t.raw.get());
  EXPECT_EQ(render.width, 0);
  EXPECT_EQ(render.height, 0);
  auto lines = t.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(range(lines[0]).start, 0);
  EXPECT_EQ(range(lines[0]).end, 0);
  EXPECT_EQ(frame(lines[0]).width, 0);
  EXPECT_NEAR(frame(lines[0]).height, line_height, 0.001);
  for (int64_t i : {0, 1, 5}) {
    pl_point p = typesetting_line_point(lines[0].get(), i);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
  }
  for (pl_point p : {pl_point{0, 0}, pl_point{50, 3}, pl_point{-4, 100}}) {
    pl_line_location loc = typesetting_line_location(lines[0].get(), p);
    EXPECT_EQ(loc.index, 0);
    EXPECT_EQ(loc.fraction, 0.0);
  }
}

TEST(Typesetting, SingleSpaceIsNotEmpty) {
  Text t(" ");
  auto lines = t.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(range(lines[0]).start, 0);
  EXPECT_EQ(range(lines[0]).end, 1);
  EXPECT_GT(frame(lines[0]).width, 0);
  EXPECT_GT(t.frame().width, 0);
}

TEST(Typesetting, WrapsAtWordBoundariesIntoContiguousLines) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += "The quick brown fox jumps over the lazy dog. ";
  s += "End";
  Text t(s, 200);
  auto lines = t.lines();
  ASSERT_GT(lines.size(), 3u);
  int64_t expected_start = 0;
  double previous_top = -1;
  for (size_t i = 0; i < lines.size(); ++i) {
    pl_range r = range(lines[i]);
    EXPECT_EQ(r.start, expected_start) << "line " << i;
    EXPECT_GT(r.end, r.start);
    if (i + 1 < lines.size()) {
      EXPECT_EQ(s[r.end - 1], ' ') << "line " << i << " ends inside a word";
    }
    pl_rect f = frame(lines[i]);
    EXPECT_LE(f.width, 200.0);
    EXPECT_GT(f.y, previous_top) << "lines are listed top to bottom";
    previous_top = f.y;
    expected_start = r.end;
  }
  EXPECT_EQ(expected_start, int64_t(s.size()));
}

// A word longer than the line (a URL, a long token) breaks between graphemes and stays inside
// the width, caret included.
TEST(Typesetting, AWordLongerThanTheLineWrapsInsideIt) {
  std::string word;
  for (int i = 0; i < 130; ++i) word += i % 10 == 3 ? "e\xCC\x81" : "w";
  const std::string s = "see " + word + " here";
  Text t(s, 300);
  auto lines = t.lines();
  ASSERT_GE(lines.size(), 4u);
  int64_t next = 0;
  for (const Line &l : lines) {
    pl_range r = range(l);
    EXPECT_EQ(r.start, next);
    next = r.end;
    EXPECT_LE(frame(l).width, 300.0);
    // No line starts between an e and its combining accent.
    EXPECT_FALSE(r.start > 0 && s[r.start] == '\xCC') << r.start;
    for (int64_t i = r.start; i <= r.end; ++i) EXPECT_LE(typesetting_line_point(l.get(), i).x, 300.0) << i;
  }
  EXPECT_EQ(next, int64_t(s.size()));
  EXPECT_LE(t.frame().width, 300.0);
}

TEST(Typesetting, LinesAreLineHeightPlusSpacingApart) {
  std::string s(300, 'x');
  for (size_t i = 6; i < s.size(); i += 7) s[i] = ' ';
  Text t(s, 150);
  auto lines = t.lines();
  ASSERT_GE(lines.size(), 3u);
  double h = frame(lines[0]).height;
  EXPECT_NEAR(h, line_height, 0.001);
  EXPECT_EQ(frame(lines[0]).y, 0);
  for (size_t i = 1; i < lines.size(); ++i) {
    EXPECT_EQ(frame(lines[i]).height, h);
    EXPECT_NEAR(frame(lines[i]).y - frame(lines[i - 1]).y, h + 5.0, 0.001) << "line " << i;
  }
  double n = double(lines.size());
  EXPECT_NEAR(t.frame().height, n * h + (n - 1) * 5.0, 0.001 * n);
}

TEST(Typesetting, LineSpacingFollowsTheStyle) {
  std::string s = "one two three four five six seven eight nine ten";
  pl_text_style tight{15.0, 15.0};
  std::unique_ptr<pl_text, Release> t(typesetting_create(tight, {60, inf}, 0, s.data(), s.size()));
  pl_line *l[2];
  ASSERT_GE(typesetting_lines(t.get(), l, 2), 2u);
  EXPECT_NEAR(typesetting_line_layout_frame(l[1]).y, line_height, 0.001);
  pl_release(l[0]);
  pl_release(l[1]);
}

TEST(Typesetting, PointsAndLocationsAgreeOnNonAsciiText) {
  const std::string s = "aé日本😀b e\xcc\x81x";  // includes a decomposed é
  Text t(s);
  auto lines = t.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(range(lines[0]).end, int64_t(s.size()));

  // Every character (the decomposed é is one, bytes 15..17): a point just after its leading
  // edge finds it with fraction 0, its middle with fraction 0.5.
  const std::vector<int64_t> starts = {0, 1, 3, 6, 9, 13, 14, 15, 18};
  for (size_t k = 0; k < starts.size(); ++k) {
    int64_t i = starts[k];
    double x = typesetting_line_point(lines[0].get(), i).x;
    double next = typesetting_line_point(lines[0].get(), k + 1 < starts.size() ? starts[k + 1] : int64_t(s.size())).x;
    ASSERT_GT(next, x) << "at byte " << i;
    pl_line_location at = typesetting_line_location(lines[0].get(), {x + 0.01, 5});
    EXPECT_EQ(at.index, i) << "at byte " << i;
    EXPECT_NEAR(at.fraction, 0.0, 0.01);
    pl_line_location mid = typesetting_line_location(lines[0].get(), {(x + next) / 2, 5});
    EXPECT_EQ(mid.index, i);
    EXPECT_NEAR(mid.fraction, 0.5, 0.01);
  }
  // An offset inside a character means that character.
  EXPECT_EQ(typesetting_line_point(lines[0].get(), 2).x, typesetting_line_point(lines[0].get(), 1).x);
  EXPECT_EQ(typesetting_line_point(lines[0].get(), 5).x, typesetting_line_point(lines[0].get(), 3).x);
  EXPECT_EQ(typesetting_line_point(lines[0].get(), 11).x, typesetting_line_point(lines[0].get(), 9).x);

  // A sweep across the line never lands inside a character and never goes backwards.
  int64_t last = 0;
  for (double x = -10; x < frame(lines[0]).width + 10; x += 0.25) {
    pl_line_location loc = typesetting_line_location(lines[0].get(), {x, 0});
    EXPECT_TRUE(on_boundary(s, loc.index)) << "x " << x << " gives byte " << loc.index;
    EXPECT_LT(loc.index, int64_t(s.size()));
    EXPECT_GE(loc.index, last);
    EXPECT_GE(loc.fraction, 0.0);
    EXPECT_LE(loc.fraction, 1.0);
    last = loc.index;
  }
  pl_line_location past = typesetting_line_location(lines[0].get(), {1e6, 0});
  EXPECT_EQ(past.index, starts.back());
  EXPECT_EQ(past.fraction, 1.0);
  pl_line_location before = typesetting_line_location(lines[0].get(), {-1e6, 0});
  EXPECT_EQ(before.index, 0);
  EXPECT_EQ(before.fraction, 0.0);
}

TEST(Typesetting, PastTheEndOfAWrappedLineMeansItsEnd) {
  std::string s = "alpha beta gamma delta epsilon zeta eta theta iota kappa";
  Text t(s, 120);
  auto lines = t.lines();
  ASSERT_GE(lines.size(), 2u);
  pl_range r = range(lines[0]);
  pl_line_location loc = typesetting_line_location(lines[0].get(), {500, 0});
  EXPECT_EQ(loc.index, r.end - 1);
  EXPECT_EQ(loc.fraction, 1.0);
  // The line's end index has a point at the line's right edge, not at the next line's start.
  EXPECT_NEAR(typesetting_line_point(lines[0].get(), r.end).x, frame(lines[0]).width, 0.001);
  EXPECT_EQ(typesetting_line_point(lines[1].get(), r.end).x, 0);
}

TEST(Typesetting, UnusableWidthsDoNotHangAndKeepEveryCharacter) {
  const std::string s = "several short words here";
  for (double width : {-5.0, 0.0, std::nan(""), -inf}) {
    Text t(s, width);
    auto lines = t.lines();
    ASSERT_FALSE(lines.empty()) << width;
    EXPECT_EQ(range(lines.back()).end, int64_t(s.size())) << width;
  }
  Text unbounded(s, inf);
  EXPECT_EQ(unbounded.lines().size(), 1u);
  Text huge(s, 1e300);
  EXPECT_EQ(huge.lines().size(), 1u);
}

TEST(Typesetting, LineBreakCodes) {
  const std::string s = "a paragraph long enough to need several lines at this width";
  struct Case {
    int code;
    bool wraps;
  } cases[] = {{0, true}, {1, true}, {2, false}, {3, false}, {4, false}, {5, false}, {42, true}};
  for (const Case &c : cases) {
    Text t(s, 100, c.code);
    EXPECT_EQ(t.lines().size() > 1, c.wraps) << "code " << c.code;
  }
  // Truncation shortens the line to the width with an ellipsis.
  for (int code : {3, 4, 5}) {
    Text t(s, 100, code);
    EXPECT_LE(t.frame().width, 100.0) << code;
    EXPECT_NE(pango_layout_is_ellipsized(penlark::gtk::typesetting_pango_layout(t.raw.get())), FALSE) << code;
  }
  Text clipped(s, 100, 2);
  EXPECT_GT(clipped.frame().width, 100.0);
}

TEST(Typesetting, InvalidUtf8KeepsByteOffsets) {
  const std::string s = std::string("ab\xff\xfe") + "cd" + std::string(1, '\0') + "e";
  Text t(s);
  auto lines = t.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(range(lines[0]).end, int64_t(s.size()));
  EXPECT_LT(typesetting_line_point(lines[0].get(), 4).x, typesetting_line_point(lines[0].get(), 5).x);
}

TEST(Typesetting, LinesOutliveTheirParagraphHandle) {
  std::vector<Line> lines;
  {
    Text t("kept alive by its lines", 60);
    lines = t.lines();
  }
  ASSERT_GT(lines.size(), 1u);
  EXPECT_EQ(range(lines[1]).start, range(lines[0]).end);
  EXPECT_GT(typesetting_line_point(lines[1].get(), range(lines[1]).end).x, 0);
}

// ---- The font ---------------------------------------------------------------------------------

TEST(Embedded_font, LayoutsUseTheRegisteredInterLightNotAFallback) {
  Text t("Hamburgefonstiv");
  const penlark::gtk::Embedded_font &font = penlark::gtk::embedded_font();
  EXPECT_EQ(font.family, "Inter");
  EXPECT_EQ(font.weight, 300);
  EXPECT_EQ(font.file.rfind("/proc/self/fd/", 0), 0u) << font.file;

  PangoLayoutLine *line = pango_layout_get_line_readonly(penlark::gtk::typesetting_pango_layout(t.raw.get()), 0);
  int glyphs = 0;
  for (GSList *r = line->runs; r; r = r->next) {
    auto *run = static_cast<PangoGlyphItem *>(r->data);
    PangoFont *f = run->item->analysis.font;
    ASSERT_TRUE(PANGO_IS_FC_FONT(f));
    // The face comes from the registered in-memory file...
    FcChar8 *file = nullptr;
    ASSERT_EQ(FcPatternGetString(pango_fc_font_get_pattern(PANGO_FC_FONT(f)), FC_FILE, 0, &file), FcResultMatch);
    EXPECT_EQ(font.file, reinterpret_cast<const char *>(file));
    // ...which is Inter at weight 300 with 15 px...
    hb_font_t *hb = pango_font_get_hb_font(f);
    EXPECT_NEAR(hb_style_get_value(hb, HB_STYLE_TAG_WEIGHT), 300, 0.5);
    char family[64];
    unsigned size = sizeof family;
    hb_ot_name_get_utf8(hb_font_get_face(hb), HB_OT_NAME_ID_TYPOGRAPHIC_FAMILY, HB_LANGUAGE_INVALID, &size, family);
    EXPECT_STREQ(family, "Inter");
    PangoFontDescription *d = pango_font_describe_with_absolute_size(f);
    EXPECT_EQ(pango_font_description_get_size(d), 15 * PANGO_SCALE);
    pango_font_description_free(d);
    // ...and every glyph is that face's own glyph for the character.
    for (int g = 0; g < run->glyphs->num_glyphs; ++g) {
      int index = run->item->offset + run->glyphs->log_clusters[g];
      hb_codepoint_t expected = 0;
      ASSERT_TRUE(hb_font_get_nominal_glyph(hb, g_utf8_get_char(t.text.c_str() + index), &expected));
      EXPECT_EQ(run->glyphs->glyphs[g].glyph, expected);
      EXPECT_NE(expected, 0u);
      ++glyphs;
    }
  }
  EXPECT_EQ(glyphs, 15);
}

TEST(Embedded_font, TheRegisteredFileHoldsTheFontBytes) {
  const penlark::gtk::Embedded_font &font = penlark::gtk::embedded_font();
  std::ifstream in(font.file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 100000u);
  EXPECT_EQ(bytes.substr(0, 4), "OTTO");  // CFF outlines
}

TEST(Embedded_font, CharactersOutsideTheFaceFallBack) {
  // The check above would pass vacuously if every run were reported as Inter: show that a
  // character Inter lacks is not drawn with it.
  Text t("\xe2\x98\x83");  // U+2603 SNOWMAN
  PangoLayoutLine *line = pango_layout_get_line_readonly(penlark::gtk::typesetting_pango_layout(t.raw.get()), 0);
  ASSERT_TRUE(line->runs);
  auto *run = static_cast<PangoGlyphItem *>(line->runs->data);
  FcChar8 *file = nullptr;
  FcPatternGetString(pango_fc_font_get_pattern(PANGO_FC_FONT(run->item->analysis.font)), FC_FILE, 0, &file);
  bool unknown = run->glyphs->glyphs[0].glyph & PANGO_GLYPH_UNKNOWN_FLAG;
  EXPECT_TRUE(unknown || penlark::gtk::embedded_font().file != reinterpret_cast<const char *>(file));
}

TEST(Embedded_font, DecodesBase64Strictly) {
  using penlark::gtk::decode_base64;
  struct Case {
    const char *in;
    std::optional<std::string> out;
  } cases[] = {
      {"", std::string()},        {"TWFu", std::string("Man")}, {"TWE=", std::string("Ma")}, {"TQ==", std::string("M")},
      {"TWF", std::nullopt},      {"TQ=a", std::nullopt},       {"T===", std::nullopt},      {"TW\nu", std::nullopt},
      {"TQ==TWFu", std::nullopt}, {"TW*u", std::nullopt},
  };
  for (const Case &c : cases) {
    auto got = decode_base64(c.in);
    ASSERT_EQ(got.has_value(), c.out.has_value()) << c.in;
    if (got) {
      EXPECT_EQ(std::string(got->begin(), got->end()), *c.out) << c.in;
    }
  }
}

TEST(Embedded_font, LoadFailuresPrintOneLine) {
  struct Case {
    const char *base64;
    const char *line_prefix;
  } cases[] = {
      {"not base64!", "Failed to decode Base64 font data"},
      {"", "Failed to decode Base64 font data"},
      {"bm90IGEgZm9udCBhdCBhbGw=", "Failed to register font: "},  // "not a font at all"
  };
  for (const Case &c : cases) {
    std::vector<std::string> lines;
    penlark::Diag_capture capture([&](std::string_view l) { lines.emplace_back(l); });
    EXPECT_FALSE(penlark::gtk::load_font_from_base64(c.base64).has_value());
    ASSERT_EQ(lines.size(), 1u) << c.base64;
    EXPECT_EQ(lines[0].rfind(c.line_prefix, 0), 0u) << lines[0];
  }
}

// ---- Drawing ------------------------------------------------------------------------------------

struct Canvas {
  Canvas(int w, int h) : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)), cr(cairo_create(surface)) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
  }
  ~Canvas() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  // True when the pixel is not white.
  bool inked(int x, int y) {
    cairo_surface_flush(surface);
    auto *row = reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(surface) +
                                             y * cairo_image_surface_get_stride(surface));
    return (row[x] & 0xFFFFFF) != 0xFFFFFF;
  }
  uint32_t pixel(int x, int y) {
    cairo_surface_flush(surface);
    auto *row = reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(surface) +
                                             y * cairo_image_surface_get_stride(surface));
    return row[x] & 0xFFFFFF;
  }
  cairo_surface_t *surface;
  cairo_t *cr;
};

TEST(Drawing, TextInksOnlyInsideItsFrameAtTheOrigin) {
  Canvas canvas(200, 60);
  Text t("Hello", inf);
  pl_draw_context context{canvas.cr};
  draw_text(&context, {20, 10}, t.raw.get(), {0, 0, 0, 1});
  pl_rect f = t.frame();
  int inside = 0, outside = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 200; ++x) {
      bool in = x >= 20 + f.x - 1 && x <= 20 + f.x + f.width + 1 && y >= 10 + f.y - 1 && y <= 10 + f.y + f.height + 1;
      (in ? inside : outside) += canvas.inked(x, y);
    }
  EXPECT_GT(inside, 50);
  EXPECT_EQ(outside, 0);
}

// Only the most recently used paragraphs keep their Pango layout; one typeset long ago makes
// it again when asked, and answers and draws exactly as it did.
TEST(Drawing, AParagraphTypesetLongAgoAnswersAndDrawsAsBefore) {
  const std::string s = "wrapped caf\xC3\xA9 text, \xE6\x97\xA5\xE6\x9C\xAC and e\xCC\x81 marks";
  Text first(s, 90);
  auto lines = first.lines();
  ASSERT_GE(lines.size(), 2u);
  auto answers = [&] {
    std::vector<double> out;
    for (const Line &l : lines) {
      for (int64_t i = range(l).start; i <= range(l).end; ++i) out.push_back(typesetting_line_point(l.get(), i).x);
      for (double x = -5; x < frame(l).width + 5; x += 1.5) {
        pl_line_location at = typesetting_line_location(l.get(), {x, 0});
        out.push_back(double(at.index));
        out.push_back(at.fraction);
      }
    }
    return out;
  };
  auto pixels = [&] {
    Canvas canvas(120, 80);
    pl_draw_context context{canvas.cr};
    draw_text(&context, {5, 5}, first.raw.get(), {0, 0, 0, 1});
    std::vector<uint32_t> out;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 120; ++x) out.push_back(canvas.pixel(x, y));
    return out;
  };
  const std::vector<double> before = answers();
  const std::vector<uint32_t> drawn = pixels();

  std::vector<Text> later;
  for (int i = 0; i < 600; ++i) later.emplace_back("paragraph " + std::to_string(i), 200);
  EXPECT_EQ(answers(), before);
  for (int i = 0; i < 600; ++i) later.emplace_back("again " + std::to_string(i), 200);
  EXPECT_EQ(pixels(), drawn);
}

TEST(Drawing, EmptyParagraphDrawsNothing) {
  Canvas canvas(50, 30);
  Text t("");
  pl_draw_context context{canvas.cr};
  draw_text(&context, {5, 5}, t.raw.get(), {0, 0, 0, 1});
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 50; ++x) ASSERT_FALSE(canvas.inked(x, y));
}

TEST(Drawing, RectFillsExactlyAndOutlineStraddlesTheEdges) {
  Canvas canvas(40, 40);
  pl_draw_context context{canvas.cr};
  draw_rect(&context, {5, 6}, {10, 4}, {1, 0, 0, 1});
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x)
      EXPECT_EQ(canvas.pixel(x, y), (x >= 5 && x < 15 && y >= 6 && y < 10) ? 0xFF0000u : 0xFFFFFFu) << x << "," << y;

  draw_rect_outline(&context, {20, 20}, {10, 10}, {0, 0, 1, 1}, 2.0);
  EXPECT_EQ(canvas.pixel(19, 25), 0x0000FFu);  // the 2-point stroke covers 19..21
  EXPECT_EQ(canvas.pixel(20, 25), 0x0000FFu);
  EXPECT_EQ(canvas.pixel(25, 25), 0xFFFFFFu);  // hollow
  EXPECT_EQ(canvas.pixel(30, 25), 0x0000FFu);
  EXPECT_EQ(canvas.pixel(22, 25), 0xFFFFFFu);
}

}  // namespace

namespace penlark {
namespace {

// The queries for one line agree with those over every line on long paragraphs, through the
// fast path and Pango, typeset from scratch and again after edits (from the previous version's
// shared tables), and with line spacing below zero (lines overlapping).
TEST(Typesetting, OneLineQueriesAgreeWithEveryLineQueries) {
  std::mt19937 rng(5);
  struct Case {
    bool complex_scripts;
    Text_style style;
  };
  for (const Case &c : {Case{false, {15, 20}}, Case{true, {15, 20}}, Case{false, {15, 4}}}) {
    std::string p = testing::random_paragraph(rng, 20000, c.complex_scripts);
    for (int version = 0; version < 3; ++version) {
      const os::Text t = os::Text::create(c.style, {400, inf}, 0, p);
      const std::string what = "complex " + std::to_string(c.complex_scripts) + " line height " +
                               std::to_string(c.style.line_height) + " version " + std::to_string(version) +
                               (gtk::typesetting_is_fast(t.raw()) ? " fast" : " pango");
      testing::expect_one_line_queries_agree(t, rng, what);
      p = testing::randomly_edited(rng, p);
    }
  }
}

}  // namespace
}  // namespace penlark

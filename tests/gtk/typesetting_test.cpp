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
#include "std/utf8.h"
#include "tests/support/line_queries.h"
#include "window/gtk/shell_internal.h"

namespace {

// Typesets short and long paragraphs through the seam functions and checks their frames, lines,
// caret points and hit tests, then the embedded font behind them and the pixels they draw. Text
// owns a paragraph handle and gives out Line handles, which the small helpers query; Canvas
// supplies an image surface for the drawing tests, so nothing is shown on screen. Offsets are
// UTF-8 bytes throughout, including where the text is not ASCII. The last test compares one-line
// queries with queries over all lines on long, repeatedly edited paragraphs.
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double line_height = 18.153;  // Inter Light at 15 px
// The second value less the first is the gap added between lines: 20 - 15 = 5 points, on top of
// the font's own line height.
constexpr pl_text_style style{15.0, 20.0};

// Takes a void pointer so that one deleter serves both paragraph and line handles.
struct Release {
  void operator()(void *h) const { pl_release(h); }
};
using Line = std::unique_ptr<pl_line, Release>;

// Owns a paragraph handle along with a copy of its bytes, which lets a test look up the character
// at an offset the seam reports. By default the width is unbounded and the break code is 0.
struct Text {
  explicit Text(std::string_view s, double width = inf, int line_break = 0)
      : text(s), raw(typesetting_create(style, {width, inf}, line_break, s.data(), s.size())) {}
  std::vector<Line> lines() const {
    // The first call has no buffer and just asks for the count; the second fills an array of that
    // size. Each handle returned is then owned by a Line, which releases it.
    size_t n = typesetting_lines(raw.get(), nullptr, 0);
    std::vector<pl_line *> out(n);
    // A non-fatal check, because the fatal ASSERT forms can be used only in functions returning
    // void.
    EXPECT_EQ(typesetting_lines(raw.get(), out.data(), n), n);
    std::vector<Line> lines;
    for (pl_line *l : out) lines.emplace_back(l);
    return lines;
  }
  pl_rect frame() const { return typesetting_layout_frame(raw.get()); }
  std::string text;
  std::unique_ptr<pl_text, Release> raw;
};

// Ranges are half-open byte offsets: the end of one line is the start of the next.
pl_range range(const Line &l) { return typesetting_line_character_range(l.get()); }
pl_rect frame(const Line &l) { return typesetting_line_layout_frame(l.get()); }

// Both ends of the text count as boundaries. Testing for the size first also keeps s[i] within the
// text.
bool on_boundary(const std::string &s, int64_t i) {
  return i == 0 || i == int64_t(s.size()) || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
}

// An empty paragraph still takes up a line in the layout, giving a caret somewhere to stand, while
// its render frame is empty because it has no ink. Offsets beyond the text and points well away
// from the line all resolve to its start.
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

// The lines must partition the text, with no byte lost or repeated. The space at a break belongs
// to the line before it, so the last byte of each line but the final one is a space.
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
  // Every tenth unit is an e followed by a two-byte combining accent: 13 of them among 117 plain
  // letters, making 130 graphemes in 156 bytes. A break chosen by bytes or code points could split
  // one.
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
    // The loop includes r.end, the caret position after the last character, which must also stay
    // inside the width.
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
  // There is one gap fewer than there are lines: three lines give 3 * 18.153 + 2 * 5 = 64.459. The
  // tolerance grows with the count because each line may add its own rounding.
  EXPECT_NEAR(t.frame().height, n * h + (n - 1) * 5.0, 0.001 * n);
}

// With both style values at 15 the added gap is zero, so the second line starts one font line
// height down, at 18.153 and not at 15.
TEST(Typesetting, LineSpacingFollowsTheStyle) {
  std::string s = "one two three four five six seven eight nine ten";
  pl_text_style tight{15.0, 15.0};
  std::unique_ptr<pl_text, Release> t(typesetting_create(tight, {60, inf}, 0, s.data(), s.size()));
  pl_line *l[2];
  ASSERT_GE(typesetting_lines(t.get(), l, 2), 2u);
  EXPECT_NEAR(typesetting_line_layout_frame(l[1]).y, line_height, 0.001);
  // These handles are held as raw pointers, so they are released by hand.
  pl_release(l[0]);
  pl_release(l[1]);
}

// Checks that the two directions, offset to x and point to offset, are inverses on characters of
// one to four bytes and on a cluster of two code points. The tests ask for a character's leading
// edge, its middle, offsets inside it, and points beyond both ends of the line.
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
    // The last character has no successor in the table, so its right edge is the point at the end
    // of the text.
    double next = typesetting_line_point(lines[0].get(), k + 1 < starts.size() ? starts[k + 1] : int64_t(s.size())).x;
    ASSERT_GT(next, x) << "at byte " << i;
    // The small nudge keeps rounding at the shared edge from picking the character before.
    pl_line_location at = typesetting_line_location(lines[0].get(), {x + 0.01, 5});
    EXPECT_EQ(at.index, i) << "at byte " << i;
    EXPECT_NEAR(at.fraction, 0.0, 0.01);
    pl_line_location mid = typesetting_line_location(lines[0].get(), {(x + next) / 2, 5});
    EXPECT_EQ(mid.index, i);
    EXPECT_NEAR(mid.fraction, 0.5, 0.01);
  }
  // An offset inside a character means that character.
  EXPECT_EQ(typesetting_line_point(lines[0].get(), 2).x, typesetting_line_point(lines[0].get(), 1).x);
  // Byte 5 lies in the character that starts at 3, and byte 11 in the four-byte one that starts at
  // 9.
  EXPECT_EQ(typesetting_line_point(lines[0].get(), 5).x, typesetting_line_point(lines[0].get(), 3).x);
  EXPECT_EQ(typesetting_line_point(lines[0].get(), 11).x, typesetting_line_point(lines[0].get(), 9).x);

  // A sweep across the line never lands inside a character and never goes backwards.
  int64_t last = 0;
  for (double x = -10; x < frame(lines[0]).width + 10; x += 0.25) {
    pl_line_location loc = typesetting_line_location(lines[0].get(), {x, 0});
    EXPECT_TRUE(on_boundary(s, loc.index)) << "x " << x << " gives byte " << loc.index;
    // The index stays below the size even to the right of the text: the end is expressed as the
    // last character with fraction 1.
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

// A hit beyond a wrapped line must not spill over to the next one. It gives the line's last
// character, here the one-byte space at r.end - 1, with fraction 1.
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
  // The same offset has two positions, the right edge of the first line and the left edge of the
  // second, so the answer depends on which line is asked.
  EXPECT_EQ(typesetting_line_point(lines[1].get(), r.end).x, 0);
}

// Negative, zero, NaN and infinite widths must still end in a layout whose last line reaches the
// end of the text. The width 1e300 is finite but far beyond an int, the type Pango takes widths
// in, and must act as unbounded.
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

// Codes 0 and 1 wrap, 2 keeps one line at its full width, and 3 to 5 keep one line shortened with
// an ellipsis. The unknown code 42 wraps as 0 does.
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
  // Built from pieces because a hex escape runs on through following hex digits, so "\xfecd" would
  // be one escape, and because a literal holding a zero byte would be cut off there. The result is
  // 8 bytes, with c at offset 4 and d at 5, and those offsets must hold although bytes 2 and 3 are
  // not valid UTF-8.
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
    // Leaving this block releases the paragraph handle while the lines are still held, so the
    // queries below rely on the lines keeping the typeset data alive.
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
  // The path names an open descriptor of this process, so it resolves just as long as that
  // descriptor stays open.
  EXPECT_EQ(font.file.rfind("/proc/self/fd/", 0), 0u) << font.file;

  PangoLayoutLine *line = pango_layout_get_line_readonly(penlark::gtk::typesetting_pango_layout(t.raw.get()), 0);
  int glyphs = 0;
  for (GSList *r = line->runs; r; r = r->next) {
    auto *run = static_cast<PangoGlyphItem *>(r->data);
    PangoFont *f = run->item->analysis.font;
    ASSERT_TRUE(PANGO_IS_FC_FONT(f));
    // The face comes from the registered in-memory file...
    FcChar8 *file = nullptr;
    // The string returned belongs to the pattern and must not be freed.
    ASSERT_EQ(FcPatternGetString(pango_fc_font_get_pattern(PANGO_FC_FONT(f)), FC_FILE, 0, &file), FcResultMatch);
    EXPECT_EQ(font.file, reinterpret_cast<const char *>(file));
    // ...which is Inter at weight 300 with 15 px...
    hb_font_t *hb = pango_font_get_hb_font(f);
    EXPECT_NEAR(hb_style_get_value(hb, HB_STYLE_TAG_WEIGHT), 300, 0.5);
    char family[64];
    // An in-out argument: the buffer's capacity goes in and the length of the name comes out.
    unsigned size = sizeof family;
    hb_ot_name_get_utf8(hb_font_get_face(hb), HB_OT_NAME_ID_TYPOGRAPHIC_FAMILY, HB_LANGUAGE_INVALID, &size, family);
    EXPECT_STREQ(family, "Inter");
    PangoFontDescription *d = pango_font_describe_with_absolute_size(f);
    // Pango counts sizes in units of 1/1024, so 15 px is 15360.
    EXPECT_EQ(pango_font_description_get_size(d), 15 * PANGO_SCALE);
    pango_font_description_free(d);
    // ...and every glyph is that face's own glyph for the character.
    for (int g = 0; g < run->glyphs->num_glyphs; ++g) {
      // Cluster offsets count bytes from the start of the run, so the run's own offset is added to
      // reach the character in the paragraph.
      int index = run->item->offset + run->glyphs->log_clusters[g];
      hb_codepoint_t expected = 0;
      ASSERT_TRUE(hb_font_get_nominal_glyph(hb, g_utf8_get_char(t.text.c_str() + index), &expected));
      EXPECT_EQ(run->glyphs->glyphs[g].glyph, expected);
      // Glyph 0 is the one a font shows for characters it lacks, so matching it would prove
      // nothing.
      EXPECT_NE(expected, 0u);
      ++glyphs;
    }
  }
  // One glyph for each of the 15 letters; this also fails if the loops above saw no runs at all.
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
  // Either outcome shows the character did not come from the embedded face: a fallback font
  // supplied it, or no installed font has it and Pango flagged the glyph as unknown. The test
  // therefore does not depend on the fonts installed.
  EXPECT_TRUE(unknown || penlark::gtk::embedded_font().file != reinterpret_cast<const char *>(file));
}

// Input comes in groups of four characters, with one or two padding signs allowed at the very end:
// "TWE=" gives two bytes and "TQ==" one. An incomplete group, padding in the middle, data after
// padding, and characters outside the alphabet, a newline included, give no value.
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
    // Fatal, since the next lines read the expected value whenever a result is present.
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
    // Collects diagnostic lines for this case only. The vector is declared before the capture, so
    // it outlives the callback that writes to it.
    penlark::Diag_capture capture([&](std::string_view l) { lines.emplace_back(l); });
    EXPECT_FALSE(penlark::gtk::load_font_from_base64(c.base64).has_value());
    ASSERT_EQ(lines.size(), 1u) << c.base64;
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(lines[0].rfind(c.line_prefix, 0), 0u) << lines[0];
  }
}

// ---- Drawing ------------------------------------------------------------------------------------

struct Canvas {
  Canvas(int w, int h) : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)), cr(cairo_create(surface)) {
    // A new image surface is fully transparent with zero colour, so it is painted white first;
    // otherwise untouched pixels would count as ink.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
  }
  ~Canvas() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  // True when the pixel is not white.
  bool inked(int x, int y) {
    // Cairo may hold back drawing, so the surface is flushed before its memory is read directly.
    cairo_surface_flush(surface);
    // The stride is in bytes and may exceed the width of a row, so it is applied to the byte
    // pointer before the cast to pixels.
    auto *row = reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(surface) +
                                             y * cairo_image_surface_get_stride(surface));
    return (row[x] & 0xFFFFFF) != 0xFFFFFF;
  }
  uint32_t pixel(int x, int y) {
    cairo_surface_flush(surface);
    auto *row = reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(surface) +
                                             y * cairo_image_surface_get_stride(surface));
    // Drops the alpha byte, leaving the colour as 0xRRGGBB.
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

// Only the most recently used chunks of paragraphs keep their Pango layout; a paragraph
// typeset long ago makes it again when asked, and answers and draws exactly as it did, also a
// long one in several chunks (every 150th of its lines asked).
TEST(Drawing, AParagraphTypesetLongAgoAnswersAndDrawsAsBefore) {
  std::string long_one;
  while (long_one.size() < 100 * 1024) long_one += "marke\xCC\x81" "d words ";
  struct Case {
    const char *name;
    std::string text;
    double width;
    std::size_t step;
  };
  const Case cases[] = {{"wrapped", "wrapped caf\xC3\xA9 text, \xE6\x97\xA5\xE6\x9C\xAC and e\xCC\x81 marks", 90, 1},
                        {"long", long_one, 200, 150}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Text first(c.text, c.width);
    auto lines = first.lines();
    ASSERT_GE(lines.size(), 2u);
    auto answers = [&] {
      std::vector<double> out;
      for (std::size_t k = 0; k < lines.size(); k += c.step) {
        const Line &l = lines[k];
        for (int64_t i = range(l).start; i <= range(l).end; ++i) out.push_back(typesetting_line_point(l.get(), i).x);
        for (double x = -5; x < frame(l).width + 5; x += 1.5) {
          pl_line_location at = typesetting_line_location(l.get(), {x, 0});
          out.push_back(double(at.index));
          out.push_back(at.fraction);
        }
      }
      return out;
    };
    // Its first lines and some from its end (of the last chunk, for a long one).
    auto pixels = [&] {
      std::vector<uint32_t> out;
      for (double top : {0.0, frame(lines.back()).y - 40}) {
        Canvas canvas(120, 80);
        pl_draw_context context{canvas.cr};
        draw_text(&context, {5, 5 - top}, first.raw.get(), {0, 0, 0, 1});
        for (int y = 0; y < 80; ++y)
          for (int x = 0; x < 120; ++x) out.push_back(canvas.pixel(x, y));
      }
      return out;
    };
    const std::vector<double> before = answers();
    const std::vector<uint32_t> drawn = pixels();

    // Paragraphs that Pango sets (a combining mark), more than the layouts kept.
    std::vector<Text> later;
    for (int i = 0; i < 600; ++i) later.emplace_back("paragraphe\xCC\x81 " + std::to_string(i), 200);
    ASSERT_FALSE(penlark::gtk::typesetting_is_fast(later.back().raw.get()));
    EXPECT_EQ(answers(), before);
    for (int i = 0; i < 600; ++i) later.emplace_back("again e\xCC\x81 " + std::to_string(i), 200);
    EXPECT_EQ(pixels(), drawn);
  }
}

TEST(Drawing, EmptyParagraphDrawsNothing) {
  Canvas canvas(50, 30);
  Text t("");
  pl_draw_context context{canvas.cr};
  draw_text(&context, {5, 5}, t.raw.get(), {0, 0, 0, 1});
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 50; ++x) ASSERT_FALSE(canvas.inked(x, y));
}

// Whole-number coordinates fall on pixel edges, so the fill covers columns 5 to 14 and rows 6 to 9
// completely, 40 pixels with no blended border.
TEST(Drawing, RectFillsExactlyAndOutlineStraddlesTheEdges) {
  Canvas canvas(40, 40);
  pl_draw_context context{canvas.cr};
  draw_rect(&context, {5, 6}, {10, 4}, {1, 0, 0, 1});
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x)
      EXPECT_EQ(canvas.pixel(x, y), (x >= 5 && x < 15 && y >= 6 && y < 10) ? 0xFF0000u : 0xFFFFFFu) << x << "," << y;

  // The stroke is centred on the edge. On the left, at 20, it colours pixel columns 19 and 20; on
  // the right, at 30, it colours 29 and 30.
  draw_rect_outline(&context, {20, 20}, {10, 10}, {0, 0, 1, 1}, 2.0);
  EXPECT_EQ(canvas.pixel(19, 25), 0x0000FFu);  // the 2-point stroke covers 19..21
  EXPECT_EQ(canvas.pixel(20, 25), 0x0000FFu);
  EXPECT_EQ(canvas.pixel(25, 25), 0xFFFFFFu);  // hollow
  EXPECT_EQ(canvas.pixel(30, 25), 0x0000FFu);
  EXPECT_EQ(canvas.pixel(22, 25), 0xFFFFFFu);
}

// ---- Right-to-left and mixed lines, clusters, separators ------------------------------------------

std::vector<pl_span> spans(const Line &l, int64_t start, int64_t end) {
  std::vector<pl_span> out(typesetting_line_spans(l.get(), start, end, nullptr, 0));
  out.resize(typesetting_line_spans(l.get(), start, end, out.data(), out.size()));
  return out;
}

double x_of(const Line &l, int64_t i) { return typesetting_line_point(l.get(), i).x; }

// The byte offsets where the grapheme clusters of s[from, to) start.
std::vector<int64_t> clusters(const std::string &s, int64_t from, int64_t to) {
  std::vector<int64_t> out;
  for (int64_t i = from; i < to; i = penlark::utf8::next_grapheme_boundary(s, i)) out.push_back(i);
  return out;
}

// A Hebrew or Arabic letter (their two-byte sequences lead with 0xD6..0xDB).
bool right_to_left_letter(const std::string &s, int64_t i) {
  const auto b = static_cast<unsigned char>(s[static_cast<size_t>(i)]);
  return b >= 0xD6 && b <= 0xDB;
}

// Where a paragraph's text is drawn, its spans, carets and locations are: the ink of every
// line lies within the line's span, every letter's span holds ink and every cluster's lies in
// the line's frame, the spans of the clusters tile the line, and a point in a letter finds it,
// its fraction counted from the letter's leading edge (its right edge in Hebrew and Arabic).
TEST(Typesetting, RightToLeftAndMixedLinesAnswerWhereTheirTextIsDrawn) {
  struct Case {
    const char *name;
    std::string text;
    double width;
    bool right_to_left;
  };
  const Case cases[] = {
      {"Hebrew", "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD \u05D6\u05D4\u05D5 \u05D8\u05E7\u05E1\u05D8", 540, true},
      {"Arabic", "\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645", 540, true},
      {"Hebrew in a left-to-right line", "abc \u05E9\u05DC\u05D5\u05DD def", 540, false},
      {"Latin in a right-to-left line", "\u05E9\u05DC\u05D5\u05DD abc \u05E2\u05D5\u05DC\u05DD", 540, true},
      {"wrapped Hebrew", "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD \u05D6\u05D4\u05D5 \u05D8\u05E7\u05E1\u05D8", 90, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Text t(c.text, c.width);
    Canvas canvas(600, 120);
    pl_draw_context context{canvas.cr};
    draw_text(&context, {20, 10}, t.raw.get(), {0, 0, 0, 1});
    auto lines = t.lines();
    EXPECT_EQ(lines.size() > 1, c.width < 100);
    for (const Line &l : lines) {
      const pl_range r = range(l);
      const pl_rect f = frame(l);
      if (c.right_to_left) {
        EXPECT_NEAR(f.x + f.width, c.width, 0.5) << "aligned to the right of the width";
      }
      const auto whole = spans(l, r.start, r.end);
      ASSERT_EQ(whole.size(), 1u);
      const double left = whole[0].x, right = whole[0].x + whole[0].width;
      // The line starts at its start edge: the right one in a right-to-left line.
      EXPECT_NEAR(x_of(l, r.start), c.right_to_left ? right : left, 0.01);
      // Ink of the line's band only within its span (glyphs may overhang their advance a little).
      const int top = 10 + static_cast<int>(f.y) + 2, bottom = 10 + static_cast<int>(f.y + f.height) - 2;
      for (int y = top; y < bottom; ++y)
        for (int x = 0; x < 600; ++x)
          if (canvas.inked(x, y)) {
            ASSERT_GE(x, 20 + left - 2) << "ink left of the line's span, row " << y;
            ASSERT_LE(x, 20 + right + 2) << "ink right of the line's span, row " << y;
          }
      double covered = 0;
      std::vector<std::pair<double, double>> seen;
      for (int64_t k : clusters(c.text, r.start, r.end)) {
        const int64_t next = std::min<int64_t>(penlark::utf8::next_grapheme_boundary(c.text, k), r.end);
        const auto own = spans(l, k, next);
        ASSERT_EQ(own.size(), 1u) << "byte " << k;
        const double x0 = own[0].x, x1 = own[0].x + own[0].width;
        EXPECT_GE(x0, left - 0.01);
        EXPECT_LE(x1, right + 0.01);
        for (const auto &[a, b] : seen) EXPECT_TRUE(x1 <= a + 0.01 || x0 >= b - 0.01) << "byte " << k << " overlaps";
        seen.emplace_back(x0, x1);
        covered += x1 - x0;
        if (c.text[static_cast<size_t>(k)] == ' ') continue;
        bool ink = false;
        for (int x = static_cast<int>(20 + x0); x <= static_cast<int>(20 + x1) && !ink; ++x)
          for (int y = top; y < bottom && !ink; ++y) ink = canvas.inked(x, y);
        EXPECT_TRUE(ink) << "no ink in the span of byte " << k;
        const bool rtl = right_to_left_letter(c.text, k);
        const pl_line_location near_left = typesetting_line_location(l.get(), {x0 + 0.3 * (x1 - x0), 5});
        EXPECT_EQ(near_left.index, k);
        EXPECT_NEAR(near_left.fraction, rtl ? 0.7 : 0.3, 0.02) << "byte " << k;
      }
      EXPECT_NEAR(covered, right - left, 0.05);
    }
  }
}

// A caret goes where text of its line's direction typed there would go (Pango's strong
// cursor): after a run of the line's direction, at that run's end; after a run of the other
// direction, before the next character or at the line's far end.
TEST(Typesetting, ACaretIsWhereTextOfTheLinesDirectionTypedThereWouldGo) {
  const std::string hebrew = "\u05E9\u05DC\u05D5\u05DD";  // 8 bytes
  auto only_line = [](const Text &t) {
    auto lines = t.lines();
    EXPECT_EQ(lines.size(), 1u);
    return std::move(lines.front());
  };
  // After "abc " and before Hebrew: where "abc " ends, not at the Hebrew's right end.
  const Line before_hebrew = only_line(Text("abc " + hebrew + " def", 540));
  EXPECT_NEAR(x_of(before_hebrew, 4), x_of(only_line(Text("abc ", 540)), 4), 0.01);
  // After Hebrew at the end of a left-to-right line: its right edge; after Latin at the end of
  // a right-to-left line: its left edge.
  const Line ends_hebrew = only_line(Text("abc " + hebrew, 540));
  EXPECT_NEAR(x_of(ends_hebrew, 12), frame(ends_hebrew).x + frame(ends_hebrew).width, 0.01);
  const Line ends_latin = only_line(Text(hebrew + " abc", 540));
  EXPECT_NEAR(x_of(ends_latin, 12), frame(ends_latin).x, 0.01);
  // In a right-to-left line: after the space that ends a Hebrew word and before Latin, left of
  // that space; after the Latin and before a space, right of that space.
  const Line inside = only_line(Text(hebrew + " abc " + hebrew, 540));
  EXPECT_NEAR(x_of(inside, 9), spans(inside, 8, 9).front().x, 0.01);
  EXPECT_NEAR(x_of(inside, 12), spans(inside, 12, 13).front().x + spans(inside, 12, 13).front().width, 0.01);
}

// A selection across both directions covers the pieces it takes in, and only those.
TEST(Typesetting, ARangeOverBothDirectionsHasASpanPerPiece) {
  // "abc " then Hebrew (bytes 4..12, drawn right to left), then " def".
  const std::string s = "abc \u05E9\u05DC\u05D5\u05DD def";
  Text t(s, 540);
  auto lines = t.lines();
  ASSERT_EQ(lines.size(), 1u);
  // "c " and the first two Hebrew letters: the Latin on the left of the Hebrew run, the two
  // letters at its right end; the Hebrew letters left of them are not covered.
  const auto both = spans(lines[0], 2, 8);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_NEAR(both[0].x, x_of(lines[0], 2), 0.01);
  EXPECT_NEAR(both[0].x + both[0].width, spans(lines[0], 3, 4)[0].x + spans(lines[0], 3, 4)[0].width, 0.01);
  const auto first_two = spans(lines[0], 4, 8);
  ASSERT_EQ(first_two.size(), 1u);
  EXPECT_NEAR(both[1].x, first_two[0].x, 0.01);
  EXPECT_NEAR(both[1].width, first_two[0].width, 0.01);
  const auto last_two = spans(lines[0], 8, 12);
  EXPECT_LE(last_two[0].x + last_two[0].width, first_two[0].x + 0.01);
  EXPECT_TRUE(spans(lines[0], 5, 5).empty());
}

// A flag, a family emoji, an accented letter and Hangul jamo are one cluster each: a point in
// it finds its first byte and the fraction through all of it, and a caret inside it is at its
// start.
TEST(Typesetting, AClusterOfSeveralCodePointsIsLocatedAsOne) {
  const std::string flag = "\U0001F1EB\U0001F1F7", family = "\U0001F468\u200D\U0001F469\u200D\U0001F467",
                    accented = "e\u0301", jamo = "\u1100\u1161\u11A8";
  for (const std::string &cluster : {flag, family, accented, jamo}) {
    const std::string s = "ab " + cluster + " cd";
    Text t(s);
    auto lines = t.lines();
    ASSERT_EQ(lines.size(), 1u);
    const int64_t start = 3, end = 3 + static_cast<int64_t>(cluster.size());
    const auto own = spans(lines[0], start, end);
    ASSERT_EQ(own.size(), 1u) << cluster;
    EXPECT_NEAR(own[0].x, x_of(lines[0], start), 0.01);
    EXPECT_NEAR(own[0].x + own[0].width, x_of(lines[0], end), 0.01) << cluster;
    for (double part : {0.1, 0.4, 0.6, 0.9}) {
      const pl_line_location at = typesetting_line_location(lines[0].get(), {own[0].x + part * own[0].width, 5});
      EXPECT_EQ(at.index, start) << cluster << " at " << part;
      EXPECT_NEAR(at.fraction, part, 0.02) << cluster << " at " << part;
    }
    for (int64_t inside = start + 1; inside < end; ++inside) EXPECT_EQ(x_of(lines[0], inside), x_of(lines[0], start));
  }
}

// A carriage return, a line separator or a paragraph separator inside a paragraph (a stored
// file may hold one) is drawn on its line, with a caret on either side of it.
TEST(Typesetting, ALineBreakingCharacterInsideAParagraphStaysOnItsLine) {
  for (const std::string separator : {"\r", "\u2028", "\u2029"}) {
    const std::string s = "ab" + separator + "cd";
    Text t(s, 540);
    auto lines = t.lines();
    ASSERT_EQ(lines.size(), 1u) << "breaks at " << separator.size() << "-byte separator";
    EXPECT_EQ(range(lines[0]).end, int64_t(s.size()));
    const int64_t after = 2 + static_cast<int64_t>(separator.size());
    EXPECT_GT(x_of(lines[0], after), x_of(lines[0], 2));
    EXPECT_GT(x_of(lines[0], after + 1), x_of(lines[0], after));
    const pl_line_location c = typesetting_line_location(lines[0].get(), {x_of(lines[0], after) + 1, 5});
    EXPECT_EQ(c.index, after);
  }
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
  // The third style asks for 4 - 15 = -11 points between lines, so tops are about 18.153 - 11 =
  // 7.153 apart and neighbouring lines overlap. A point may then lie in more than one line, which
  // the one-line queries must settle as the full search does.
  for (const Case &c : {Case{false, {15, 20}}, Case{true, {15, 20}}, Case{false, {15, 4}}}) {
    std::string p = testing::random_paragraph(rng, 20000, c.complex_scripts);
    // Version 0 is the fresh text, and the two after it follow one and two rounds of random edits,
    // with style and width unchanged.
    for (int version = 0; version < 3; ++version) {
      const os::Text t = os::Text::create(c.style, {400, inf}, 0, p);
      // The label records which path typeset this version, so a failure shows whether it came from
      // the fast one or from Pango.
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

// The fast path (cached word widths, greedy breaking, Cairo glyphs) against Pango: on the
// text both can set they must give the same lines, carets and locations.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "window/gtk/fast_paragraph.h"
#include "window/gtk/shaping_cache.h"
#include "window/gtk/shell_internal.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr pl_text_style style{15.0, 20.0};

struct Release {
  void operator()(void *h) const { pl_release(h); }
};
using Text = std::unique_ptr<pl_text, Release>;
using Line = std::unique_ptr<pl_line, Release>;

Text typeset(const std::string &s, double width, bool fast, pl_text_style in = style) {
  penlark::gtk::typesetting_set_fast_path(fast);
  Text t(typesetting_create(in, {width, inf}, 0, s.data(), s.size()));
  penlark::gtk::typesetting_set_fast_path(true);
  return t;
}

// Typesets a copy of `s` lent to the shell (see typesetting_create_lent), on the fast path;
// `given_back` counts the copies the shell has given back.
int given_back = 0;
Text typeset_lent(const std::string &s, double width, pl_text_change change) {
  auto *copy = new std::string(s);
  pl_lent_bytes bytes{copy, [](void *data) {
                        delete static_cast<std::string *>(data);
                        ++given_back;
                      }};
  return Text(typesetting_create_lent(style, {width, inf}, 0, copy->data(), copy->size(), bytes, change));
}

std::vector<Line> lines_of(const Text &t) {
  std::vector<pl_line *> raw(typesetting_lines(t.get(), nullptr, 0));
  typesetting_lines(t.get(), raw.data(), raw.size());
  std::vector<Line> out;
  for (pl_line *l : raw) out.emplace_back(l);
  return out;
}

bool char_start(const std::string &s, int64_t i) {
  return i >= int64_t(s.size()) || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
}

// Compares everything the seam answers for one paragraph at one width. Glyph positions may
// differ by a fraction of a pixel: Pango shapes the whole paragraph as one run, so a kerning
// pair or contextual form across a break opportunity (a space and the letter after it)
// applies there and not to words shaped alone; 0.5 px is far below anything that moves a
// break or a click.
// Every line's range and frame are compared; the carets and locations of every
// `caret_line_step`-th line.
void expect_same(const std::string &s, double width, size_t caret_line_step = 1, pl_text_style in = style) {
  SCOPED_TRACE("\"" + s + "\" at width " + std::to_string(width) + ", " + std::to_string(in.font_size) + " points");
  Text fast = typeset(s, width, true, in), pango = typeset(s, width, false, in);
  ASSERT_FALSE(penlark::gtk::typesetting_is_fast(pango.get()));
  pl_rect ff = typesetting_layout_frame(fast.get()), pf = typesetting_layout_frame(pango.get());
  EXPECT_NEAR(ff.width, pf.width, 0.5);
  EXPECT_NEAR(ff.height, pf.height, 0.001);
  auto fl = lines_of(fast), pl = lines_of(pango);
  ASSERT_EQ(fl.size(), pl.size());
  for (size_t i = 0; i < fl.size(); ++i) {
    SCOPED_TRACE("line " + std::to_string(i));
    pl_range fr = typesetting_line_character_range(fl[i].get()), pr = typesetting_line_character_range(pl[i].get());
    ASSERT_EQ(fr.start, pr.start);
    ASSERT_EQ(fr.end, pr.end);
    pl_rect a = typesetting_line_layout_frame(fl[i].get()), b = typesetting_line_layout_frame(pl[i].get());
    EXPECT_NEAR(a.x, b.x, 0.001);
    EXPECT_NEAR(a.y, b.y, 0.001);
    EXPECT_NEAR(a.width, b.width, 0.5);
    EXPECT_NEAR(a.height, b.height, 0.001);
    if (i % caret_line_step != 0) continue;
    std::vector<double> carets;
    for (int64_t k = fr.start; k <= fr.end; ++k) {
      if (!char_start(s, k)) continue;
      double x = typesetting_line_point(fl[i].get(), k).x;
      EXPECT_NEAR(x, typesetting_line_point(pl[i].get(), k).x, 0.5) << "caret at byte " << k;
      carets.push_back(x);
    }
    // A point in the middle of each glyph, and past either end, finds the same character.
    for (size_t k = 0; k + 1 < carets.size(); ++k) {
      if (carets[k + 1] - carets[k] < 1.0) continue;  // too narrow to aim at inside the tolerance
      pl_point p{(carets[k] + carets[k + 1]) / 2, 3};
      pl_line_location a_at = typesetting_line_location(fl[i].get(), p),
                       b_at = typesetting_line_location(pl[i].get(), p);
      EXPECT_EQ(a_at.index, b_at.index) << "x " << p.x;
      EXPECT_NEAR(a_at.fraction, b_at.fraction, 0.25) << "x " << p.x;
    }
    for (double x : {-50.0, 1e5}) {
      EXPECT_EQ(typesetting_line_location(fl[i].get(), {x, 0}).index,
                typesetting_line_location(pl[i].get(), {x, 0}).index);
      EXPECT_EQ(typesetting_line_location(fl[i].get(), {x, 0}).fraction,
                typesetting_line_location(pl[i].get(), {x, 0}).fraction);
    }
  }
}

TEST(Fast_paragraph, SetsSimpleLeftToRightScriptsButLeavesTheRestToPango) {
  struct Case {
    const char *text;
    bool fast;
  } cases[] = {
      {"plain words, with punctuation: (and) digits 1234!", true},
      {"caf\xC3\xA9 na\xC3\xAFve Gr\xC3\xB6\xC3\x9F"
       "e \xCE\xB5\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC",
       true},
      {"\xD1\x80\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9", true},
      {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", true},       // a fallback face
      {"\xE3\x81\xB2\xE3\x82\xAB\xE3\x80\x82 x", true},     // kana, CJK punctuation
      {"\xE2\x98\x83", false},                              // a symbol (may be emoji)
      {"\xEA\xB0\x80 \xD5\xA1 \xE1\x83\x90", true},         // Hangul syllable, Armenian, Georgian
      {"\xE1\x84\x80\xE1\x85\xA1", false},                  // conjoining jamo
      {"\xEF\xBD\xB6\xEF\xBE\x9E", false},                  // a half-width sound mark
      {"\xD7\xA2\xD7\x91\xD7\xA8\xD7\x99\xD7\xAA", false},  // right to left
      {"e\xCC\x81", false},                                 // a combining mark
      {"\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\x82", false},      // complex shaping
      {"two  spaces", false},
      {" leading space", false},
      {"tab\there", false},
      {"", false},
  };
  for (const Case &c : cases) {
    Text t = typeset(c.text, 300, true);
    EXPECT_EQ(penlark::gtk::typesetting_is_fast(t.get()), c.fast) << c.text;
  }
}

TEST(Fast_paragraph, AgreesWithPangoOnRandomParagraphs) {
  static const char *words[] = {"lorem",
                                "ipsum",
                                "dolor",
                                "sit",
                                "amet",
                                "penlark",
                                "paragraph",
                                "wrap",
                                "caf\xC3\xA9",
                                "na\xC3\xAFve",
                                "Gr\xC3\xB6\xC3\x9F"
                                "e",
                                "\xCE\xB5\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC",
                                "x",
                                "typesetting",
                                "a",
                                "AV",
                                "To.",
                                "(WAVE)",
                                "1,234.5",
                                "well-known",
                                "a/b/c",
                                "Wolf,",
                                "\xE2\x80\x94",
                                "\xD1\x80\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9",
                                "\xE2\x80\x9Cquoted\xE2\x80\x9D"};
  std::mt19937 rng(15);
  std::uniform_int_distribution<int> count(1, 40), word(0, int(std::size(words)) - 1);
  std::uniform_real_distribution<double> width(30, 620);
  int fast = 0;
  for (int n = 0; n < 300; ++n) {
    std::string s;
    for (int k = count(rng); k > 0; --k) {
      if (!s.empty()) s += ' ';
      s += words[word(rng)];
    }
    if (n % 5 == 0) s += ' ';  // a paragraph may end with a space
    const double w = width(rng);
    expect_same(s, w);
    fast += penlark::gtk::typesetting_is_fast(typeset(s, w, true).get());
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(fast, 300);  // none of these needs Pango
}

// Characters the embedded face lacks, in the faces Pango falls back to (or its hex boxes):
// ideographs (a break opportunity between any two), kana, CJK punctuation, full-width forms,
// Latin letters from outside the embedded face, Hangul syllables, Armenian and Georgian, among
// Latin words; lines that start with an ideograph line the other faces' runs up on its
// baseline (brackets, whose script depends on the text before them, are below).
TEST(Fast_paragraph, AgreesWithPangoInFallbackFaces) {
  static const char *words[] = {"lorem",
                                "caf\xC3\xA9",
                                "typesetting",
                                "AV",
                                "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
                                "\xE6\xBC\xA2\xE5\xAD\x97\xE3\x80\x82",
                                "\xE3\x81\xB2\xE3\x82\x89\xE3\x81\x8C\xE3\x81\xAA",
                                "\xE3\x82\xAB\xE3\x82\xBF\xE3\x82\xAB\xE3\x83\x8A",
                                "\xEF\xBC\xA1\xEF\xBC\xA2\xEF\xBC\xA3",
                                "x\xE6\x97\xA5y",
                                "\xCA\xAC\xEA\x9E\x80",
                                "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4",
                                "\xD5\x80\xD5\xA1\xD5\xB5",
                                "\xE1\x83\xA5\xE1\x83\x90\xE1\x83\xA0"};
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> count(1, 40), word(0, int(std::size(words)) - 1);
  std::uniform_real_distribution<double> width(30, 620);
  for (int n = 0; n < 150; ++n) {
    std::string s;
    for (int k = count(rng); k > 0; --k) {
      if (!s.empty()) s += ' ';
      s += words[word(rng)];
    }
    const double w = width(rng);
    expect_same(s, w);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(penlark::gtk::typesetting_is_fast(typeset(s, w, true).get())) << s;
  }
}

// Brackets (and other punctuation) take the script of the text before them, and a word shaped
// alone would give them that of the text inside: where the two differ (their faces and
// baselines could too), the paragraph goes to Pango; where they agree, the fast path sets it
// as Pango does.
// Zoomed: the fast path sets the text at the size asked for, in the embedded face and in fallback
// faces, as Pango sets it there; a size twice as large sets the text twice as wide.
TEST(Fast_paragraph, AgreesWithPangoAtEveryTextSize) {
  const std::string latin = "typesetting at another size, with kerning: AV To Wa 1234 café";
  const std::string mixed = "words 日本語 and 「引用」 ひらがな in between";
  for (const double size : {6.0, 9.0, 21.0, 72.0}) {
    const pl_text_style at{size, size + std::round(size / 3)};
    for (const double width : {200.0, 540.0}) {
      expect_same(latin, width, 1, at);
      expect_same(mixed, width, 1, at);
    }
  }
  const Text normal = typeset(latin, inf, true), doubled = typeset(latin, inf, true, {30, 40});
  EXPECT_NEAR(typesetting_layout_frame(doubled.get()).width / typesetting_layout_frame(normal.get()).width, 2, 0.02);
  EXPECT_NEAR(typesetting_layout_frame(doubled.get()).height / typesetting_layout_frame(normal.get()).height, 2, 0.05);
}

TEST(Fast_paragraph, BracketsAfterAnotherScriptGoToPango) {
  const std::string quoted = "\xE3\x80\x8C\xE5\xBC\x95\xE7\x94\xA8\xE3\x80\x8D";  // 「引用」
  const std::string han = "\xE6\xBC\xA2\xE5\xAD\x97", kana = "\xE3\x81\xB2\xE3\x82\x89";
  struct Case {
    std::string text;
    bool fast;
  };
  const Case cases[] = {
      {han + " " + quoted + " " + han + " (" + han + ") " + han, true},
      {"lorem " + quoted + " ipsum", false},
      {kana + quoted, false},
      {"lorem (" + han + ") ipsum", false},
      {han + " lorem ipsum dolor", true},
  };
  for (const Case &c : cases) {
    for (double w : {inf, 60.0}) {
      expect_same(c.text, w);
      EXPECT_EQ(penlark::gtk::typesetting_is_fast(typeset(c.text, w, true).get()), c.fast) << c.text;
    }
  }
}

// A word longer than the line (a URL, a long number) breaks between characters with no hyphen,
// on both paths alike, and every caret stays inside the width.
TEST(Fast_paragraph, LongWordsBreakBetweenCharactersLikePango) {
  std::string word;
  for (int i = 0; i < 130; ++i) word += "abcdefghijklmnopqrstuvwxyz0123456789"[i % 36];
  for (const std::string &s :
       {word, "see " + word + " here", "https://example.org/" + word + "/x?y=z", word + " " + word}) {
    for (double w : {300.0, 97.5, 10.0, 2.0}) {
      expect_same(s, w);
      Text t = typeset(s, w, true);
      ASSERT_TRUE(penlark::gtk::typesetting_is_fast(t.get()));
      for (const Line &l : lines_of(t)) {
        pl_range r = typesetting_line_character_range(l.get());
        EXPECT_GT(r.end, r.start);
        if (r.end - r.start == 1) continue;  // one character wider than the line stands alone
        EXPECT_LE(typesetting_line_layout_frame(l.get()).width, w);
        EXPECT_LE(typesetting_line_point(l.get(), r.end).x, w);
      }
    }
  }
}

TEST(Fast_paragraph, UnboundedAndNarrowWidths) {
  const std::string s = "several short words here, and a longer one";
  for (double w : {inf, 1e300, 0.5, 5000.0, 0.0, -5.0, std::nan("")}) {
    expect_same(s, w);
    EXPECT_TRUE(penlark::gtk::typesetting_is_fast(typeset(s, w, true).get())) << w;
  }
}

}  // namespace

namespace {

// The pixels of a paragraph drawn at (4.25, 3.5) on white.
std::vector<uint32_t> drawn(const std::string &s, double width, bool fast, int w, int h) {
  Text t = typeset(s, width, fast);
  cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t *cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  pl_draw_context context{cr};
  draw_text(&context, {4.25, 3.5}, t.get(), {0, 0, 0, 1});
  cairo_surface_flush(surface);
  std::vector<uint32_t> out;
  for (int y = 0; y < h; ++y) {
    auto *row = reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(surface) +
                                             y * cairo_image_surface_get_stride(surface));
    for (int x = 0; x < w; ++x) out.push_back(row[x] & 0xFFFFFF);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return out;
}

TEST(Fast_paragraph, DrawsTheSamePixelsAsPango) {
  for (const std::string &s :
       {std::string(
            "Typesetting caf\xC3\xA9 and na\xC3\xAFve words, (WAVE) To. well-known "
            "\xCE\xB5\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC https://example.org/a/very/long/path"),
        // Fallback faces (or hex boxes) between glyphs of the embedded face, on one line and
        // across a break.
        std::string("Words \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xB2\xE3\x82\x89 and "
                    "\xE6\xBC\xA2 \xE3\x80\x8C\xE5\xBC\x95\xE7\x94\xA8\xE3\x80\x8D x\xE6\x97\xA5y \xEF\xBC\xA1\xEF\xBC\xA2 "
                    "\xD5\x80\xD5\xA1\xD5\xB5 \xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 end"),
        // Lines that start with an ideograph, with runs of other faces on them.
        std::string("\xE6\x97\xA5\xE6\x9C\xAC lorem \xD5\x80\xD5\xA1\xD5\xB5 \xEA\x9E\x80 "
                    "\xE6\xBC\xA2\xE5\xAD\x97 caf\xC3\xA9 \xE1\x83\xA5\xE1\x83\x90 \xE3\x81\xB2 x")}) {
    SCOPED_TRACE(s);
    ASSERT_TRUE(penlark::gtk::typesetting_is_fast(typeset(s, 140, true).get()));
    auto fast = drawn(s, 140, true, 160, 200), pango = drawn(s, 140, false, 160, 200);
    int inked = 0;
    for (uint32_t p : fast) inked += p != 0xFFFFFF;
    EXPECT_GT(inked, 500);
    EXPECT_EQ(fast, pango);
  }
}

// The fast path bounds a paragraph's ink without looking at its glyphs: the bound holds all
// that it draws and all Pango measures as ink, and is no more than a line's height too big.
TEST(Fast_paragraph, RenderFrameHoldsEveryInkedPixel) {
  std::string long_word;
  for (int i = 0; i < 130; ++i) long_word += "WjQ9"[i % 4];
  for (const std::string &s : {std::string("Hamburgefonstiv (WAVE) jQ| \xC3\x85ngstr\xC3\xB6m, f\xC3\xAF\xC3\xB1"
                                           "al"),
                               "lorem ipsum " + long_word + " dolor",
                               std::string("Words \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E and \xE3\x80\x8C"
                                           "\xE5\xBC\x95\xE7\x94\xA8\xE3\x80\x8D x \xCA\xAC\xEA\x9E\x80")}) {
    SCOPED_TRACE(s);
    Text fast = typeset(s, 140, true), pango = typeset(s, 140, false);
    const pl_rect r = typesetting_render_frame(fast.get()), exact = typesetting_render_frame(pango.get());
    const pl_rect layout = typesetting_layout_frame(fast.get());
    EXPECT_LE(r.x, exact.x);
    EXPECT_LE(r.y, exact.y);
    EXPECT_GE(r.x + r.width, exact.x + exact.width);
    EXPECT_GE(r.y + r.height, exact.y + exact.height);
    EXPECT_GE(r.x, layout.x - 20);
    EXPECT_GE(r.y, layout.y - 20);
    EXPECT_LE(r.x + r.width, layout.x + layout.width + 20);
    EXPECT_LE(r.y + r.height, layout.y + layout.height + 20);

    // Every pixel it draws at (4.25, 3.5), with a pixel for antialiasing.
    const int w = 200, h = 420;
    auto pixels = drawn(s, 140, true, w, h);
    int inked = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        if (pixels[size_t(y) * w + x] == 0xFFFFFF) continue;
        ++inked;
        EXPECT_GE(x + 1, 4.25 + r.x - 1) << "at " << x << ", " << y;
        EXPECT_LE(x, 4.25 + r.x + r.width + 1) << "at " << x << ", " << y;
        EXPECT_GE(y + 1, 3.5 + r.y - 1) << "at " << x << ", " << y;
        EXPECT_LE(y, 3.5 + r.y + r.height + 1) << "at " << x << ", " << y;
      }
    EXPECT_GT(inked, 300);
  }
}

}  // namespace

namespace {

// A paragraph of about 1 MB at a 540-point width: its lines are contiguous, fit the width, and
// a window's worth of them in the middle draws as separate rows of ink inside the width.
void expect_long_paragraph_wrapped(const std::string &unit, bool fast) {
  std::string s;
  while (s.size() < (1u << 20)) s += unit;
  s.pop_back();  // no final space
  Text t = typeset(s, 540, true);
  ASSERT_EQ(penlark::gtk::typesetting_is_fast(t.get()), fast);
  auto lines = lines_of(t);
  ASSERT_GT(lines.size(), 5000u);
  int64_t next = 0;
  for (const Line &l : lines) {
    pl_range r = typesetting_line_character_range(l.get());
    ASSERT_EQ(r.start, next);
    ASSERT_GT(r.end, r.start);
    next = r.end;
    ASSERT_LE(typesetting_line_layout_frame(l.get()).width, 540.0);
  }
  EXPECT_EQ(next, int64_t(s.size()));

  const size_t middle = lines.size() / 2;
  const double top = typesetting_line_layout_frame(lines[middle].get()).y;
  const int w = 600, h = 200;
  cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t *cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  pl_draw_context context{cr};
  draw_text(&context, {30, -top}, t.get(), {0, 0, 0, 1});
  cairo_surface_flush(surface);
  auto inked_row = [&](int y, int x0, int x1) {
    auto *row = reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(surface) +
                                             y * cairo_image_surface_get_stride(surface));
    int n = 0;
    for (int x = x0; x < x1; ++x) n += (row[x] & 0xFFFFFF) != 0xFFFFFF;
    return n;
  };
  for (size_t i = middle; i < lines.size(); ++i) {
    pl_rect f = typesetting_line_layout_frame(lines[i].get());
    const double y0 = f.y - top, y1 = y0 + f.height, next_top = y1 + 5;
    if (next_top >= h) break;
    int ink = 0;
    for (int y = int(std::ceil(y0)); y < int(y1); ++y) ink += inked_row(y, 0, w);
    EXPECT_GT(ink, int(f.width)) << "line " << i << " draws";
    for (int y = int(std::ceil(y1)) + 1; y < int(next_top) - 1; ++y)
      EXPECT_EQ(inked_row(y, 0, w), 0) << "gap row " << y;
  }
  for (int y = 0; y < h; ++y) EXPECT_EQ(inked_row(y, 572, w), 0) << "row " << y << " runs past the width";
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

TEST(Typesetting, OneMegabyteOnTheFastPathWrapsAndDraws) {
  expect_long_paragraph_wrapped(
      "lorem ipsum dolor caf\xC3\xA9 \xCE\xB5\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC typesetting ",
      true);
}

// A script the embedded font lacks, right to left, goes through Pango, which must wrap and
// draw it too.
TEST(Typesetting, OneMegabyteThroughPangoWrapsAndDraws) {
  expect_long_paragraph_wrapped("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D ", false);
}

// Ideographs in a fallback face (or hex boxes), on the fast path.
TEST(Typesetting, OneMegabyteInAFallbackFaceWrapsAndDraws) {
  expect_long_paragraph_wrapped("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E lorem ", true);
}

}  // namespace

namespace {

// A long paragraph's next version is only checked for invalid UTF-8 where it differs from the
// previous one (as a comparison finds, or as the caller tells for lent bytes): an invalid byte
// there still becomes '?', and nothing else changes. A third version, told how it differs from
// the second (whose bytes were not all valid), is checked whole.
TEST(Typesetting, AnEditedLongParagraphStillHasInvalidBytesReplaced) {
  std::string s;
  while (s.size() < 40000) s += "caf\xC3\xA9 lorem ";
  s.pop_back();
  const size_t late = s.find(' ', 20000) + 1, early = s.find(' ', 100) + 1;
  std::string edited = s, expected = s;
  edited.insert(late, "\xC3(\xFF");  // a truncated sequence and a byte that starts none
  expected.insert(late, "?(?");
  edited.insert(early, "\xE2\x82");  // a truncated three-byte sequence
  expected.insert(early, "??");
  std::string third = edited, third_expected = expected;
  third.insert(0, "x");
  third_expected.insert(0, "x");
  auto text_of = [](const Text &t) {
    return std::string(pango_layout_get_text(penlark::gtk::typesetting_pango_layout(t.get())));
  };
  auto expect_text = [&](const Text &t, const std::string &want, const char *what) {
    const std::string got = text_of(t);
    ASSERT_EQ(got.size(), want.size()) << what;
    EXPECT_TRUE(got == want) << what << ": first difference at byte "
                             << std::mismatch(got.begin(), got.end(), want.begin()).first - got.begin();
  };
  for (const bool lent : {false, true}) {
    SCOPED_TRACE(lent ? "lent" : "copied");
    Text first = typeset(s, 300, true);
    Text second = lent ? typeset_lent(edited, 300, {first.get(), early, s.size() - late}) : typeset(edited, 300, true);
    expect_text(second, expected, "second");
    Text next = lent ? typeset_lent(third, 300, {second.get(), 0, edited.size()}) : typeset(third, 300, true);
    expect_text(next, third_expected, "third");
  }
}

// Lent bytes are given back once: at once when they are not all valid (the shell sets a
// copy), else when the paragraph dies.
TEST(Typesetting, LentBytesAreGivenBackOnce) {
  const int before = given_back;
  {
    Text valid = typeset_lent("caf\xC3\xA9 lorem", 300, {nullptr, 0, 0});
    EXPECT_EQ(given_back, before);
    Text invalid = typeset_lent("caf\xC3 lorem", 300, {nullptr, 0, 0});
    EXPECT_EQ(given_back, before + 1);
    Text empty = typeset_lent("", 300, {nullptr, 0, 0});
    EXPECT_EQ(given_back, before + 2);
  }
  EXPECT_EQ(given_back, before + 3);
}

}  // namespace

namespace {

// A long paragraph typeset after an edit of its previous version (only what differs is read
// again) has the lines of the same text typeset from nothing: random insertions and deletions
// at the start, the middle, the end and in between, some repeating the text around them. The
// shell finds what differs by comparing with the previous version, or for lent bytes is told
// the edit's range (which may leave out bytes that happen to be equal).
TEST(Typesetting, AnEditedLongParagraphHasTheLinesOfATypesetFromNothing) {
  auto ranges = [](const Text &t) {
    std::vector<std::pair<int64_t, int64_t>> out;
    for (const Line &l : lines_of(t)) {
      const pl_range r = typesetting_line_character_range(l.get());
      out.emplace_back(r.start, r.end);
    }
    return out;
  };
  for (const bool lent : {false, true}) {
    SCOPED_TRACE(lent ? "lent" : "copied");
    std::mt19937 rng(5);
    std::string s;
    while (s.size() < 20000) s += (rng() % 7 ? "lorem ipsum dolor " : "caf\xC3\xA9 sit ");
    Text previous = typeset(s, 300, true);
    for (int step = 0; step < 24; ++step) {
      const size_t at = step % 4 == 0 ? 0 : step % 4 == 1 ? s.size() : rng() % s.size();
      const size_t before = s.size();
      size_t removed = 0;
      if (rng() % 3 == 0 && at + 5 <= s.size()) {
        removed = rng() % 5 + 1;
        s.erase(at, removed);
      } else {
        s.insert(at, rng() % 2 ? "lorem " : "x");  // "lorem " repeats its neighbours' bytes
      }
      while (at < s.size() && at > 0 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) {
        s.erase(at, 1);
        ++removed;
      }
      // After `previous`, at its width: incremental.
      Text edited = lent ? typeset_lent(s, 300, {previous.get(), at, before - at - removed}) : typeset(s, 300, true);
      const auto incremental = ranges(edited);
      Text other = typeset(s, 301, true);  // another width: the next is typeset from nothing
      Text fresh = typeset(s, 300, true);
      ASSERT_EQ(incremental, ranges(fresh)) << "step " << step << " at " << at;
      previous = std::move(edited);
    }
  }
}

// Pango sets a long paragraph in chunks, each from a line start: its lines, carets and
// locations are still those of the whole paragraph (the fast path's, on text both can set).
TEST(Typesetting, PangoInChunksAgreesWithTheFastPath) {
  static const char *words[] = {"lorem",
                                "ipsum",
                                "dolor",
                                "caf\xC3\xA9",
                                "\xCE\xB5\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC",
                                "x",
                                "typesetting",
                                "well-known",
                                "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz"};
  std::mt19937 rng(3);
  std::string s;
  while (s.size() < 100000) {
    if (!s.empty()) s += ' ';
    s += words[rng() % std::size(words)];
  }
  Text pango = typeset(s, 333, false);
  ASSERT_GT(lines_of(pango).size(), 1000u);
  expect_same(s, 333, 41);  // Pango answers a caret query in time proportional to its layout
}

}  // namespace

// A long paragraph that Pango sets is laid out in chunks: cut after spaces, and where none come
// at Pango's other break opportunities or between grapheme clusters, with the lines of one
// layout of the whole paragraph; an edit lays out again only the chunks it reaches, with the
// lines of the new text laid out from nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "os/handle.h"
#include "std/utf8.h"
#include "window/gtk/shell_internal.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr pl_text_style style{15.0, 20.0};

using Text = penlark::os::Handle<pl_text>;
using Line = penlark::os::Handle<pl_line>;

// Chunks of this many bytes while it lives (a few kilobytes: many chunks in a short text).
struct Chunk_bytes {
  explicit Chunk_bytes(std::size_t bytes) { penlark::gtk::typesetting_set_chunk_bytes(bytes); }
  ~Chunk_bytes() { penlark::gtk::typesetting_set_chunk_bytes(32 * 1024); }
};

// Pango sets every paragraph here (the fast path would set a long Latin word).
Text typeset(const std::string &s, double width) {
  penlark::gtk::typesetting_set_fast_path(false);
  Text t = Text::adopt(typesetting_create(style, {width, inf}, 0, s.data(), s.size()));
  penlark::gtk::typesetting_set_fast_path(true);
  return t;
}

// Typeset from `previous`, as layout lends a paragraph's bytes and tells what its edit changed.
Text typeset_after(const std::string &s, double width, pl_text_change change) {
  auto *copy = new std::string(s);
  pl_lent_bytes bytes{copy, [](void *data) { delete static_cast<std::string *>(data); }};
  penlark::gtk::typesetting_set_fast_path(false);
  Text t = Text::adopt(typesetting_create_lent(style, {width, inf}, 0, copy->data(), copy->size(), bytes, change));
  penlark::gtk::typesetting_set_fast_path(true);
  return t;
}

// Typeset from nothing: the paragraph typeset last is at another width, so none is reused.
Text typeset_afresh(const std::string &s, double width) {
  typeset(s, width + 1);
  return typeset(s, width);
}

std::vector<Line> lines_of(const Text &t) {
  std::vector<pl_line *> raw(typesetting_lines(t.get(), nullptr, 0));
  typesetting_lines(t.get(), raw.data(), raw.size());
  std::vector<Line> out;
  for (pl_line *l : raw) out.push_back(Line::adopt(l));
  return out;
}

std::size_t chunks_of(const Text &t) { return penlark::gtk::typesetting_chunk_layouts(t.get()).size(); }

std::string repeated(const std::string &piece, std::size_t bytes) {
  std::string s;
  while (s.size() < bytes) s += piece;
  return s;
}

// Everything the seam answers about the two paragraphs of text `s` is the same: the frames,
// every line's range and frame, and on every `caret_step`-th line the caret at each character
// and the character at points along it.
void expect_same(const Text &a, const Text &b, const std::string &s, std::size_t caret_step) {
  for (auto frame : {typesetting_layout_frame, typesetting_render_frame}) {
    const pl_rect fa = frame(a.get()), fb = frame(b.get());
    EXPECT_EQ(fa.x, fb.x);
    EXPECT_EQ(fa.y, fb.y);
    EXPECT_EQ(fa.width, fb.width);
    EXPECT_EQ(fa.height, fb.height);
  }
  const auto la = lines_of(a), lb = lines_of(b);
  ASSERT_EQ(la.size(), lb.size());
  for (std::size_t i = 0; i < la.size(); ++i) {
    SCOPED_TRACE("line " + std::to_string(i));
    const pl_range ra = typesetting_line_character_range(la[i].get()), rb = typesetting_line_character_range(lb[i].get());
    ASSERT_EQ(ra.start, rb.start);
    ASSERT_EQ(ra.end, rb.end);
    const pl_rect fa = typesetting_line_layout_frame(la[i].get()), fb = typesetting_line_layout_frame(lb[i].get());
    EXPECT_EQ(fa.y, fb.y);
    EXPECT_EQ(fa.height, fb.height);
    EXPECT_EQ(fa.x, fb.x);
    EXPECT_NEAR(fa.width, fb.width, 0.01);
    if (i % caret_step != 0) continue;
    for (int64_t k = ra.start; k <= ra.end; k = k < ra.end ? penlark::utf8::char_start_at_or_after(s, k + 1) : k + 1)
      EXPECT_NEAR(typesetting_line_point(la[i].get(), k).x, typesetting_line_point(lb[i].get(), k).x, 0.01)
          << "caret at byte " << k;
    for (double x = -5; x < fa.width + 5; x += 7) {
      const pl_line_location at_a = typesetting_line_location(la[i].get(), {x, 3}),
                             at_b = typesetting_line_location(lb[i].get(), {x, 3});
      EXPECT_EQ(at_a.index, at_b.index) << "x " << x;
      EXPECT_NEAR(at_a.fraction, at_b.fraction, 0.01) << "x " << x;
    }
  }
}

const std::string emoji = "\xF0\x9F\x98\x80", hebrew = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", e_acute = "e\xCC\x81",
                  arabic = "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85";

// Paragraphs without a space for far longer than a chunk, cut at other places, keep the lines of
// one layout of the whole paragraph: carriage returns (a break after each), emoji (between
// each), Hebrew and Arabic letters and one long Latin word (no break opportunity: between
// grapheme clusters), letters with a combining mark.
TEST(Pango_chunks, ChunksCutWhereNoSpaceComesKeepTheLinesOfOneLayout) {
  struct Case {
    const char *name;
    std::string text;
  };
  const Case cases[] = {
      {"abc and a carriage return", repeated("abc\r", 40000)},
      {"emoji", repeated(emoji, 40000)},
      {"Hebrew", repeated(hebrew, 8000)},
      {"Arabic, joined", repeated(arabic, 8000)},
      {"one Latin word", repeated("abcdefghij", 6000)},
      {"combining marks", repeated(e_acute, 8000)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Text whole = [&] {
      Chunk_bytes one_layout(std::size_t{1} << 30);
      return typeset_afresh(c.text, 300);
    }();
    ASSERT_EQ(chunks_of(whole), 1u);
    Chunk_bytes small(4096);  // an eighth, 512 bytes, where no break opportunity comes
    Text chunked = typeset_afresh(c.text, 300);
    EXPECT_GE(chunks_of(chunked), 5u);
    expect_same(chunked, whole, c.text, 13);
  }
}

// Where a chunk fits on one line (the width of many thousands of points), that line ends at the
// chunk's end: after a space or at a break opportunity when one comes, otherwise between two
// grapheme clusters, never inside one.
TEST(Pango_chunks, ALineWiderThanAChunkEndsAtTheChunksEndBetweenGraphemeClusters) {
  Chunk_bytes small(2048);
  struct Case {
    const char *name;
    std::string text;
    std::size_t piece;  // bytes of one grapheme cluster (or break opportunity) of the text
  };
  const Case cases[] = {
      {"combining marks", repeated(e_acute, 20000), e_acute.size()},
      {"Hebrew", repeated(hebrew, 20000), 2},
      {"a carriage return after abc", repeated("abc\r", 20000), 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Text t = typeset_afresh(c.text, 1e6);
    const auto lines = lines_of(t);
    EXPECT_GE(lines.size(), 4u);
    for (const Line &l : lines) {
      const pl_range r = typesetting_line_character_range(l.get());
      EXPECT_EQ(r.start % static_cast<int64_t>(c.piece), 0) << "a line starts inside a cluster at " << r.start;
      EXPECT_LE(r.end - r.start, 2 * 2048 + 4096);
    }
  }
}

// A text of `bytes` bytes of random runs (up to 600 bytes each) of one of: letters and
// carriage returns, emoji, Hebrew letters, each piece drawn at random.
std::string random_runs(std::mt19937 &rng, std::size_t bytes) {
  const std::vector<std::vector<std::string>> kinds = {
      {"ab\r", "c\r", "xyz\r", "\r"},
      {emoji, "\xF0\x9F\x8C\x8D", "\xF0\x9F\x8E\x89", "\xF0\x9F\x90\xB1"},
      {"\xD7\xA9", "\xD7\x9C", "\xD7\x95", "\xD7\x9D", "\xD7\x90", "\xD7\x91", "\xD7\x92", "\xD7\x93"}};
  std::string s;
  while (s.size() < bytes) {
    const auto &kind = kinds[rng() % kinds.size()];
    const std::size_t end = std::min(bytes, s.size() + rng() % 600 + 1);
    while (s.size() < end) s += kind[rng() % kind.size()];
  }
  return s;
}

// After an edit, the chunks it does not reach keep their layouts (the very same): those before
// it, and after it once a chunk laid out anew ends where an old one began (the lines wrapped the
// same again). The lines are always those of the new text laid out from nothing: random
// insertions and deletions (some at chunk ends, some changing how the lines wrap), and texts that
// repeat one piece, where the lines after an edit may never start again where they started.
TEST(Pango_chunks, AnEditLaysOutAgainOnlyTheChunksItReachesWithTheLinesOfALayoutFromNothing) {
  Chunk_bytes small(2048);
  // How many of the edited paragraph's chunks were laid out anew.
  auto laid_out_anew = [](const Text &previous, const Text &edited) {
    const std::vector<PangoLayout *> was = penlark::gtk::typesetting_chunk_layouts(previous.get());
    std::size_t anew = 0;
    for (PangoLayout *l : penlark::gtk::typesetting_chunk_layouts(edited.get()))
      anew += std::find(was.begin(), was.end(), l) == was.end();
    return anew;
  };
  std::mt19937 rng(11);
  const std::string text = random_runs(rng, 40000);
  Text previous = typeset_afresh(text, 300);
  for (const std::size_t at : {std::size_t{0}, text.size() / 3, text.size() / 2, text.size() - 1}) {
    SCOPED_TRACE("typed at " + std::to_string(at));
    const std::size_t at_char = penlark::utf8::char_start_at_or_before(text, at);
    std::string typed = text;
    typed.insert(at_char, "x");
    Text edited = typeset_after(typed, 300, {previous.get(), at_char, text.size() - at_char});
    EXPECT_GE(chunks_of(edited), 15u);
    EXPECT_LE(laid_out_anew(previous, edited), 3u);
    expect_same(edited, typeset_afresh(typed, 300), typed, 23);
    previous = typeset_afresh(text, 300);
  }

  struct Case {
    const char *name;
    std::string text;
    int steps;
  };
  const Case cases[] = {{"random runs", random_runs(rng, 20000), 40},
                        {"one piece repeated", repeated("abc\r", 12000), 8},
                        {"one Hebrew word repeated", repeated(hebrew, 12000), 8}};
  const std::string pieces[] = {"abc\r", emoji, hebrew, e_acute, "x", "word ", arabic};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string s = c.text;
    previous = typeset_afresh(s, 300);
    for (int step = 0; step < c.steps; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      const std::size_t before = s.size();
      std::size_t at = penlark::utf8::char_start_at_or_before(s, rng() % (s.size() + 1));
      std::size_t removed = 0;
      if (rng() % 3 == 0 && at < s.size()) {
        removed = penlark::utf8::char_start_at_or_after(s, at + 1 + rng() % 12) - at;
        s.erase(at, removed);
      } else {
        s.insert(at, pieces[rng() % std::size(pieces)]);
      }
      Text edited = typeset_after(s, 300, {previous.get(), at, before - at - removed});
      expect_same(edited, typeset_afresh(s, 300), s, 17);
      if (HasFatalFailure()) return;
      previous = std::move(edited);
    }
  }
}

}  // namespace

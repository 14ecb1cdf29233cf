// The paint pass against the headless recording drawing context.
#include <gtest/gtest.h>

#include <memory>

#include "os/handle.h"
#include "os/text.h"
#include "os/window.h"
#include "std/error.h"
#include "tests/ui/tree_util.h"
#include "ui/paint.h"
#include "window/headless/headless.h"

namespace penlark::ui {
namespace {

using namespace testing;
using headless::Draw_op;
using headless::Outline_op;
using headless::Rect_op;
using headless::Text_op;

// Lays out small trees, paints them into a recorder and compares the recorded operations, in
// order, with lists built by the helpers below. In a paragraph the highlights come first, then the
// text, then the carets, so the text covers the highlights and the carets stay on top. Painting
// reads the line data left by the layout pass and raises without it, so trees go through laid_out
// first. The last tests instead install the paint callback on a window's layer, which adds a white
// background and keeps the tree alive.
const std::string six_words = "abcdefghi abcdefghi abcdefghi abcdefghi abcdefghi abcdefghi";

constexpr Color white{1, 1, 1, 1};
constexpr Color shadow{0, 0, 0, 0.045};
constexpr Color fill{0.8, 0.937, 1, 1};
constexpr Color outline{0.616, 0.878, 1, 1};
// carets_in tells carets from the other rectangles by this colour alone, so it must stay different
// from the shadow, fill and background colours.
constexpr Color caret_blue{0, 0.678, 1, 1};

// The three highlight operations of one box, pass by pass, for boxes given in snapped form.
std::vector<Draw_op> highlights(const std::vector<Rect> &boxes) {
  std::vector<Draw_op> ops;
  // The shadow sticks out half a point on each side and sits 2.5 lower than its box. A box of
  // width 0 at x 80 thus still has a shadow 1 wide, starting at 79.5.
  for (const Rect &r : boxes) ops.push_back(Rect_op{{r.x - 0.5, r.y + 2.5}, {r.width + 1, r.height}, shadow});
  // All shadows come before the first fill, so the shadow of one line's box cannot darken the box
  // of a neighbouring line.
  for (const Rect &r : boxes) ops.push_back(Rect_op{r.origin(), r.size(), fill});
  for (const Rect &r : boxes) ops.push_back(Outline_op{r.origin(), r.size(), outline, 1.0});
  return ops;
}

// Takes the top left corner of the highlight box at the caret. The bar is 2 wide, centred on that
// x, and starts 1 higher but ends level with the box: for {80, 27.5} it runs from 26.5 to 50.5.
Draw_op caret_op(Point top, double height = 23) { return Rect_op{{top.x - 1, top.y - 1}, {2, height + 1}, caret_blue}; }

Draw_op text_op(Point origin, const std::string &text, Size size) {
  return Text_op{origin, text, {0, 0, size.width, size.height}, {0, 0, 0, 1}};
}

std::vector<Draw_op> concat(std::vector<Draw_op> a, const std::vector<Draw_op> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Records a plain paint of the whole tree, which has no background operation; the tests that go
// through a layer or a frame have one in front.
std::vector<Draw_op> painted(const Root &r) {
  headless::Recorder recorder;
  Paint::paint(Visited::of_root(r), os::Draw_context(recorder.context()));
  return recorder.ops();
}

std::vector<Draw_op> painted(const std::vector<std::string> &paragraphs, const std::vector<Selection> &selections,
                             Size size = {600, 400}) {
  return painted(laid_out(editor_template(paragraphs, selections), size));
}

// Finds the carets in drawing order and undoes the 1-point shifts of caret_op, so the results
// compare directly with the corners of highlight boxes.
std::vector<Point> carets_in(const std::vector<Draw_op> &ops) {
  std::vector<Point> out;
  for (const Draw_op &op : ops)
    if (const auto *r = std::get_if<Rect_op>(&op); r && r->color == caret_blue)
      out.push_back({r->origin.x + 1, r->origin.y + 1});
  return out;
}

std::string show(const std::vector<Draw_op> &ops) { return headless::to_sexp(ops).to_string_hum(); }

TEST(Paint, CaretInTheMiddleOfALine) {
  auto ops = painted({"hello world"}, {caret(5)});
  // A zero-width box from the line top - 2.5 to its bottom + 2.5, and a 2-point caret from
  // top - 3.5 to bottom + 2.5.
  auto expected =
      concat(highlights({{80, 27.5, 0, 23}}), {text_op({30, 30}, "hello world", {110, 18}), caret_op({80, 27.5})});
  EXPECT_EQ(ops, expected) << show(ops);
  // The caret is the last operation; std::get throws if something other than a rectangle was drawn
  // after it.
  const auto &c = std::get<Rect_op>(ops.back());
  EXPECT_EQ(c.origin.y, 30 - 3.5);
  EXPECT_EQ(c.origin.y + c.size.height, 30 + 18 + 2.5);
}

// A caret in six_words typeset at 540 points, and the corner of the box where it must be drawn.
struct Wrap_case {
  const char *name;
  Position caret;
  Point expected;
};

// Index 50 is both the end of the first line and the start of the second, and only the affinity
// decides between them. The upstream caret is at 30 + 50 * 10 = 530, after the hanging space and
// not at the end of the ink, which is 520.
TEST(Paint, CaretAtASoftWrapFollowsItsAffinity) {
  // Lines (0, 50) at y 30 and (50, 59) at y 53.
  const Wrap_case cases[] = {
      {"downstream at the wrap: next line start", {50, Affinity::Downstream}, {30, 50.5}},
      {"upstream at the wrap: earlier line end", {50, Affinity::Upstream}, {530, 27.5}},
      {"downstream at the paragraph end", {59, Affinity::Downstream}, {120, 50.5}},
      {"upstream at the paragraph start", {0, Affinity::Upstream}, {30, 27.5}},
  };
  for (const Wrap_case &c : cases) {
    auto ops = painted({six_words}, {Selection{c.caret, c.caret, inset::From_left{0}}});
    EXPECT_EQ(carets_in(ops), std::vector<Point>{c.expected}) << c.name;
    // One box only: the caret is not drawn as an empty box on the other line.
    EXPECT_EQ(ops.size(), 3u + 1u + 1u) << c.name << show(ops);
  }
}

TEST(Paint, SelectionOverThreeLines) {
  // At 300 wide the paragraph is typeset at 240: lines (0, 20), (20, 40), (40, 59).
  auto ops = painted({six_words}, {range(5, 45)}, {300, 400});
  // Boxes span the selected code points, hanging spaces included: 15 on the first line, all 20 on
  // the second, 5 on the third. They are 23 high, as far as lines are apart, so they meet without
  // a gap.
  auto expected = concat(highlights({{80, 27.5, 150, 23}, {30, 50.5, 200, 23}, {30, 73.5, 50, 23}}),
                         {text_op({30, 30}, six_words, {190, 64}), caret_op({80, 73.5})});
  EXPECT_EQ(ops, expected) << show(ops);
}

// An inactive window draws its selections in grey and no caret; an active one whose caret is
// blinking off draws the usual highlight and no caret; with reuse and without, the same.
TEST(Paint, TheWindowsLookChangesTheHighlightsColoursAndTheCarets) {
  constexpr Color muted_fill{0.882, 0.894, 0.906, 1};
  constexpr Color muted_outline{0.784, 0.8, 0.816, 1};
  const Root r = laid_out(editor_template({"hello world", "two"}, {range(2, 8), caret(14)}), {600, 400});
  // Each paragraph's highlight (the selection's, then the caret's empty box), then its text.
  auto with = [&](Color f, Color o) {
    const std::pair<Rect, Draw_op> paragraphs[] = {{{50, 27.5, 60, 23}, text_op({30, 30}, "hello world", {110, 18})},
                                                   {{50, 57.5, 0, 23}, text_op({30, 60}, "two", {30, 18})}};
    std::vector<Draw_op> ops;
    for (const auto &[b, text] : paragraphs) {
      ops.push_back(Rect_op{{b.x - 0.5, b.y + 2.5}, {b.width + 1, b.height}, shadow});
      ops.push_back(Rect_op{b.origin(), b.size(), f});
      ops.push_back(Outline_op{b.origin(), b.size(), o, 1.0});
      ops.push_back(text);
    }
    return ops;
  };
  struct Case {
    const char *name;
    Paint::Look look;
    std::vector<Draw_op> expected;
  };
  const std::vector<Case> cases = {
      {"active, caret on", {true, true}, painted(r)},
      {"active, caret blinking off", {true, false}, with(fill, outline)},
      {"inactive", {false, true}, with(muted_fill, muted_outline)},
  };
  ASSERT_EQ(carets_in(painted(r)), (std::vector<Point>{{110, 27.5}, {50, 57.5}}));
  for (const Case &c : cases)
    for (const Reuse reuse : {Reuse::Off, Reuse::On}) {
      headless::Recorder recorder;
      Paint::draw_frame(Visited::of_root(r), {0, 0, 600, 400}, os::Draw_context(recorder.context()), reuse, c.look);
      std::vector<Draw_op> expected = c.expected;
      expected.insert(expected.begin(), Rect_op{{0, 0}, {600, 400}, white});
      EXPECT_EQ(recorder.ops(), expected) << c.name << show(recorder.ops());
    }
}

// Found matches: a box as tall as the line (a point more above and below) under each match,
// before the paragraph's selections and text, the same from both passes; with reuse, only the
// paragraphs that can show are asked for theirs.
TEST(Paint, FoundMatchesLieUnderTheTextOfTheParagraphsThatShow) {
  constexpr Color match{1.0, 0.898, 0.482, 1.0};
  const Root r = laid_out(editor_template({"ab cab", "xx", "ab"}, {range(8, 8)}), {600, 400});
  int asked = 0;
  Paint::Look look;
  look.matches = std::make_shared<const Paint::Match_spans>([&](std::string_view text, std::int64_t from, std::int64_t to) {
    ++asked;
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    for (auto at = text.find("ab"); at != std::string_view::npos; at = text.find("ab", at + 2))
      if (static_cast<std::int64_t>(at) < to && static_cast<std::int64_t>(at) + 2 > from)
        out.push_back({static_cast<std::int64_t>(at), static_cast<std::int64_t>(at) + 2});
    return out;
  });
  auto frame = [&](Reuse reuse, double height) {
    headless::Recorder recorder;
    Paint::draw_frame(Visited::of_root(r), {0, 0, 600, height}, os::Draw_context(recorder.context()), reuse, look);
    return recorder.ops();
  };
  const std::vector<Draw_op> full = frame(Reuse::Off, 400);
  EXPECT_EQ(frame(Reuse::On, 400), full);
  std::vector<Draw_op> boxes;
  for (const Draw_op &op : full)
    if (const auto *rect = std::get_if<Rect_op>(&op); rect && rect->color == match) boxes.push_back(op);
  EXPECT_EQ(boxes, (std::vector<Draw_op>{Rect_op{{30, 29}, {20, 20}, match}, Rect_op{{70, 29}, {20, 20}, match},
                                         Rect_op{{30, 89}, {20, 20}, match}}))
      << show(full);
  // The first paragraph's boxes come before its text.
  EXPECT_EQ(full.at(1), boxes[0]);
  EXPECT_EQ(full.at(3), text_op({30, 30}, "ab cab", {60, 18}));
  asked = 0;
  frame(Reuse::On, 40);
  EXPECT_EQ(asked, 1);
}

TEST(Paint, CaretAtTheExtentEnd) {
  // Backward: extent 2 before anchor 8, caret at the left end; forward at the right end.
  auto backward = painted({"hello world"}, {range(8, 2)});
  // The box is the same for either direction, from 30 + 20 to 30 + 80; only the caret changes
  // ends.
  EXPECT_EQ(backward, concat(highlights({{50, 27.5, 60, 23}}),
                             {text_op({30, 30}, "hello world", {110, 18}), caret_op({50, 27.5})}))
      << show(backward);
  EXPECT_EQ(carets_in(painted({"hello world"}, {range(2, 8)})), (std::vector<Point>{{110, 27.5}}));
}

// Carets and highlights lie over the text where it is drawn: a right-to-left paragraph's line
// aligned to the right of the 540 points offered, a range over both directions in a box per
// piece. The paragraph is drawn at x 30.
TEST(Paint, CaretsAndHighlightsLieOverTextOfEitherDirection) {
  // Hebrew "אבג דה", shown right to left at 480..540 of the paragraph: ה, ד, space, ג, ב, א.
  const std::string hebrew = "\u05D0\u05D1\u05D2 \u05D3\u05D4";
  // Latin with two Hebrew letters (bytes 3..7) shown reversed at 30..50.
  const std::string mixed = "ab \u05D0\u05D1 cd";
  struct Case {
    const char *name;
    std::string text;
    Selection selection;
    std::vector<Rect> boxes;
    Point caret;
  };
  const Case cases[] = {
      {"caret at the end, left of the last letter", hebrew, caret(11), {{510, 27.5, 0, 23}}, {510, 27.5}},
      {"caret at the start, right of the first letter", hebrew, caret(0), {{570, 27.5, 0, 23}}, {570, 27.5}},
      {"selected back to the start", hebrew, range(11, 0), {{510, 27.5, 60, 23}}, {570, 27.5}},
      {"the first word", hebrew, range(0, 6), {{540, 27.5, 30, 23}}, {540, 27.5}},
      {"Latin and one Hebrew letter", mixed, range(1, 5), {{40, 27.5, 20, 23}, {70, 27.5, 10, 23}}, {70, 27.5}},
  };
  for (const Case &c : cases) {
    auto ops = painted({c.text}, {c.selection});
    const Rect frame = os::Text::create(Text_style::default_(), {540, 1e9}, 0, c.text).layout_frame();
    EXPECT_EQ(ops, concat(highlights(c.boxes), {Text_op{{30, 30}, c.text, frame, {0, 0, 0, 1}}, caret_op(c.caret)}))
        << c.name << show(ops);
  }
}

TEST(Paint, EmptyParagraphCaretAtItsLeftEdge) {
  // An empty paragraph draws no text.
  auto ops = painted({""}, {caret(0)});
  EXPECT_EQ(ops, concat(highlights({{30, 27.5, 0, 23}}), {caret_op({30, 27.5})})) << show(ops);
}

TEST(Paint, SelectionsAcrossParagraphsAndTheDraggedOne) {
  // "ab" at y 30 (positions 0..2), "cd" at y 60 (3..5). The selection 1 -> 4 reaches the
  // break of the first paragraph; the drag (a caret at 5) shows in the second.
  Root r = laid_out(editor_template({"ab", "cd"}, {range(1, 4)}), {600, 400});
  // The drag lives in the root context and not in the field's selections. Setting it after layout
  // is fine, since it changes no text or size.
  r = For_tree::update_root_context(r, [&](Root_context c) {
    c.mouse_action = mouse_action::Text_selection{id(r.view), caret(5)};
    return c;
  });
  auto ops = painted(r);
  // Only "b" is highlighted: the paragraph break is a position but has no width. No caret is drawn
  // here, as both extents lie in the second paragraph.
  auto first = concat(highlights({{40, 27.5, 10, 23}}), {text_op({30, 30}, "ab", {20, 18})});
  // Position 5 is index 2 of this paragraph, x 50, and position 4 is index 1, x 40. The dragged
  // selection comes before the stored one, in the boxes as in the carets.
  auto second = concat(highlights({{50, 57.5, 0, 23}, {30, 57.5, 10, 23}}),
                       {text_op({30, 60}, "cd", {20, 18}), caret_op({50, 57.5}), caret_op({40, 57.5})});
  EXPECT_EQ(ops, concat(first, second)) << show(ops);
}

// In a paragraph far taller than the window, the optimised paint collects highlights and
// carets on the lines the frame shows only, and draws there what the full paint draws.
TEST(Paint, ALongParagraphCollectsOnlyTheLinesInTheFrame) {
  std::string text;
  // 300 copies of 60 code points make 18000, or 360 lines of 50, of which the frame shows about
  // 17.
  for (int i = 0; i < 300; ++i) text += six_words + " ";
  const Rect frame{0, 0, 600, 400};
  auto shown = [&](const std::vector<Draw_op> &ops) {
    std::vector<Draw_op> out;
    for (const Draw_op &op : ops) {
      const auto *r = std::get_if<Rect_op>(&op);
      const auto *o = std::get_if<Outline_op>(&op);
      const double top = r ? r->origin.y : o ? o->origin.y : 0, height = r ? r->size.height : o ? o->size.height : 1;
      if (top < frame.height && top + height > 0) out.push_back(op);
    }
    return out;
  };
  // The ranges start in view and run far past it, lie wholly below it, or sit inside it, among
  // them a caret exactly on a soft wrap.
  for (const Selection &s : {range(25, 15000), range(0, 17000), range(12000, 13000), range(50, 50), range(300, 301)}) {
    const Root r = laid_out(editor_template({text}, {s}), frame.size());
    headless::Recorder part;
    Paint::draw_frame(Visited::of_root(r), frame, os::Draw_context(part.context()), Reuse::On);
    std::vector<Draw_op> optimised = part.ops();
    optimised.erase(optimised.begin());  // the background
    const std::vector<Draw_op> full = painted(r);
    EXPECT_EQ(shown(optimised), shown(full)) << show(optimised);
    // Three operations a box for about 17 visible lines, with some room to spare. Collecting every
    // line would break this: the first selection alone covers 300 lines, or some 900 operations.
    EXPECT_LT(optimised.size(), 3u * 25u) << "selection " << s.anchor.index;
  }
}

TEST(Paint, Snapping) {
  // Rounds to the nearest multiple of 0.5.
  EXPECT_EQ(Paint::snap(10.3), 10.5);
  EXPECT_EQ(Paint::snap(10.2), 10.0);
  EXPECT_EQ(Paint::snap(10.25), 10.5);  // halves go up
  EXPECT_EQ(Paint::snap(-10.25), -10.0);
  EXPECT_EQ(Paint::snap_rect({10.3, 10.2, 5.0, 23}), (Rect{10.5, 10.0, 5.0, 23.0}));
  // The edges are snapped, not the width: 10.2 goes to 10.0 and the right edge 10.8 to 11.0,
  // giving 1.0, where 0.6 snapped by itself would give 0.5.
  EXPECT_EQ(Paint::snap_rect({10.2, 7.7, 0.6, 23}), (Rect{10.0, 7.5, 1.0, 23.0}));
}

TEST(Paint, BoxesAndCaretsLandOnTheHalfPointGrid) {
  // A paragraph at (10.3, 10.2): the selection 0 -> 5 spans x 10.3 .. 60.3.
  Stack::Create_args args;
  args.cross_space_before = Stack_length::dp(10.3);
  args.leading_space = Stack_length::dp(10.2);
  View t = Text_field::create({range(0, 5)}, nullptr,
                              Stack::create({{Text::create("hello"), Stack_override::default_()}}, args));
  // The box starts at 10.2 - 2.5 = 7.7, snapped to 7.5, and its right edge goes from 60.3 to 60.5.
  // The text keeps its exact origin; only boxes and carets move to the grid.
  auto ops = painted(laid_out(t, {600, 400}));
  auto expected =
      concat(highlights({{10.5, 7.5, 50, 23}}), {text_op({10.3, 10.2}, "hello", {50, 18}), caret_op({60.5, 7.5})});
  EXPECT_EQ(ops, expected) << show(ops);
}

TEST(Paint, MissingLayoutDataRaises) {
  // The root is created but never laid out, so its paragraph has no lines to paint.
  Root r = For_tree::create_root(editor_template({"ab"}));
  headless::Recorder recorder;
  try {
    Paint::paint(Visited::of_root(r), os::Draw_context(recorder.context()));
    FAIL() << "expected an error";
  } catch (const Error &e) {
    // what() gives the message inside quotes, so they are part of the expected string.
    EXPECT_EQ(std::string(e.what()), "\"paint was missing text layout data\"");
  }
}

// Paint::apply through a headless window's layer.
class Paint_apply : public ::testing::Test {
 protected:
  // The headless state is reset before anything is created, so that no window or layer of an
  // earlier test is left in it.
  void SetUp() override {
    headless::reset();
    window_ = app_open_window(headless::app(), pl_window_setup{nullptr, nullptr, nullptr});
    layer_ = os::Layer::create();
    layer_set_frame(layer_->raw(), pl_rect{0, 0, 600, 400});
    pl_layer *raw = layer_->raw();
    window_set_layers(window_, &raw, 1);
  }
  void TearDown() override {
    layer_.reset();
    headless::reset();
    pl_release(window_);
  }
  // Takes one frame of the window and returns what its single layer drew; at() throws if the layer
  // was not attached.
  std::vector<Draw_op> draw() {
    headless::Frame f = headless::frame(window_);
    return f.layers.at(0).ops;
  }

  // A raw handle owned by the fixture and released by hand in TearDown.
  pl_window *window_ = nullptr;
  // Optional so that the layer can be created after the reset in SetUp and dropped before the one
  // in TearDown.
  std::optional<os::Layer> layer_;
};

TEST_F(Paint_apply, EmptyTreeIsStillClearedToWhite) {
  Paint::apply(*layer_, Visited::of_root(laid_out(make_view(Default::empty()), {600, 400})));
  EXPECT_EQ(draw(), (std::vector<Draw_op>{Rect_op{{0, 0}, {600, 400}, white}}));
}

TEST_F(Paint_apply, ClearsTheLayerFrameThenPaints) {
  Root r = laid_out(editor_template({"hello world"}, {caret(5)}), {600, 400});
  // Makes the layer smaller than the laid-out tree, which shows that the background takes its size
  // from the layer's frame while the rest is painted as laid out.
  layer_set_frame(layer_->raw(), pl_rect{0, 0, 320, 240});
  Paint::apply(*layer_, Visited::of_root(r));
  auto ops = draw();
  ASSERT_FALSE(ops.empty());
  EXPECT_EQ(ops.front(), (Draw_op{Rect_op{{0, 0}, {320, 240}, white}}));
  EXPECT_EQ(std::vector<Draw_op>(ops.begin() + 1, ops.end()), painted(r));
}

TEST_F(Paint_apply, ReplacedCallbackReleasesItsTree) {
  Root r = laid_out(editor_template({"hello"}), {600, 400});
  // Watches the root node without owning it, so the test can tell when the last owner lets go.
  std::weak_ptr<const Node> held = r.view;
  Paint::apply(*layer_, Visited::of_root(r));
  // Drops the test's own reference; otherwise the tree could never expire below.
  r = Root{};
  EXPECT_FALSE(held.expired());  // the installed callback keeps the tree
  // Installing a second callback must destroy the first along with the tree it holds, or old trees
  // would pile up with each paint.
  Paint::apply(*layer_, Visited::of_root(laid_out(make_view(Default::empty()), {600, 400})));
  EXPECT_TRUE(held.expired());
}

}  // namespace
}  // namespace penlark::ui

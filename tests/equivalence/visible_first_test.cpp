// A long document is typeset where the window shows it and around its carets; elsewhere its
// paragraphs hold estimated sizes. What the window shows is what a full paint of the same tree
// shows, every typeset paragraph has the size the full pass gives it, replacing estimates above
// the window leaves what it shows in place, and once every paragraph has been shown the tree is
// the one the full pass makes.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bin/document.h"
#include "tests/support/editor_fixture.h"
#include "tests/equivalence/describe.h"
#include "ui/layout.h"
#include "ui/text_field_handler.h"
#include "ui/view_for_tree.h"

namespace penlark::editor::testing {
namespace {

const ui::Children &paragraphs_of(const ui::Root &root) {
  const ui::View scroll = ui::children(root.view).at(0);
  return ui::stack_val_exn(ui::children(scroll).at(0)).children;
}

std::size_t estimates(const ui::Root &root) {
  std::size_t n = 0;
  for (const ui::Stack_child &c : paragraphs_of(root)) n += ui::estimated(ui::text_val_exn(c.view)) ? 1 : 0;
  return n;
}

// A document well past the length from which layout typesets only what is needed.
std::string long_document(std::mt19937 &rng, int paragraphs) {
  static const char *words[] = {"a", "bb", "word", "café", "日本", "wrapping", "x", "longerwordthanmost"};
  std::uniform_int_distribution<int> n(0, 30), w(0, 7);
  std::string out;
  for (int i = 0; i < paragraphs; ++i) {
    if (i) out += '\n';
    std::string p;
    for (int k = n(rng); k > 0; --k) p += (p.empty() ? "" : " ") + std::string(words[w(rng)]);
    out += p;
  }
  return out;
}

class Visible_first : public Editor_test {
 protected:
  // The window's paragraphs and those holding selection ends (of a few selections; the tests
  // that call this make no more) are typeset, at the size the full pass gives them, and the
  // window shows what a full paint of this tree shows.
  void expect_sound(const std::string &step) {
    const headless::Frame frame = draw();
    const ui::Root optimised = root();
    const ui::Root full = ui::Layout::apply_root(optimised, ui::Reuse::Off);
    std::map<std::int64_t, Size> full_size;
    for (const ui::Stack_child &c : paragraphs_of(full))
      full_size[ui::common(c.view).id.value] = ui::common(c.view).size;
    const double top = scroll_offset();
    const double bottom = top + optimised.ctx.size.height;
    const ui::Text_field_record &field = ui::text_field_val_exn(optimised.view);
    std::map<std::int64_t, bool> holds_end;
    for (const auto &[sid, s] : field.selections)
      for (const ui::Index i : {s.anchor.index, s.extent.index})
        holds_end[ui::Text_field::lookup_by_text_position(
                      field, std::min<ui::Index>(i, ui::Text_field::text_positions(field) - 1))
                      .value] = true;
    for (const ui::Stack_child &c : paragraphs_of(optimised)) {
      const ui::Common &common = ui::common(c.view);
      const bool in_window = common.origin.y + common.size.height >= top && common.origin.y <= bottom;
      if (ui::estimated(ui::text_val_exn(c.view))) {
        ASSERT_FALSE(in_window) << step << ": an estimate in the window, paragraph " << common.id.value;
        ASSERT_FALSE(holds_end.count(common.id.value)) << step << ": an estimate holds a selection end";
      } else {
        ASSERT_EQ(common.size, full_size.at(common.id.value)) << step << ": paragraph " << common.id.value;
      }
    }
    ASSERT_EQ(frame.layers.size(), 1u) << step;
    ASSERT_EQ(drawn_in_window(frame.layers[0].ops, optimised.ctx.size), drawn_by_full_paint(optimised)) << step;
  }

  // Scrolls from the top to the bottom a window at a time.
  void scroll_through() {
    headless::scroll_at(window(), {300, 200}, 0, 1e9);
    for (int i = 0; i < 100000 && estimates(root()) > 0; ++i)
      headless::scroll_at(window(), {300, 200}, 0, -root().ctx.size.height);
  }
};

TEST_F(Visible_first, ALongDocumentOpensWithTheWindowTypesetAndTheRestEstimated) {
  std::mt19937 rng(1);
  const std::string contents = long_document(rng, 6000);
  ASSERT_GT(contents.size(), 256u * 1024);
  store(Persist::Document{contents, {{static_cast<std::int64_t>(contents.size()) - 3, 40}}});
  start();
  expect_sound("start");
  EXPECT_GT(estimates(root()), 5000u);
  scroll_through();
  EXPECT_EQ(estimates(root()), 0u);
  const ui::Root optimised = root();
  EXPECT_EQ(describe(optimised), describe(ui::Layout::apply_root(optimised, ui::Reuse::Off)));
}

TEST_F(Visible_first, EstimatesReplacedAboveTheWindowLeaveWhatItShowsInPlace) {
  std::mt19937 rng(2);
  store(Persist::Document{long_document(rng, 6000), {{0, 0}}});
  start();
  headless::scroll_at(window(), {300, 200}, 0, -60000);
  draw();
  // A paragraph two windows above the window (typeset with it), and its place.
  const double height = root().ctx.size.height;
  const double top = scroll_offset();
  std::int64_t id = -1;
  double y = 0;
  for (const ui::Stack_child &c : paragraphs_of(root())) {
    const ui::Common &common = ui::common(c.view);
    if (common.origin.y >= top - 2 * height) {
      id = common.id.value;
      y = common.origin.y - top;
      break;
    }
  }
  ASSERT_GE(id, 0);
  const std::size_t before = estimates(root());
  // Up by more than what was typeset above: paragraphs above the new window top get their real sizes,
  // and the tracked one comes down into the window by just the distance scrolled.
  const double up = 2.5 * height;
  headless::scroll_at(window(), {300, 200}, 0, up);
  expect_sound("scrolled up");
  ASSERT_LT(estimates(root()), before) << "no estimate above the window was replaced";
  bool found = false;
  for (const ui::Stack_child &c : paragraphs_of(root()))
    if (ui::common(c.view).id.value == id) {
      found = true;
      EXPECT_EQ(ui::common(c.view).origin.y - scroll_offset(), y + up);
    }
  EXPECT_TRUE(found);
}

// A new line near the window changes the height of what is above the paragraphs far below it:
// an estimate below the window takes the change up, and those paragraphs keep their very nodes,
// or stay in their runs of paragraphs not made into nodes (nothing is moved or copied there).
TEST_F(Visible_first, AChangeOfHeightNearTheWindowLeavesParagraphsFarBelowAsTheyWere) {
  std::mt19937 rng(4);
  store(Persist::Document{long_document(rng, 6000), {{0, 0}}});
  start();
  draw();
  const ui::Children &before = paragraphs_of(root());
  const ui::View far_node = before.node_at(5000) ? before.node_at(5000)->view : nullptr;
  const ui::Common far = before.common_at(5000);
  press("insertNewline:");
  type("ab");
  press("insertNewline:");
  expect_sound("after new lines");
  const ui::Children &now = paragraphs_of(root());
  const std::optional<std::size_t> at = now.index_of_id(far.id.value);
  ASSERT_TRUE(at);
  EXPECT_EQ(*at, 5002u);
  // The very node, or a paragraph still in a run (no node made for it) where it was.
  if (far_node)
    EXPECT_EQ(now.node_at(*at)->view, far_node);
  else
    EXPECT_EQ(now.node_at(*at), nullptr);
  EXPECT_EQ(now.common_at(*at), far);
}

// Random editing on a long document keeps every step sound; at the end, once every paragraph
// has been shown, the tree is the full pass's.
TEST_F(Visible_first, RandomSessionStaysSound) {
  std::mt19937 rng(3);
  store(Persist::Document{long_document(rng, 5000), {{5, 5}}});
  start();
  static const char *selectors[] = {"deleteBackward:",
                                    "insertNewline:",
                                    "moveUp:",
                                    "moveDown:",
                                    "moveToBeginningOfDocument:",
                                    "moveToEndOfDocument:",
                                    "pageDown:",
                                    "pageUp:",
                                    "moveDownAndModifySelection:",
                                    "moveLeft:"};
  std::uniform_int_distribution<int> kind(0, 7), sel(0, 9), coord(0, 1000), delta(-3000, 3000);
  for (int step = 0; step < 60; ++step) {
    std::string what;
    switch (kind(rng)) {
      case 0:
      case 1:
        type("ab ");
        what = "type";
        break;
      case 2:
      case 3:
        what = selectors[sel(rng)];
        press(what);
        break;
      case 4:
        mouse(headless::Mouse::Down, {double(coord(rng) % 600), double(coord(rng) % 400)});
        mouse(headless::Mouse::Up, {double(coord(rng) % 600), double(coord(rng) % 400)});
        what = "click";
        break;
      case 5:
      case 6:
        headless::scroll_at(window(), {300, 200}, 0, double(delta(rng)));
        what = "scroll";
        break;
      default:
        headless::set_content_size(window(), {double(200 + coord(rng) % 700), double(150 + coord(rng) % 600)});
        what = "resize";
    }
    expect_sound("step " + std::to_string(step) + ": " + what);
  }
  scroll_through();
  EXPECT_EQ(estimates(root()), 0u);
  const ui::Root optimised = root();
  EXPECT_EQ(describe(optimised), describe(ui::Layout::apply_root(optimised, ui::Reuse::Off)));
}

// Carets far from the window, in paragraphs left estimated: typing at them and moving them down
// twice (over short paragraphs) gives the selections the full pass gives, sticky places included.
TEST_F(Visible_first, ManyCaretsFarFromTheWindowMoveAsInTheFullPass) {
  std::mt19937 rng(6);
  Persist::Document d{long_document(rng, 5000), {}};
  for (std::size_t k = 1; k <= 200; ++k) {
    const auto at = static_cast<std::int64_t>(d.contents.find('\n', d.contents.size() * k / 201));
    d.selections.push_back({at, at});
  }
  store(d);
  start();

  // The same from the stored document, every layout the full pass.
  ui::Root full = ui::For_tree::update_root_context(
      ui::For_tree::create_root(
          template_of_document(d, std::make_shared<const ui::Edit_handler>(
                                      [](const ui::Edit &e, const ui::Root &r) { return apply_edit(e, r); }))),
      [&](ui::Root_context c) {
        c.size = root().ctx.size;
        return c;
      });
  full = ui::Layout::apply_root(full, ui::Reuse::Off);
  const auto state = ui::Text_field_handler::create(
      [&](const std::function<ui::Root(ui::Root)> &f) { full = ui::Layout::apply_root(f(full), ui::Reuse::Off); },
      ui::id(full.view));

  const Command right = command::Move{movement::Grapheme{Direction::Right}};
  const Command down = command::Move{movement::Vertical{Vertical_direction::Line_down}};
  press("moveLeft:");
  ui::Text_field_handler::action(state, command::Move{movement::Grapheme{Direction::Left}});
  type("ab");
  ui::Text_field_handler::replace(state, "ab", std::nullopt);
  for (int i = 0; i < 2; ++i) {
    press("moveDown:");
    ui::Text_field_handler::action(state, down);
  }
  press("moveRight:");
  ui::Text_field_handler::action(state, right);
  press("moveUp:");
  ui::Text_field_handler::action(state, command::Move{movement::Vertical{Vertical_direction::Line_up}});
  std::vector<ui::Selection> got, want;
  for (const auto &[sid, s] : ui::text_field_val_exn(root().view).selections) got.push_back(s);
  for (const auto &[sid, s] : ui::text_field_val_exn(full.view).selections) want.push_back(s);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t k = 0; k < got.size(); ++k)
    ASSERT_EQ(ui::to_sexp(got[k]).to_string(), ui::to_sexp(want[k]).to_string()) << "selection " << k;
}

// The paragraph at the window's top: the first whose frame reaches below it, how far above the
// window's top it starts, and that as a share of its height.
struct Top_paragraph {
  std::int64_t id = -1;
  double above = 0;
  double share = 0;
};
Top_paragraph top_paragraph(const ui::Root &root, double offset) {
  for (const ui::Stack_child &c : paragraphs_of(root)) {
    const ui::Common &common = ui::common(c.view);
    if (common.origin.y + common.size.height > offset)
      return {common.id.value, offset - common.origin.y, (offset - common.origin.y) / common.size.height};
  }
  return {};
}

// A new width estimates anew every paragraph not typeset at it, above the window too: the
// paragraph at the window's top stays there, as much of it above the window's top as before (the
// same share of its new height; in the gap above it, the same distance), and going back to the
// first width gives back the first view.
TEST_F(Visible_first, AWidthRoundTripKeepsTheParagraphAtTheWindowsTop) {
  struct Case {
    const char *name;
    int windows_scrolled;  // the wheel, a window at a time
    double far_scroll;     // then the wheel at once
    bool into_gap;         // then up into the gap above the top paragraph
    double width;          // the width between
  };
  const std::vector<Case> cases = {
      {"scrolled through: typeset above", 40, 0, false, 700},
      {"jumped far: estimated above", 0, 90020, false, 700},
      {"in the gap above the paragraph", 40, 0, true, 700},
      {"narrower and back", 25, 0, false, 430},
  };
  std::mt19937 rng(5);
  const std::string contents = long_document(rng, 6000);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    stop();
    store(Persist::Document{contents, {{0, 0}}});
    start();
    for (int i = 0; i < c.windows_scrolled; ++i) headless::scroll_at(window(), {300, 200}, 0, -root().ctx.size.height);
    if (c.far_scroll > 0) headless::scroll_at(window(), {300, 200}, 0, -c.far_scroll);
    draw();
    if (c.into_gap) {
      headless::scroll_at(window(), {300, 200}, 0, top_paragraph(root(), scroll_offset()).above + 5);
      draw();
    }
    const Top_paragraph before = top_paragraph(root(), scroll_offset());
    ASSERT_EQ(before.above < 0, c.into_gap) << before.above;
    ASSERT_GT(estimates(root()), 1000u);
    auto expect_in_place = [&](const Top_paragraph &now) {
      EXPECT_EQ(now.id, before.id);
      if (c.into_gap)
        EXPECT_NEAR(now.above, before.above, 1e-9);
      else
        EXPECT_NEAR(now.share, before.share, 1e-9);
    };

    headless::set_content_size(window(), {c.width, 400});
    expect_sound("at the width between");
    expect_in_place(top_paragraph(root(), scroll_offset()));

    headless::set_content_size(window(), {600, 400});
    expect_sound("back");
    expect_in_place(top_paragraph(root(), scroll_offset()));
  }
}

// From a place far from either end, Ctrl+Home and Ctrl+End show the page's margin above the first
// line and below the last, though the paragraphs there held estimated sizes until shown.
TEST_F(Visible_first, TheDocumentsEndsShowThePagesMarginsFromFarAway) {
  std::mt19937 rng(6);
  store(Persist::Document{long_document(rng, 6000), {{0, 0}}});
  start();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    headless::scroll_at(window(), {300, 200}, 0, round == 0 ? -60000 : 30000);
    draw();
    press("moveToEndOfDocument:");
    expect_sound("end");
    const ui::Children &ps = paragraphs_of(root());
    const ui::Common &last = ui::common(ps[ps.size() - 1].view);
    EXPECT_DOUBLE_EQ(last.origin.y + last.size.height + 30 - scroll_offset(), root().ctx.size.height);

    headless::scroll_at(window(), {300, 200}, 0, 20000);
    draw();
    press("moveToBeginningOfDocument:");
    expect_sound("start");
    EXPECT_EQ(scroll_offset(), 0);
  }
}

// A zoom step in a long document lays every paragraph out anew at the new size, estimated where
// the window does not show it: each step is sound, every estimate was made at the new size, and
// once every paragraph has been shown the tree is the full pass's at that size.
TEST_F(Visible_first, AZoomStepLaysTheWholeDocumentOutAnewAtTheNewSize) {
  std::mt19937 rng(7);
  store(Persist::Document{long_document(rng, 6000), {{0, 0}}});
  start();
  for (int i = 0; i < 30; ++i) headless::scroll_at(window(), {300, 200}, 0, -root().ctx.size.height);
  draw();
  const auto key = [&](std::uint16_t code, const char *chars, std::uint32_t flags) {
    headless::key_down(window(), code, chars, flags);
  };
  struct Step {
    const char *name;
    std::uint16_t code;
    const char *chars;
    std::uint32_t flags;
  };
  for (const Step &step :
       {Step{"in", 13, "+", PL_MOD_CONTROL | PL_MOD_SHIFT}, Step{"in again", 13, "=", PL_MOD_CONTROL},
        Step{"out", 12, "-", PL_MOD_CONTROL}, Step{"out past the default", 12, "-", PL_MOD_CONTROL},
        Step{"out further", 12, "-", PL_MOD_CONTROL}}) {
    key(step.code, step.chars, step.flags);
    expect_sound(step.name);
    const Text_style style = root().ctx.text_style;
    std::size_t estimated = 0;
    for (const ui::Stack_child &c : paragraphs_of(root())) {
      const ui::Text_record &text = ui::text_val_exn(c.view);
      ASSERT_TRUE(text.layout_source);
      ASSERT_EQ(text.layout_source->style, style) << step.name;
      estimated += ui::estimated(text) ? 1 : 0;
    }
    EXPECT_GT(estimated, 5000u) << step.name;
  }
  EXPECT_EQ(root().ctx.text_style.font_size, 13);
  scroll_through();
  EXPECT_EQ(estimates(root()), 0u);
  const ui::Root optimised = root();
  EXPECT_EQ(describe(optimised), describe(ui::Layout::apply_root(optimised, ui::Reuse::Off)));
}

// Dragging the scrollbar's thumb through a long document: every step shows what the full pass
// shows, and the thumb (the offset's share of the document's height) goes where it was dragged
// to within half a pixel of a 400-pixel trough and never back, though every step replaces
// estimates by typeset sizes around the window (those above its top move the offset by what they
// were off); the document's height stays as it was until the drag reaches its end.
TEST_F(Visible_first, TheThumbFollowsADragThroughALongDocument) {
  std::mt19937 rng(8);
  store(Persist::Document{long_document(rng, 6000), {{0, 0}}});
  start();
  draw();
  const headless::Vertical_scroll first = *headless::vertical_scroll(window());
  const double overflow = first.extent - first.page;
  double thumb = 0;
  constexpr int steps = 60;
  for (int i = 1; i <= steps; ++i) {
    const double dragged = overflow * i / steps;
    headless::scroll_to(window(), dragged);
    expect_sound("step " + std::to_string(i));
    const headless::Vertical_scroll now = *headless::vertical_scroll(window());
    const double at = now.offset / now.extent;
    EXPECT_NEAR(at * 400, dragged / first.extent * 400, 0.5) << "step " << i;
    EXPECT_GE(at, thumb) << "step " << i;
    thumb = at;
    if (i < steps) {
      EXPECT_EQ(now.extent, first.extent) << "step " << i;
    }
  }
}

}  // namespace
}  // namespace penlark::editor::testing

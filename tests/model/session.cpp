/*
 * Drives the real editor on a headless window system and the Reference model with the same
 * actions, and compares the two after each one. An action goes first to the editor as an input
 * event and then to the model as the matching request; if asked to, both then draw a frame. The
 * checks run in a fixed order and stop at the first disagreement, which becomes a Failure with a
 * short headline and the differing values as detail. The headless state and the environment belong
 * to the whole process, so only one session can be in use at a time.
 */
#include "tests/model/session.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <variant>

#include "bin/document.h"
#include "bin/history.h"
#include "bin/penlark.h"
#include "bin/save_hand_over.h"
#include "os/app.h"
#include "os/platform.h"
#include "std/diag.h"
#include "std/error.h"
#include "tests/support/files.h"
#include "ui/view.h"
#include "window/headless/headless.h"

namespace penlark::model {

namespace {

using Kind = Action::Kind;

using penlark::testing::read_bytes;
using penlark::testing::write_bytes;

// A span from 3 to 7 and a caret at 12 give "[ 3:7 12:12 ]". The anchor comes first, so a
// selection made backwards reads 7:3.
std::string selections_text(const std::vector<Persist::Stored_selection> &ss) {
  std::string out = "[";
  for (const auto &s : ss) {
    out += ' ';
    out += std::to_string(s.anchor);
    out += ':';
    out += std::to_string(s.extent);
  }
  return out + " ]";
}

// Shows up to 60 bytes, starting 30 before `at`: a difference at byte 100 is shown from byte 70,
// one at byte 12 from byte 0. The quoting is that of a Commit action's text form, less its first
// seven characters.
std::string excerpt(const std::string &s, std::size_t at) {
  const std::size_t from = at > 30 ? at - 30 : 0;
  Action a;
  a.kind = Kind::Commit;
  a.text = s.substr(from, 60);
  std::string quoted = to_string(a).substr(7);  // the quoted text alone
  std::string out = "@";
  out += std::to_string(from);
  out += ' ';
  out += quoted;
  return out;
}

// Where two documents part, readably.
std::string compare(const char *left_name, const Persist::Document &left, const char *right_name,
                    const Persist::Document &right) {
  std::ostringstream out;
  // The scan stops at the first unequal byte or at the end of the shorter text, so a text that
  // merely goes on longer is reported at the place where the other one ends.
  if (left.contents != right.contents) {
    std::size_t i = 0;
    while (i < left.contents.size() && i < right.contents.size() && left.contents[i] == right.contents[i]) ++i;
    out << "contents differ at byte " << i << " (lengths " << left.contents.size() << " and " << right.contents.size()
        << ")\n  " << left_name << ": " << excerpt(left.contents, i) << "\n  " << right_name << ": "
        << excerpt(right.contents, i) << "\n";
  }
  // Written even when the texts are equal, since the selections may then be the only difference.
  out << "  " << left_name << " selections: " << selections_text(left.selections) << "\n  " << right_name
      << " selections: " << selections_text(right.selections) << "\n";
  return out.str();
}

// The lines a command that is not acted upon writes.
const std::map<std::string, std::vector<std::string>, std::less<>> &diag_of_selector() {
  // The order within an entry counts, because the lines are compared as a list. A selector that is
  // not in the table is expected to write nothing.
  static const std::map<std::string, std::vector<std::string>, std::less<>> table = {
      {"uppercaseWord:",
       {R"(("action not yet implemented" (action Select_word)))",
        R"(("action not yet implemented" (action Uppercase_selection)))"}},
      {"scrollPageDown:", {R"(("action not yet implemented" (action (Scroll Page_down))))"}},
      {"selectWord:", {R"(("action not yet implemented" (action Select_word)))"}},
      {"frobnicate:", {R"(("unimplemented selector" (cmd frobnicate:)))"}},
  };
  return table;
}

// A plausible key for the selector (the shell's key bindings are not part of this test: every
// key goes on to text input, which then performs the selector).
std::pair<std::uint16_t, std::uint32_t> key_of(std::string_view selector) {
  // The tests below go by prefix, so "moveLeft" also covers "moveLeftAndModifySelection:", and
  // only the Shift modifier tells the two apart.
  const bool shift = selector.find("AndModifySelection") != std::string_view::npos;
  const std::uint32_t mods = shift ? PL_MOD_SHIFT : 0;
  auto starts = [&](std::string_view p) { return selector.substr(0, p.size()) == p; };
  if (starts("insertNewline") || starts("insertParagraph")) return {28, 0};
  if (starts("deleteBackward")) return {14, 0};
  if (starts("deleteForward")) return {111, 0};
  if (starts("deleteWordBackward")) return {14, PL_MOD_CONTROL};
  if (starts("moveLeft") || starts("moveBackward")) return {105, mods};
  if (starts("moveRight") || starts("moveForward")) return {106, mods};
  if (starts("moveUp")) return {103, mods};
  if (starts("moveDown")) return {108, mods};
  if (starts("moveToBeginningOfDocument")) return {102, mods | PL_MOD_CONTROL};
  if (starts("moveToEndOfDocument")) return {107, mods | PL_MOD_CONTROL};
  if (starts("selectAll")) return {30, PL_MOD_CONTROL};
  if (starts("pageDown")) return {109, mods};
  if (starts("pageUp")) return {104, mods};
  if (starts("insertTab")) return {15, 0};
  if (starts("cancelOperation")) return {1, 0};
  // Selectors without a key of their own go out with key code 0; the selector itself is still
  // passed along with the press.
  return {0, 0};
}

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// What applying an action leaves for the checks.
struct Outcome {
  // Compared exactly with what was written, so an empty list demands silence.
  std::vector<std::string> expected_diag;
  bool check_diag = true;  // start-up writes lines of its own
  // Set only when the action ended with a drawn frame; the painting is not checked otherwise.
  std::optional<headless::Frame> painted;
};

}  // namespace

// The editor's side of a session, with the checks that hold it against the model. Restarting
// replaces `app` and resets the headless platform, while the file path, the policy, the clock and
// the capture carry on.
struct Session::Impl {
  std::string file;
  editor::Saving_policy policy;
  // The latest state the editor handed to the callback given in start(); empty before the first
  // one and after stop().
  std::optional<editor::App_state> app;
  std::vector<std::string> diag_lines;
  // Appends to `diag_lines`, and is declared after it so that it is destroyed first and never
  // writes into a vector that is gone.
  std::optional<Diag_capture> capture;

  pl_window *window() const { return headless::window(); }
  // Empty while the editor has handed over no state or its state has no tree; callers that
  // dereference the result rely on an open window.
  std::optional<ui::Root> root() const {
    if (!app) return std::nullopt;
    auto tree = app->tree();
    if (!tree) return std::nullopt;
    return tree->root();
  }

  // The editor's clock for grouping typing into undo steps: it moves only when a Pause says so.
  editor::history::Time now{};

  void start() {
    editor::Startup startup = editor::start_up(os::App::application_support_directory(), nullptr, {}, policy);
    // The clock has to be in place before the startup is moved into the run; from then on the
    // editing state reads `now` through this object, which therefore has to outlive the run.
    startup.editing->clock = [this] { return now; };
    editor::run_returning(std::move(startup), [this](const editor::App_state &state) { app = state; });
    // The first frame; the model answers it with a call of refreshed(), both in the constructor
    // and after a restart.
    if (window()) headless::frame(window());
  }

  // The state is let go before the platform below it is reset. A Restart clears the model's
  // clipboard to match.
  void stop() {
    app.reset();
    headless::reset();
  }

  // Performs the action on the editor and on the model.
  std::optional<Failure> apply(const Action &a, Reference &m, Outcome &out);
  // Prints both sides' selections (PENLARK_MODEL_TRACE).
  void trace(const Action &a, const Reference &m) const;
  // The named checks below, in order; the first disagreement is the failure.
  std::optional<Failure> check(const Reference &m, const Outcome &out) const;
  std::optional<Failure> check_diag_lines(const std::vector<std::string> &expected) const;
  std::optional<Failure> check_window_state(const Reference &m) const;
  static std::optional<Failure> check_document(const ui::Root &root, const Reference &m);
  static std::optional<Failure> check_selections(const ui::Root &root, const Reference &m);
  static std::optional<Failure> check_gesture(const ui::Root &root, const Reference &m);
  static std::optional<Failure> check_paint(const headless::Frame &painted, const Reference &m);
  std::optional<Failure> check_text_input(const Reference &m) const;
  std::optional<Failure> check_file(const Reference &m) const;
  static std::optional<Failure> check_clipboard(const Reference &m);
};

// The data directory must hold no "v1.data" yet: the model starts from the default document and
// with no file. The environment variable and the capture are set before start(), so that start-up
// already runs with both. Lines written during start-up are dropped when the first step clears the
// list.
Session::Session(const std::string &data_dir, const editor::Saving_policy &policy) : impl_(std::make_unique<Impl>()) {
  impl_->file = data_dir + "/v1.data";
  impl_->policy = policy;
  setenv("XDG_DATA_HOME", data_dir.c_str(), 1);
  impl_->capture.emplace([this](std::string_view line) { impl_->diag_lines.emplace_back(line); });
  headless::reset();
  impl_->start();
  model_.store = Persist::default_document();
  model_.show(model_.store);
  model_.window_open = true;
  model_.refreshed();
}

// The capture outlasts the editor, so lines written while stopping still go to it.
Session::~Session() {
  impl_->stop();
  impl_->capture.reset();
}

// Taken from the model alone, so the generator's choices do not depend on what the editor shows.
// `dragging` covers all three gestures the model knows: a selection being dragged out, a press
// inside a selection, and the platform's drag of text.
Situation Session::situation() const {
  Situation s;
  s.window_open = model_.window_open;
  s.dragging = model_.drag || model_.text_press || model_.dragged;
  s.text_bytes = model_.contents.size();
  s.contents = model_.contents;
  s.window_size = model_.window_size;
  return s;
}

namespace {

std::vector<ui::Selection> field_selections(const ui::Root &root) {
  std::vector<ui::Selection> out;
  for (const auto &[id, s] : ui::text_field_val_exn(root.view).selections) out.push_back(s);
  return out;
}

// Null when no selection is being dragged out, including when another kind of mouse action is in
// progress.
const ui::mouse_action::Text_selection *dragging(const ui::Root &root) {
  return std::get_if<ui::mouse_action::Text_selection>(&root.ctx.mouse_action);
}

// The paragraphs are the children of the stack inside the field's scroll view, read here from the
// views themselves rather than from a converted document.
std::vector<std::string> shown_paragraphs(const ui::Root &root) {
  const auto &scroll = ui::scroll_val_exn(ui::text_field_val_exn(root.view).child);
  std::vector<std::string> out;
  for (const auto &c : ui::stack_val_exn(scroll.child).children) out.push_back(ui::text_val_exn(c.view).text.str());
  return out;
}

Pos pos_of(const ui::Position &p) { return Pos{p.index, p.affinity == Affinity::Downstream}; }

// Any other kind of inset gives a place far off the page, so it shows up as a difference from the
// model instead of passing for a real place.
double inset_of(const ui::Selection &s) {
  if (const auto *l = std::get_if<ui::inset::From_left>(&s.inset)) return l->x;
  return -1e9;  // the editor makes only From_left insets
}

// Index 5 reads "5v" when its affinity is downstream and "5^" when it is upstream.
std::string pos_text(const Pos &p) { return std::to_string(p.index) + (p.downstream ? "v" : "^"); }

// The form is anchor, extent, sticky place: "3v..7^@12.5".
std::string sel_text(const Sel &s) {
  char inset[32];
  std::snprintf(inset, sizeof inset, "%g", s.inset);
  return pos_text(s.anchor) + ".." + pos_text(s.extent) + "@" + inset;
}

// The laid-out page against the model's: size, scroll offset, every paragraph's place and size
// and every visual line of it.
std::optional<Failure> compare_page(const ui::Root &root, const Reference &m) {
  auto text = [](double x) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", x);
    return std::string(buf);
  };
  // Sizes, places and offsets are compared exactly here and below, without a tolerance, so the
  // model has to reach the very same doubles. The size comes first because the line breaks and
  // places depend on it.
  if (root.ctx.size != m.laid_out)
    return Failure{"laid-out size", "the tree is laid out at " + text(root.ctx.size.width) + " x " +
                                        text(root.ctx.size.height) + ", the model's at " + text(m.laid_out.width) +
                                        " x " + text(m.laid_out.height)};
  const Layout &l = m.layout();
  const auto &scroll = ui::scroll_val_exn(ui::text_field_val_exn(root.view).child);
  if (scroll.offset != m.offset)
    return Failure{"scroll offset", "window " + text(scroll.offset) + ", model " + text(m.offset)};
  const ui::View &stack = scroll.child;
  // The offset is held in the scroll view and also applied as the stack's origin: scrolled down by
  // 40 points, the page lies at y -40. Both have to agree with the model.
  if (ui::common(stack).origin != Point{0, -m.offset})
    return Failure{"scroll offset", "the page is placed at y " + text(ui::common(stack).origin.y)};
  const auto &children = ui::stack_val_exn(stack).children;
  // check_document has already compared the paragraphs one by one; the double bound only keeps the
  // indexing within both lists.
  for (std::size_t i = 0; i < children.size() && i < l.boxes.size(); ++i) {
    const ui::Stack_child child = children[i];
    const ui::Common &c = ui::common(child.view);
    const Paragraph_box &box = l.boxes[i];
    const std::string which = "paragraph " + std::to_string(i + 1) + " of " + std::to_string(children.size());
    if (c.origin != Point{margin, l.tops[i]} || c.size != Size{l.widths[i], box.height})
      return Failure{"paragraph box", which + ": window (" + text(c.origin.x) + ", " + text(c.origin.y) + ") " +
                                          text(c.size.width) + " x " + text(c.size.height) + ", model (" +
                                          text(margin) + ", " + text(l.tops[i]) + ") " + text(l.widths[i]) + " x " +
                                          text(box.height)};
    const auto &data = ui::text_val_exn(child.view).layout_data;
    if (!data) return Failure{"paragraph lines", which + " has no typeset text"};
    const auto lines = data->lines();
    // The counts are compared first, and the loop stops as soon as `same` is false, so
    // `box.lines[k]` is read only while both sides have a line k.
    bool same = lines.size() == box.lines.size();
    for (std::size_t k = 0; same && k < lines.size(); ++k) {
      const auto range = lines[k].character_range();
      same = range.first == box.lines[k].start && range.second == box.lines[k].end &&
             lines[k].layout_frame() == Rect{0, box.lines[k].top, box.lines[k].width, line_box_height};
    }
    if (!same) {
      std::string got, want;
      for (const auto &line : lines)
        got +=
            " " + std::to_string(line.character_range().first) + ".." + std::to_string(line.character_range().second);
      for (const auto &line : box.lines) want += " " + std::to_string(line.start) + ".." + std::to_string(line.end);
      return Failure{"paragraph lines", which + " at width " + text(std::max(0.0, m.laid_out.width - 2 * margin)) +
                                            ":\n  window" + got + "\n  model " + want};
    }
  }
  return std::nullopt;
}

// Brings a drawing operation into the model's form. An outline whose width is not 1 becomes a
// fill, so it cannot match an outline the model expects. A text's place is its origin plus its
// frame's offset: an origin of (10, 20) with a frame at (2, 3) gives (12, 23). A text's color is
// not carried over.
Paint_op paint_op_of(const headless::Draw_op &op) {
  if (const auto *r = std::get_if<headless::Rect_op>(&op))
    return {Paint_op::Kind::Fill, Rect{r->origin.x, r->origin.y, r->size.width, r->size.height}, r->color, ""};
  if (const auto *o = std::get_if<headless::Outline_op>(&op))
    return {o->line_width == 1.0 ? Paint_op::Kind::Outline : Paint_op::Kind::Fill,
            Rect{o->origin.x, o->origin.y, o->size.width, o->size.height}, o->color, ""};
  const auto &t = std::get<headless::Text_op>(op);
  return {Paint_op::Kind::Text, Rect{t.origin.x + t.frame.x, t.origin.y + t.frame.y, t.frame.width, t.frame.height},
          Color{}, t.text};
}

std::string op_text(const Paint_op &op) {
  char buf[200];
  const char *kind = op.kind == Paint_op::Kind::Fill ? "fill" : op.kind == Paint_op::Kind::Outline ? "outline" : "text";
  std::snprintf(buf, sizeof buf, "%s (%g, %g) %g x %g rgba(%g %g %g %g)", kind, op.rect.x, op.rect.y, op.rect.width,
                op.rect.height, op.color.red, op.color.green, op.color.blue, op.color.alpha);
  std::string out = buf;
  if (op.kind == Paint_op::Kind::Text) out += " " + op.text.substr(0, 40);
  return out;
}

// The drawing must be the full pass's, except that what lies wholly outside the layer may be
// left out.
std::optional<Failure> compare_paint(const std::vector<headless::Draw_op> &drawn, const std::vector<Paint_op> &want,
                                     Size layer) {
  // A margin of one point counts as inside: on a layer 600 wide, an operation starting at x 600.5
  // must still be drawn, while one starting at x 601 may be missing.
  auto outside = [&](const Rect &r) {
    return !(r.x - 1 < layer.width && r.x + r.width + 1 > 0 && r.y - 1 < layer.height && r.y + r.height + 1 > 0);
  };
  std::size_t j = 0;
  // Walks both lists in order, and `j` moves on only at a match. An expected operation that does
  // not match the next drawn one may be passed over only if it lies outside the layer, so a
  // missing, changed or misplaced operation inside it stops the walk here.
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (j < drawn.size() && paint_op_of(drawn[j]) == want[i]) {
      ++j;
      continue;
    }
    if (outside(want[i].rect)) continue;
    return Failure{"painting differs",
                   "drawing op " + std::to_string(j + 1) + " of " + std::to_string(drawn.size()) + ":\n  window " +
                       (j < drawn.size() ? op_text(paint_op_of(drawn[j])) : "none") + "\n  model  " + op_text(want[i])};
  }
  // Whatever was drawn beyond the expected operations is a difference too, wherever it lies.
  if (j != drawn.size())
    return Failure{"painting differs", "drawing op " + std::to_string(j + 1) + " of " + std::to_string(drawn.size()) +
                                           " is not the model's: " + op_text(paint_op_of(drawn[j]))};
  return std::nullopt;
}

// Gives a bad index a headline of its own. In the two-byte text "é", index 1 is inside a
// character, index 2 is the valid end, and 3 is outside the text.
std::optional<Failure> bad_index(const Reference &m, Index i, const std::string &what) {
  if (on_character_boundary(m.contents, i)) return std::nullopt;
  const bool outside = i < 0 || i > m.last();
  return Failure{outside ? "index outside the text" : "index inside a character",
                 what + " is " + std::to_string(i) + " in a text of " + std::to_string(m.last()) + " bytes"};
}

}  // namespace

// Performs one action on both sides and then checks them. A failure found while applying ends the
// step without the checks, since the two sides may have parted halfway. An exception from the
// editor, the model or a check is turned into a failure too, so the run can still report it. The
// diagnostic lines are cleared first, so that those compared later belong to this action.
std::optional<Failure> Session::step(const Action &a) {
  Impl &s = *impl_;
  s.diag_lines.clear();
  Outcome out;
  try {
    if (auto f = s.apply(a, model_, out)) return f;
  } catch (const std::exception &e) {
    return Failure{"raised", to_string(a) + " raised " + e.what()};
  }
  // Printed before the checks, so the state that makes a check fail is shown as well.
  if (std::getenv("PENLARK_MODEL_TRACE") != nullptr) s.trace(a, model_);
  try {
    return s.check(model_, out);
  } catch (const std::exception &e) {
    return Failure{"raised", std::string("checking after ") + to_string(a) + " raised " + e.what()};
  }
}

// ---- Applying an action to the editor and the model ------------------------------------------

std::optional<Failure> Session::Impl::apply(const Action &a, Reference &m, Outcome &out) {
  // The state before the action: Close changes the model's flag further down, and Reopen is judged
  // against this value. With the window closed `win` is null and actions that need a window do
  // nothing on either side; offering clipboard text, pausing, reopening and restarting still take
  // effect.
  const bool open = m.window_open;
  pl_window *win = open ? window() : nullptr;
  if (open && win == nullptr) return Failure{"window state", "the model has a window open, the shell none"};
  // Kept to tell, after the switch, whether the action edited the text under a drag in progress.
  const std::string contents_before = m.contents;
  switch (a.kind) {
    case Kind::Type: {
      if (!win) break;
      headless::type_text(win, a.text);
      // One key per code point, as the shell sends them.
      for (std::size_t i = 0; i < a.text.size();) {
        const auto b = static_cast<unsigned char>(a.text[i]);
        // The length comes from the lead byte: "aé" is the bytes 61, C3 and A9, giving a step of 1
        // and then one of 2. A stray continuation byte counts as one, and the next line keeps a
        // cut-off sequence within the text.
        std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        len = std::min(len, a.text.size() - i);
        // Each code point is a key press of its own, which matters to the undo history: edits are
        // grouped by key press, kind and time.
        m.key_pressed();
        m.replace_selections(std::string_view(a.text).substr(i, len));
        i += len;
      }
      break;
    }
    case Kind::Commit:
      if (!win) break;
      // Committed text arrives without a key, so the model's key_pressed is not called here.
      headless::insert_text(win, a.text);
      m.replace_selections(a.text);
      break;
    case Kind::Commit_range:
      if (!win) break;
      headless::insert_text(win, a.text, std::pair{a.start, a.stop});
      // At the seam a start of -1 stands for "no range".
      if (a.start == -1)
        m.replace_selections(a.text);
      else
        m.replace_range(a.text, a.start, a.stop);
      break;
    case Kind::Key: {
      if (!win) break;
      const std::string &sel = a.text;
      const bool selecting = contains(sel, "AndModifySelection");
      auto [code, mods] = key_of(sel);
      // The selector decides what the editor does; the code and modifiers only make the key event
      // plausible.
      headless::press(win, code, sel, mods);
      m.key_pressed();
      if (auto it = diag_of_selector().find(sel); it != diag_of_selector().end()) out.expected_diag = it->second;
      auto starts = [&](std::string_view p) { return sel.rfind(p, 0) == 0; };
      // The step of a move or deletion selector, by its stem.
      auto step_of = [&](std::string_view stem) -> std::optional<Step> {
        auto is = [&](std::initializer_list<std::string_view> names) {
          for (auto n : names)
            if (stem == n) return true;
          return false;
        };
        if (is({"Left", "Backward"})) return Step::Left;
        if (is({"Right", "Forward"})) return Step::Right;
        if (is({"WordLeft", "WordBackward"})) return Step::Word_left;
        if (is({"WordRight", "WordForward"})) return Step::Word_right;
        if (is({"ToLeftEndOfLine", "ToBeginningOfLine"})) return Step::Line_start;
        if (is({"ToRightEndOfLine", "ToEndOfLine"})) return Step::Line_end;
        if (is({"ToBeginningOfParagraph"})) return Step::Paragraph_start;
        if (is({"ToEndOfParagraph"})) return Step::Paragraph_end;
        if (is({"Up"})) return Step::Page_up;  // "pageUp"
        if (is({"Down"})) return Step::Page_down;
        return std::nullopt;
      };
      // The selector less its prefix, its selecting suffix and its colon.
      auto stem = [&](std::string_view prefix) {
        // With the prefix "move", "moveWordLeftAndModifySelection:" is cut to "WordLeft", which
        // step_of turns into Word_left. Without the suffix the cut is made at the colon.
        std::string_view rest = std::string_view(sel).substr(prefix.size());
        rest = rest.substr(0, rest.find(selecting ? "AndModifySelection" : ":"));
        return rest;
      };
      // The special selectors must be taken before the general "move" branch. There "moveUp:"
      // would leave the stem "Up", which step_of reads as a page, and the moves to the document's
      // ends would have no step at all. A selector that no branch takes, such as "frobnicate:",
      // leaves the model as it is.
      if (starts("moveUp") || starts("moveDown")) {
        m.move_vertical(selecting, starts("moveUp") ? -1 : +1);
      } else if (starts("insertNewline") || starts("insertParagraphSeparator") || starts("insertLineBreak")) {
        m.insert_newline();
      } else if (starts("moveToBeginningOfDocument") || starts("moveToEndOfDocument")) {
        m.move_to(selecting, contains(sel, "End"));
      } else if (sel == "selectAll:") {
        m.select_all();
      } else if (starts("insertTab")) {
        m.replace_selections("\t");
      } else if (sel == "cancelOperation:") {
        m.cancel();
      } else if (starts("delete") && !starts("deleteBackwardByDecomposing")) {
        const std::string_view s = stem("delete");
        // A deletion whose stem names no known step goes to the model as Stay. The selectors
        // starting with "deleteBackwardByDecomposing" are kept out of this branch, so the model
        // expects no change from them.
        m.delete_(s == "Backward" ? Step::Left : s == "Forward" ? Step::Right : step_of(s).value_or(Step::Stay));
      } else if (starts("move") || starts("page")) {
        // "pageUpAndModifySelection:" gives the stem "Up" and so Page_up. An unknown stem becomes
        // Stay, which moves no caret but still renews its sticky place.
        const Step st = step_of(stem(starts("move") ? "move" : "page")).value_or(Step::Stay);
        if (selecting)
          m.move_selecting(st);
        else
          m.move(st);
      }
      break;
    }
    case Kind::Undo:
    case Kind::Redo:
    case Kind::Cut:
    case Kind::Copy:
    case Kind::Paste: {
      if (!win) break;
      // The keys as a US layout types them (evdev codes of Z, Y, X, C and V).
      const bool ctrl_y = a.kind == Kind::Redo && a.text == "ctrl+y";
      const std::uint16_t code = a.kind == Kind::Undo   ? 44
                                 : a.kind == Kind::Redo ? (ctrl_y ? 21 : 44)
                                 : a.kind == Kind::Cut  ? 45
                                 : a.kind == Kind::Copy ? 46
                                                        : 47;
      const char *chars = a.kind == Kind::Undo   ? "z"
                          : a.kind == Kind::Redo ? (ctrl_y ? "y" : "Z")
                          : a.kind == Kind::Cut  ? "x"
                          : a.kind == Kind::Copy ? "c"
                                                 : "v";
      const std::uint32_t mods = PL_MOD_CONTROL | (a.kind == Kind::Redo && !ctrl_y ? PL_MOD_SHIFT : 0);
      // A true result means that the key was not consumed as a shortcut. The model has not been
      // touched at this point, so the failure is reported before the two sides are compared.
      if (headless::key_down(win, code, chars, mods))
        return Failure{"key kept", to_string(a) + " went on to text input instead of being performed"};
      // Every shortcut counts as a key press, Copy included, so a later edit does not share its
      // number with edits made before it.
      m.key_pressed();
      if (a.kind == Kind::Undo) m.undo();
      if (a.kind == Kind::Redo) m.redo();
      if (a.kind == Kind::Cut) m.cut();
      if (a.kind == Kind::Copy) m.copy();
      if (a.kind == Kind::Paste) m.paste();
      break;
    }
    case Kind::Add_next:
    case Kind::Add_all:
    case Kind::Add_carets: {
      if (!win) break;
      // Ctrl+D, Ctrl+Shift+L, Shift+Alt+Up and Shift+Alt+Down (evdev codes of D, L, Up, Down).
      const bool all = a.kind == Kind::Add_all;
      // Any text other than "up" means down.
      const bool up = a.text == "up";
      const std::uint16_t code = a.kind == Kind::Add_next ? 32 : all ? 38 : up ? 103 : 108;
      const char *chars = a.kind == Kind::Add_next ? "d" : all ? "L" : "";
      const std::uint32_t mods =
          a.kind == Kind::Add_carets ? PL_MOD_SHIFT | PL_MOD_OPTION : PL_MOD_CONTROL | (all ? PL_MOD_SHIFT : 0);
      if (headless::key_down(win, code, chars, mods))
        return Failure{"key kept", to_string(a) + " went on to text input instead of being performed"};
      m.key_pressed();
      if (a.kind == Kind::Add_next) m.next_occurrence();
      if (all) m.all_occurrences();
      if (a.kind == Kind::Add_carets) m.add_carets(up ? -1 : +1);
      break;
    }
    case Kind::Offer:
      // Needs no window: the text is put there as another program would do it. The model keeps the
      // bytes as they are, and they are made fit for the document only when pasted.
      headless::set_clipboard_text(PL_CLIPBOARD, a.text);
      m.clipboard = a.text;
      break;
    case Kind::Pause:
      // The only place where time passes for either side. Both clocks move by the same amount, so
      // whether typing joins the open undo step does not depend on how fast the test runs.
      now += std::chrono::milliseconds(a.ms);
      m.pause(a.ms);
      break;
    case Kind::Down:
      if (!win) break;
      // Both sides get the same click count and modifiers; a double or triple click starts a drag
      // by words or paragraphs.
      headless::mouse_at(win, headless::Mouse::Down, a.point, a.clicks,
                         (a.shift ? PL_MOD_SHIFT : 0) | (a.ctrl ? PL_MOD_CONTROL : 0));
      m.press(a.point, a.clicks, a.shift, a.ctrl);
      break;
    case Kind::Drag:
      if (!win) break;
      headless::mouse_at(win, headless::Mouse::Drag, a.point);
      m.drag_to(a.point);
      break;
    case Kind::Up:
      if (!win) break;
      headless::mouse_at(win, headless::Mouse::Up, a.point);
      m.release(a.point);
      break;
    case Kind::Scroll:
      if (!win) break;
      // A precise delta counts in points, any other in wheel lines: a `dy` of -2 that is not
      // precise moves the model's page down by 2 * wheel_line points.
      headless::scroll_at(win, a.point, 0, a.dy, a.precise);
      // The platform's delta is upward; the offset counts downward.
      m.scroll(a.point, -a.dy * (a.precise ? 1.0 : wheel_line));
      break;
    case Kind::Resize:
      if (!win) break;
      // The model's page keeps its earlier layout until a frame is drawn; until then the checks go
      // on comparing both sides at the old `laid_out` size.
      headless::set_content_size(win, a.size);
      m.window_size = a.size;
      break;
    case Kind::Close:
      if (!win) break;
      // Only the gestures end with the window. The model's file stays, and a later Restart opens
      // on it.
      headless::close_window(win);
      m.window_open = false;
      m.drag.reset();
      m.text_press.reset();
      m.dragged.reset();
      m.drag_over_window = false;
      m.drop_hover.reset();
      break;
    case Kind::Reopen:
      // With the window open nothing happens; once it has closed the application is ending,
      // and no window opens again.
      headless::reopen();
      if (!headless::windows().empty() != open) return Failure{"reopen", "reopen opened a window"};
      break;
    case Kind::Restart_with: {
      // Writes a file by hand: the current text with selections that need not fit it. The model
      // records them as given, and show() forces them into the text as it opens the window, which
      // is what the editor's own loading is held against.
      Persist::Document d{m.contents, a.stored};
      write_bytes(file, Persist::to_string(d));
      m.file = d;
    }
      [[fallthrough]];
    case Kind::Restart:
      // The editor is started anew in the same process and on the same directory. The model goes
      // on from what its file holds, not from its text, so anything that never reached the file is
      // expected to be gone; without a file both sides open on the default document.
      stop();
      start();
      m.clipboard.reset();     // the clipboard was this run's
      out.check_diag = false;  // start-up writes its own lines
      m.store = m.file ? *m.file : Persist::default_document();
      m.show(m.store);
      m.window_open = true;
      m.refreshed();  // start-up draws once
      break;
  }
  // How a drag in progress should follow an edit of the text is not settled; it must stay a
  // place in the text, and from there the model goes on with what the editor made of it.
  if (m.drag && m.contents != contents_before && m.window_open) {
    const auto shown = root();
    // Without a drag in the window there is nothing to adopt: the model keeps its own, and
    // check_gesture reports the difference.
    if (const auto *d = dragging(*shown)) {
      if (auto f = bad_index(m, d->selection.anchor.index, "after an edit, the dragged selection's anchor")) return f;
      if (auto f = bad_index(m, d->selection.extent.index, "after an edit, the dragged selection's extent")) return f;
      // Taken over only after both ends proved to be places in the text. The unit where a word or
      // paragraph drag began is taken over as well, since the rest of the drag is measured from
      // it.
      m.drag = Sel{pos_of(d->selection.anchor), pos_of(d->selection.extent), inset_of(d->selection)};
      m.first_start = d->first_start;
      m.first_end = d->first_end;
    }
  }
  // The editor ends every action of the user here: a caret moved since the last edit closes its
  // step of the history.
  if (m.window_open) m.action_ended();
  // The editor's frame and the model's refreshed() belong together: each lays the page out at the
  // window's present size, and doing one without the other would leave the two at different sizes.
  if (a.draw && m.window_open && window()) {
    out.painted = headless::frame(window());
    m.refreshed();
  }
  // Done even without a frame, because an edit can shorten the page and the offset is compared
  // after every action while the window is open.
  m.settle();
  return std::nullopt;
}

// Two lines per action, the model's selections and then the window's, each with the dragged
// selection last; the window's list stays empty while it is closed.
void Session::Impl::trace(const Action &a, const Reference &m) const {
  std::string model_sels, shown_sels;
  for (const auto &[id, x] : m.selections) model_sels += " " + sel_text(x);
  if (m.drag) model_sels += " drag " + sel_text(*m.drag);
  if (m.window_open && root()) {
    const auto shown = root();
    for (const auto &x : field_selections(*shown))
      shown_sels += " " + sel_text(Sel{pos_of(x.anchor), pos_of(x.extent), inset_of(x)});
    if (const auto *d = dragging(*shown))
      shown_sels +=
          " drag " + sel_text(Sel{pos_of(d->selection.anchor), pos_of(d->selection.extent), inset_of(d->selection)});
  }
  std::fprintf(stderr, "%s\n  model [%s ] offset %g\n  shown [%s ]\n", to_string(a).c_str(), model_sels.c_str(),
               m.offset, shown_sels.c_str());
}

// ---- Checks ----------------------------------------------------------------------------------

std::optional<Failure> Session::Impl::check(const Reference &m, const Outcome &out) const {
  // Skipped after a restart, whose start-up lines no action's list foresees.
  if (out.check_diag) {
    if (auto f = check_diag_lines(out.expected_diag)) return f;
  }
  if (auto f = check_window_state(m)) return f;
  if (m.window_open) {
    const auto shown = root();
    if (!shown) return Failure{"window state", "no tree for the open window"};
    // The text is compared before the selections and the page, because equal indices mean the same
    // place only in equal texts. The painting is built from the layout and the selections, so it
    // follows once those agree.
    if (auto f = check_document(*shown, m)) return f;
    if (auto f = check_selections(*shown, m)) return f;
    if (auto f = check_gesture(*shown, m)) return f;
    if (auto f = compare_page(*shown, m)) return f;
    if (out.painted) {
      if (auto f = check_paint(*out.painted, m)) return f;
    }
    if (auto f = check_text_input(m)) return f;
  }
  // The clipboard and the file are checked with the window closed too, as both outlast it.
  if (auto f = check_clipboard(m)) return f;
  return check_file(m);
}

// The clipboard holds what the model put there (or another program did).
std::optional<Failure> Session::Impl::check_clipboard(const Reference &m) {
  const auto held = headless::clipboard_text(PL_CLIPBOARD);
  // An empty clipboard and one holding an empty text are different states here.
  if (held == m.clipboard) return std::nullopt;
  auto text = [](const std::optional<std::string> &t) {
    if (!t) return std::string("nothing");
    Action a;
    a.kind = Kind::Commit;
    a.text = *t;
    return to_string(a).substr(7);
  };
  return Failure{"clipboard", "the clipboard holds " + text(held) + ", the model's " + text(m.clipboard)};
}

std::optional<Failure> Session::Impl::check_diag_lines(const std::vector<std::string> &expected) const {
  if (diag_lines == expected) return std::nullopt;
  std::string got;
  // Lists only what was written, so an empty list in the report means that expected lines did not
  // come.
  for (const auto &l : diag_lines) got += "\n  " + l;
  return Failure{"diagnostic lines", "unexpected lines:" + got};
}

std::optional<Failure> Session::Impl::check_window_state(const Reference &m) const {
  // The editor's own state and the shell's list of windows are both consulted, so a window that
  // only one of them has closed is noticed.
  if (app->window_open() != m.window_open || headless::windows().size() != (m.window_open ? 1u : 0u))
    return Failure{"window state", std::string("the model has the window ") + (m.window_open ? "open" : "closed")};
  // Closing the window ends the application.
  if (headless::quit_requested() == m.window_open)
    return Failure{"window state", m.window_open ? "the application quit with its window open"
                                                 : "the application kept running without its window"};
  return std::nullopt;
}

// Every selection end is a place in the text, and the window holds the model's paragraphs.
std::optional<Failure> Session::Impl::check_document(const ui::Root &root, const Reference &m) {
  // The indices are checked before the document is converted and compared, so one that is out of
  // place gets its own headline.
  for (const auto &sel : field_selections(root)) {
    if (auto f = bad_index(m, sel.anchor.index, "a selection's anchor")) return f;
    if (auto f = bad_index(m, sel.extent.index, "a selection's extent")) return f;
  }
  if (shown_paragraphs(root) != m.paragraphs()) {
    const auto shown = editor::root_to_document(root);
    return Failure{"document differs", "the window's paragraphs differ from the model's\n" +
                                           compare("window", shown, "model", m.document())};
  }
  // The first comparison went by the views on the page; this one goes by the document the editor
  // would store, which holds the selections too, so a wrong number of them is caught here.
  const auto shown = editor::root_to_document(root);
  if (shown != m.document()) return Failure{"document differs", compare("window", shown, "model", m.document())};
  return std::nullopt;
}

// Every end with its affinity, and every sticky place.
std::optional<Failure> Session::Impl::check_selections(const ui::Root &root, const Reference &m) {
  const auto got = field_selections(root);
  std::vector<Sel> want;
  // The model's map runs by ascending identifier, so the oldest selection comes first. Selections
  // are matched by their place in this order; the identifiers themselves are not compared.
  for (const auto &[id, x] : m.selections) want.push_back(x);
  for (std::size_t k = 0; k < got.size() && k < want.size(); ++k) {
    const Sel g{pos_of(got[k].anchor), pos_of(got[k].extent), inset_of(got[k])};
    // Goes beyond the stored form, which has indices only: carets at "5v" and "5^" are stored
    // alike but may be drawn on different lines.
    if (!(g == want[k]))
      return Failure{"selection differs",
                     "selection " + std::to_string(k + 1) + ": window " + sel_text(g) + ", model " + sel_text(want[k])};
  }
  return std::nullopt;
}

// The drag in progress, if any, is the model's.
std::optional<Failure> Session::Impl::check_gesture(const ui::Root &root, const Reference &m) {
  const auto *d = dragging(root);
  if (d) {
    if (auto f = bad_index(m, d->selection.anchor.index, "the dragged selection's anchor")) return f;
    if (auto f = bad_index(m, d->selection.extent.index, "the dragged selection's extent")) return f;
  }
  // Once this has passed, a drag in the window implies one in the model, so `m.drag` can be
  // dereferenced below.
  if ((d != nullptr) != m.drag.has_value())
    return Failure{"gesture state", m.drag ? "the model has a drag, the window none" : "the model has no drag"};
  if (d) {
    const Sel g{pos_of(d->selection.anchor), pos_of(d->selection.extent), inset_of(d->selection)};
    if (!(g == *m.drag))
      return Failure{"dragged selection differs", "window " + sel_text(g) + ", model " + sel_text(*m.drag)};
  }
  // A press inside a selection (a drag of its text, once it moved), and a drag over the page.
  auto place = [](const std::optional<Pos> &p) { return p ? pos_text(*p) : std::string("none"); };
  // The window's mouse action is a single variant, so at most one of a dragged selection, a press
  // in a selection and a drop hover can be present; the model holds them in separate optionals,
  // and each is checked.
  const auto *press = std::get_if<ui::mouse_action::Text_drag>(&root.ctx.mouse_action);
  if ((press != nullptr) != m.text_press.has_value())
    return Failure{"gesture state", m.text_press ? "the model has a press in a selection, the window none"
                                                 : "the window has a press in a selection, the model none"};
  if (press) {
    const Reference::Text_press &t = *m.text_press;
    // Compared without an optional of the window's drop place, which the compiler takes for
    // uninitialised.
    const bool same_drop = press->drop ? t.drop && pos_of(*press->drop) == *t.drop : !t.drop;
    const std::string drop = press->drop ? pos_text(pos_of(*press->drop)) : std::string("none");
    if (press->lo != t.lo || press->hi != t.hi || !(pos_of(press->press) == t.press) || press->started != t.started ||
        !same_drop)
      return Failure{"press in a selection differs",
                     "window " + std::to_string(press->lo) + ".." + std::to_string(press->hi) + " at " +
                         pos_text(pos_of(press->press)) + (press->started ? " dragged" : "") + " drop " + drop +
                         ", model " + std::to_string(t.lo) + ".." + std::to_string(t.hi) + " at " + pos_text(t.press) +
                         (t.started ? " dragged" : "") + " drop " + place(t.drop)};
  }
  const auto *hover = std::get_if<ui::mouse_action::Drop_hover>(&root.ctx.mouse_action);
  // Two absent places are equal, so this also demands that neither side shows a drop place the
  // other lacks.
  const std::optional<Pos> hovered = hover ? std::optional<Pos>(pos_of(hover->at)) : std::nullopt;
  if (!(hovered == m.drop_hover))
    return Failure{"drop place differs", "window " + place(hovered) + ", model " + place(m.drop_hover)};
  return std::nullopt;
}

// The frame drawn after the action shows what the model lays out.
std::optional<Failure> Session::Impl::check_paint(const headless::Frame &painted, const Reference &m) {
  // The order counts, since compare_paint matches operations in sequence: the dragged selection
  // first, then the others by ascending identifier.
  std::vector<std::pair<Pos, Pos>> shown;
  if (m.drag) shown.push_back({m.drag->anchor, m.drag->extent});
  for (const auto &[id, x] : m.selections) shown.push_back({x.anchor, x.extent});
  // Where a drag would drop its text shows as a caret, after the selections.
  const std::optional<Pos> drop = m.text_press ? m.text_press->drop : m.drop_hover;
  return compare_paint(painted.all_ops(), expected_paint(m.layout(), m.offset, shown, m.laid_out, drop), m.laid_out);
}

// The document keeps the text input, which reads the first selection's range.
std::optional<Failure> Session::Impl::check_text_input(const Reference &m) const {
  if (!headless::text_input_active(window()))
    return Failure{"keyboard focus", "the document does not have the text input"};
  std::optional<std::pair<std::int64_t, std::int64_t>> expected_range;
  // With no selections, as during a plain drag, the input system must report no range. Otherwise
  // it reports the one with the lowest identifier, in text order: an anchor at 7 and an extent at
  // 3 give 3 to 7.
  if (!m.selections.empty()) {
    const Sel &first = m.selections.begin()->second;
    expected_range = std::pair{first.lo(), first.hi()};
  }
  if (headless::selected_range(window()) != expected_range)
    return Failure{"selected range", "the input system reads another range than the first selection's"};
  return std::nullopt;
}

// "v1.data" exists exactly after an edit and, with the journal beside it, holds what the model
// saved last.
std::optional<Failure> Session::Impl::check_file(const Reference &m) const {
  // The saver writes on a thread of its own: wait for what it was handed (leaving the journal
  // as it is, for the next start to read).
  if (app) {
    app->session->startup.saver->flush();
    editor::report_failed_save(*app->session);
  }
  const bool exists = std::filesystem::exists(file);
  // The model has a file only once something was saved or a restart wrote one, so a file that
  // appears before that is as much a failure as a missing one.
  if (exists != m.file.has_value())
    return Failure{"saved file", exists ? "\"v1.data\" was written without an edit" : "no \"v1.data\" after an edit"};
  if (!exists) return std::nullopt;
  Persist::Document saved;
  {
    // Lines written while the file is read go to this capture and are dropped; the block ends it
    // before the comparison.
    Diag_capture quiet([](std::string_view) {});
    saved = Persist::get(Persist::create(file));
  }
  if (saved != *m.file) return Failure{"saved file", compare("file", saved, "model", *m.file)};
  return std::nullopt;
}

}  // namespace penlark::model

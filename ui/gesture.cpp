/*
 * Turns mouse events into new roots, with the mouse action in the root context as the state
 * carried from one event to the next. A press is routed by hit test to a button or a text field
 * and stores an action; later moves and the release are routed by which action is stored, not by
 * what lies under the pointer. Moves of a selecting drag change only that action, and the release
 * or a cancel writes the result into the field. Selections go through update_selections, button
 * events through send, and a button or field that has left the tree ends its gesture.
 */
#include "ui/gesture.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "std/error.h"
#include "std/words.h"
#include "ui/layout.h"
#include "ui/movement.h"
#include "ui/view_for_tree.h"

namespace penlark::ui::Gesture {

namespace {

Root with_mouse_action(const Root &root, Mouse_action action) {
  return For_tree::update_root_context(root, [&](Root_context ctx) {
    ctx.mouse_action = std::move(action);
    return ctx;
  });
}

const Mouse_action &mouse_action_of(const Root &root) { return For_tree::get_root_context(root).mouse_action; }

// The button with that id, if it is still a button in the tree.
std::optional<Visited_view> button_in(const Root &root, Id id) {
  auto v = Visited::descendant(Visited::of_root(root), id);
  if (!v || !button_val(v->view)) return std::nullopt;
  return v;
}

// None also when the id now names a view of another kind. Callers check this before
// update_selections, which raises on such a field.
std::optional<Visited_view> text_field_in(const Root &root, Id id) {
  auto v = Visited::descendant(Visited::of_root(root), id);
  if (!v || !text_field_val(v->view)) return std::nullopt;
  return v;
}

// Callers store the new mouse action first, so the callback gets a root that already has it. The
// root it returns replaces this one and is laid out again.
Root send(const Root &root, const Button_record &button, Button_event event) {
  if (!button.callback) return root;
  return Layout::apply_root((*button.callback)(event, root));
}

// Only this selection, under a new selection id.
std::function<Selection_map(const Selection_map &)> only(const Selection &s) {
  return [s](const Selection_map &) { return Selection_map{{Selection::Id::create(), s}}; };
}

// The selections a drag leaves when it ends as `s`: `s` alone; with Ctrl, `s` added to the
// others (which it replaces where it overlaps them, a caret within it included), or, for a
// click on one of several, the others.
std::function<Selection_map(const Selection_map &)> made(const mouse_action::Text_selection &drag, const Selection &s) {
  if (!drag.add) return only(s);
  return [drag, s](const Selection_map &old) {
    // Only a collapsed result counts as a click. The size check leaves the field at least one
    // selection: a Ctrl click at 3 in a lone [2, 5) falls through, and the caret replaces that
    // selection.
    if (s.collapsed() && drag.pressed_on && old.size() > 1 && old.count(*drag.pressed_on)) {
      Selection_map out = old;
      out.erase(*drag.pressed_on);
      return out;
    }
    const auto [lo, hi] = to_range(s);
    Selection_map out;
    for (const auto &[sid, o] : old) {
      const auto [a, b] = to_range(o);
      // A caret goes when it touches either end of a non-empty `s`, while a span must share text
      // with it. With `s` = [5, 8), carets at 5 and 8 go and so does [2, 6), but [2, 5) stays.
      const bool overlaps = a == b ? lo <= a && a <= hi && lo < hi : a < hi && lo < b;
      // Two carets at one index do not overlap by the test above, so the equal one is dropped
      // here; otherwise each Ctrl click on the same spot would add another.
      if (!overlaps && !(a == b && lo == hi && a == lo)) out.emplace_hint(out.end(), sid, o);
    }
    out.emplace_hint(out.end(), Selection::Id::create(), s);
    return out;
  };
}

// The selection a press at `at` lands on: a caret there, or a selection whose span holds it
// (ends included); the first by id.
std::optional<Selection::Id> selection_under(const Selection_map &selections, Index at) {
  for (const auto &[sid, s] : selections) {
    const auto [lo, hi] = to_range(s);
    if (lo <= at && at <= hi) return sid;
  }
  return std::nullopt;
}

// The word (or the run between words) or the paragraph holding a position, in field indices.
std::pair<Index, Index> unit_at(const Visited_view &field, Index index, mouse_action::Unit unit) {
  // The outer max keeps the clamp's bounds in order when the field has no positions.
  const Index last = std::max<Index>(Movements::field_positions(field) - 1, 0);
  auto para = Movements::paragraph_at(field, std::clamp<Index>(index, 0, last));
  const auto len = static_cast<Index>(para.text().size());
  if (unit == mouse_action::Unit::Paragraph) return {para.first, para.first + len};
  // Segments are relative to the paragraph: in one that starts at field index 10, the word at 3 to
  // 7 comes back as 13 to 17.
  auto [start, end] = words::segment_at(para.text(), index - para.first);
  return {para.first + start, para.first + end};
}

// The selection of a drag by words or paragraphs with the pointer at `pos`: the first unit and
// everything up to the unit under the pointer, the anchor on the far side of the first unit.
Selection unit_selection(const Visited_view &field, const mouse_action::Text_selection &drag, Index pos,
                         const Inset &inset) {
  // The first unit was recorded at the press; clamping keeps it within the field, and its end no
  // earlier than its start, should the text have become shorter since.
  const Index last = std::max<Index>(Movements::field_positions(field) - 1, 0);
  const Index first_start = std::clamp<Index>(drag.first_start, 0, last);
  const Index first_end = std::clamp<Index>(drag.first_end, first_start, last);
  auto [start, end] = unit_at(field, pos, drag.unit);
  // With the first word at [6, 11), a pointer in the word [0, 5) gives anchor 11 and extent 0, and
  // one in [12, 17) gives anchor 6 and extent 17. The anchor switches sides so that the first word
  // stays covered both ways.
  if (start < first_start) return Selection{{first_end, Affinity::Upstream}, {start, Affinity::Downstream}, inset};
  return Selection{{first_start, Affinity::Downstream}, {std::max(end, first_end), Affinity::Upstream}, inset};
}

}  // namespace

// ---- Steps --------------------------------------------------------------------------------

Root handle(const Root &root_in, Point point, os::Mouse_kind kind, mouse_action::Unit unit, bool extend, bool add) {
  if (kind == os::Mouse_kind::Down) {
    // A gesture still stored is ended before anything is looked up, because ending it may commit a
    // selection or run a button's callback; the hit test must see the tree that results.
    Root root = cancel(root_in);
    const Visited_view top = Visited::of_root(root);
    auto hit = Visited::hit_test(top, point);
    if (!hit) return root;
    const Id hit_id = id(hit->view);
    // The outermost button on the path takes the press; failing that, the nearest text field.
    auto button = Visited::capture(top, hit_id, [](const Visited_view &v) -> std::optional<Visited_view> {
      if (button_val(v.view)) return v;
      return std::nullopt;
    });
    if (button) return pressed(root, button_val_exn(button->view), true);
    auto field = Visited::bubble(top, hit_id, [](const Visited_view &v) -> std::optional<Visited_view> {
      if (text_field_val(v.view)) return v;
      return std::nullopt;
    });
    if (!field) return root;
    const Id field_id = id(field->view);
    auto pos = Visited::position(*field, point - Visited::origin(*field));
    // Shift wins over Ctrl: an extending press replaces the selections instead of adding to them.
    add = add && !extend;
    // A single press inside a selection may become a drag of its text: the selections stay.
    if (pos && unit == mouse_action::Unit::Character && !extend && !add) {
      if (const auto span = selected_span_at(root, field_id, pos->index)) {
        // The map comes back unchanged; the call is made for the focus it gives the field.
        root = update_selections(root, field_id, [](const Selection_map &m) { return m; });
        return with_mouse_action(
            root,
            mouse_action::Text_drag{
                .text_field = field_id, .lo = span->first, .hi = span->second, .press = *pos, .press_point = point});
      }
    }
    const Selection_map &before = text_field_val_exn(field->view).selections;
    // Shift extends the first selection from its anchor; otherwise the press starts afresh.
    const std::optional<Position> anchor =
        extend && !before.empty() ? std::optional<Position>(before.begin()->second.anchor) : std::nullopt;
    // With Ctrl the selections stay while the new one is made.
    const std::optional<Selection::Id> under = add && pos ? selection_under(before, pos->index) : std::nullopt;
    // Without Ctrl the field holds no selection from here until the gesture ends, and the one
    // being made lives in the mouse action alone. A press that finds no text position still
    // focuses the field and clears it.
    root = update_selections(root, field_id, [add](const Selection_map &m) { return add ? m : Selection_map{}; });
    if (!pos) return root;
    mouse_action::Text_selection drag{.text_field = field_id,
                                      .selection = Selection{*pos, *pos, inset::From_left{0.0}}};
    // An extending press keeps the unit at Character even for a double or triple click, so the
    // drag runs by characters from the old anchor. In a field with no selection there is no
    // anchor, and the press is an ordinary one.
    if (anchor) {
      drag.selection.anchor = *anchor;
    } else if (unit != mouse_action::Unit::Character) {
      // `field` is from before the selections were replaced, but its text is the same, so the
      // unit's bounds hold for the new root too.
      auto [start, end] = unit_at(*field, pos->index, unit);
      drag.selection = Selection{{start, Affinity::Downstream}, {end, Affinity::Upstream}, inset::From_left{0.0}};
      drag.unit = unit;
      drag.first_start = start;
      drag.first_end = end;
    }
    drag.add = add;
    drag.pressed_on = under;
    return with_mouse_action(root, drag);
  }

  const Mouse_action &ma = mouse_action_of(root_in);
  if (const auto *press = std::get_if<mouse_action::Button_press>(&ma)) {
    // A move only updates the hover state. A release off the button goes to cancel, which sends
    // Canceled only if the stored state was still hovered, so a pointer that left earlier does not
    // cause a second one.
    return check_button_hovered(root_in, press->button, point,
                                [kind](const Root &root, const Button_record &b, bool hovered) {
                                  if (kind == os::Mouse_kind::Drag) return pressed(root, b, hovered);
                                  return hovered ? click(root, b) : cancel(root);
                                });
  }
  if (const auto *press = std::get_if<mouse_action::Text_drag>(&ma)) {
    // Moves are the tree's to judge (past the threshold it starts the platform's drag), and
    // once that drag is under way the platform reports its end.
    if (kind == os::Mouse_kind::Drag || press->started) return root_in;
    // Without this check update_selections would raise for a field that is gone.
    if (!text_field_in(root_in, press->text_field)) return cancel(root_in);
    const Selection caret{press->press, press->press, inset::From_left{press->press_point.x}};
    return with_mouse_action(update_selections(root_in, press->text_field, only(caret)), mouse_action::Empty{});
  }
  if (const auto *drag = std::get_if<mouse_action::Text_selection>(&ma)) {
    auto field = text_field_in(root_in, drag->text_field);
    if (!field) return cancel(root_in);
    const Point p = point - Visited::origin(*field);
    auto pos = Visited::position(*field, p);
    // The anchor stays where the press put it. Where the pointer has no text position, the extent
    // of the last event is kept.
    Selection s{drag->selection.anchor, pos ? *pos : drag->selection.extent, inset::From_left{p.x}};
    if (drag->unit != mouse_action::Unit::Character)
      s = pos ? unit_selection(*field, *drag, pos->index, s.inset)
              : Selection{drag->selection.anchor, drag->selection.extent, s.inset};
    // The field's own map is left alone during moves, so `made` on release starts from the
    // selections the press left and not from intermediate ones.
    if (kind == os::Mouse_kind::Drag) {
      mouse_action::Text_selection next = *drag;
      next.selection = s;
      return with_mouse_action(root_in, next);
    }
    Root root = update_selections(root_in, drag->text_field, made(*drag, s));
    return with_mouse_action(root, mouse_action::Empty{});
  }
  // With no press stored, or only a Drop_hover, moves and releases change nothing.
  return root_in;
}

Root cancel(const Root &root_in) {
  const Mouse_action ma = mouse_action_of(root_in);
  // The action is emptied before the callback below runs, so the callback sees no gesture in
  // progress.
  Root root = with_mouse_action(root_in, mouse_action::Empty{});
  if (const auto *drag = std::get_if<mouse_action::Text_selection>(&ma)) {
    // A field that left the tree takes the gesture with it.
    if (!text_field_in(root, drag->text_field)) return root;
    return update_selections(root, drag->text_field, made(*drag, drag->selection));
  }
  if (const auto *press = std::get_if<mouse_action::Button_press>(&ma); press && press->hovered) {
    auto button = button_in(root, press->button);
    if (!button) return root;
    return send(root, button_val_exn(button->view), Button_event::Canceled);
  }
  // A Text_drag left the selections as they were at its press, so emptying the action is all it
  // takes to end it.
  return root;
}

std::optional<std::pair<Id, Position>> position_at(const Root &root, Point point) {
  const Visited_view top = Visited::of_root(root);
  auto hit = Visited::hit_test(top, point);
  if (!hit) return std::nullopt;
  auto field = Visited::bubble(top, id(hit->view), [](const Visited_view &v) -> std::optional<Visited_view> {
    if (text_field_val(v.view)) return v;
    return std::nullopt;
  });
  if (!field) return std::nullopt;
  auto pos = Visited::position(*field, point - Visited::origin(*field));
  if (!pos) return std::nullopt;
  return std::pair{id(field->view), *pos};
}

std::optional<std::pair<Index, Index>> selected_span_at(const Root &root, Id field_id, Index index) {
  auto field = text_field_in(root, field_id);
  if (!field) return std::nullopt;
  for (const auto &[sid, s] : text_field_val_exn(field->view).selections) {
    const auto [lo, hi] = to_range(s);
    // The end is excluded, unlike in selection_under: a caret holds no index and so cannot be
    // dragged, and a press at 5 beside [2, 5) starts a new selection.
    if (lo <= index && index < hi) return std::pair{lo, hi};
  }
  return std::nullopt;
}

Root start_drag(const Root &root) {
  const auto *press = std::get_if<mouse_action::Text_drag>(&mouse_action_of(root));
  if (!press) return root;
  mouse_action::Text_drag next = *press;
  // From here `handle` ignores moves and the release, and the drag is followed by hover, leave and
  // end_drag.
  next.started = true;
  return with_mouse_action(root, next);
}

Root hover(const Root &root, Point point) {
  const auto at = position_at(root, point);
  if (const auto *drag = std::get_if<mouse_action::Text_drag>(&mouse_action_of(root))) {
    if (!drag->started) return root;
    mouse_action::Text_drag next = *drag;
    // Cleared first, so that moving off the field or into the dragged text removes the earlier
    // drop caret. Both edges remain valid targets: for [2, 5), 2 and 5 are accepted, 3 and 4 are
    // not.
    next.drop.reset();
    if (at && at->first == drag->text_field && !(drag->lo < at->second.index && at->second.index < drag->hi))
      next.drop = at->second;
    return with_mouse_action(root, next);
  }
  // A button press or a selecting drag in progress is not overwritten by a passing drag of text.
  if (!std::holds_alternative<mouse_action::Empty>(mouse_action_of(root)) &&
      !std::holds_alternative<mouse_action::Drop_hover>(mouse_action_of(root)))
    return root;
  if (!at) return with_mouse_action(root, mouse_action::Empty{});
  return with_mouse_action(root, mouse_action::Drop_hover{at->first, at->second});
}

Root leave(const Root &root) {
  // The action stays stored with its `started` flag, so a drag that comes back over the window
  // shows its drop caret again; end_drag is what removes it.
  if (const auto *drag = std::get_if<mouse_action::Text_drag>(&mouse_action_of(root))) {
    mouse_action::Text_drag next = *drag;
    next.drop.reset();
    return with_mouse_action(root, next);
  }
  if (std::holds_alternative<mouse_action::Drop_hover>(mouse_action_of(root)))
    return with_mouse_action(root, mouse_action::Empty{});
  return root;
}

Root end_drag(const Root &root) {
  if (!std::holds_alternative<mouse_action::Text_drag>(mouse_action_of(root))) return root;
  return with_mouse_action(root, mouse_action::Empty{});
}

Root secondary_press(const Root &root_in, Point point) {
  // The cancel may commit a dragged selection, which the test below must then take into account.
  Root root = cancel(root_in);
  const auto at = position_at(root, point);
  if (!at) return root;
  const auto [field, pos] = *at;
  if (selected_span_at(root, field, pos.index))
    return update_selections(root, field, [](const Selection_map &m) { return m; });
  return update_selections(root, field, only(Selection{pos, pos, inset::From_left{point.x}}));
}

Root pressed(const Root &root_in, const Button_record &button, bool hovered) {
  // Events go out only when the hover state changes, and any action other than a hovered button
  // press counts as not hovered. Pressing, sliding off and sliding back sends Pressed, Canceled,
  // Pressed; moves within the button send nothing.
  const Mouse_action old = mouse_action_of(root_in);
  Root root = with_mouse_action(root_in, mouse_action::Button_press{button.common.id, hovered});
  const auto *was_press = std::get_if<mouse_action::Button_press>(&old);
  const bool was = was_press && was_press->hovered;
  if (was && !hovered) return send(root, button, Button_event::Canceled);
  if (!was && hovered) return send(root, button, Button_event::Pressed);
  return root;
}

Root click(const Root &root_in, const Button_record &button) {
  Root root = with_mouse_action(root_in, mouse_action::Empty{});
  return send(root, button, Button_event::Clicked);
}

Root check_button_hovered(const Root &root, Id button_id, Point point,
                          const std::function<Root(const Root &, const Button_record &, bool)> &k) {
  // The button is looked up by id at each event, so `k` gets its current record and callback.
  // Hovering is judged by the button's rectangle and not by a hit test, so a view lying over it
  // makes no difference.
  auto button = button_in(root, button_id);
  if (!button) return cancel(root);
  const bool hovered =
      Rect::of_point_and_size(Visited::origin_from_root(*button), Visited::size(*button)).contains(point);
  return k(root, button_val_exn(button->view), hovered);
}

Root update_selections(const Root &root, Id field_id, const std::function<Selection_map(const Selection_map &)> &g) {
  return apply_root(
      [&](Visited_view v) {
        auto updated = update_descendant(v, field_id, [&](Visited_view field) {
          const auto *record = text_field_val(field.view);
          // Raised when the id names a view that is not a text field; an id found nowhere raises
          // at the value_exn below.
          if (!record) raise_value_exn_none();
          return Text_field::focus(Text_field::update(field, g(record->selections), std::nullopt, nullptr));
        });
        return value_exn(std::move(updated));
      },
      root);
}

}  // namespace penlark::ui::Gesture

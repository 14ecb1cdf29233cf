// What a view learns from its place in a tree while an operation visits it.
#pragma once

#include <optional>
#include <variant>
#include <vector>

#include "primitives/primitives.h"
#include "ui/id.h"
#include "ui/metrics.h"
#include "ui/parent_map.h"
#include "ui/selection.h"

namespace penlark::ui {

namespace mouse_action {
struct Empty {
  friend bool operator==(const Empty &, const Empty &) = default;
};
struct Button_press {
  Id button;
  bool hovered = false;
  friend bool operator==(const Button_press &, const Button_press &) = default;
};
// What a drag selects by: characters (a single click), words (a double click) or paragraphs
// (a triple click).
enum class Unit { Character, Word, Paragraph };
struct Text_selection {
  Id text_field;
  Selection selection;
  // By words or paragraphs, the selection always covers the unit the press was on, [first_start,
  // first_end), and reaches from it to the unit under the pointer.
  Unit unit = Unit::Character;
  Index first_start = 0;
  Index first_end = 0;
  // With Ctrl the field's other selections stay and this one is added to them; a click (no
  // drag) on one of them, the one `pressed_on`, takes that one away instead.
  bool add = false;
  std::optional<Selection::Id> pressed_on = {};
  friend bool operator==(const Text_selection &, const Text_selection &) = default;
};
// A press inside a selection, which may become a drag of its text [lo, hi). Until the pointer
// moves past the drag threshold (`started` false) it is a press, which its release turns into a
// caret where it was; then the platform's drag of the text is under way, and `drop` is where
// the text would land while the drag is over the field (none outside it, or within the text).
struct Text_drag {
  Id text_field;
  Index lo = 0;
  Index hi = 0;
  Position press;
  Point press_point;
  bool started = false;
  std::optional<Position> drop = {};
  friend bool operator==(const Text_drag &, const Text_drag &) = default;
};
// Another program's drag of text over a field: where the text would land.
struct Drop_hover {
  Id text_field;
  Position at;
  friend bool operator==(const Drop_hover &, const Drop_hover &) = default;
};
}  // namespace mouse_action
using Mouse_action = std::variant<mouse_action::Empty, mouse_action::Button_press, mouse_action::Text_selection,
                                  mouse_action::Text_drag, mouse_action::Drop_hover>;

// Global state of one live tree, stored beside its top view.
struct Root_context {
  Parent_map parent_map;
  Size size;
  std::optional<Id> focus;
  Mouse_action mouse_action;
  // What layout typesets paragraphs with (zoom changes it).
  Text_style text_style = Text_style::default_();
  // What the tree's view was last laid out with; none before its first pass. A pass that finds
  // it unlike `text_style` lays out every paragraph anew.
  std::optional<Text_style> laid_out_style = {};
  friend bool operator==(const Root_context &, const Root_context &) = default;
};

// Recomputed by the parent for each child; never stored.
struct Env {
  std::vector<Id> reverse_path;  // ancestors, nearest first
  Metrics prefix;
  Metrics suffix;
  Point parent_origin_from_root;
  static Env default_() { return {}; }
  friend bool operator==(const Env &, const Env &) = default;
};

struct Context {
  Id_set inflight_splices;
  std::optional<Text_selections> text_selections;
  std::optional<Id> nearest_text_field;
  Root_context root;
  Env env;

  static Context of_root(const Root_context &root);
  // The same context with `env` replaced.
  static Context for_child(const Context &c, Env env);
  // a with its env replaced by b's.
  static Context merge(const Context &a, const Context &b);
};

Sexp to_sexp(const Mouse_action &m);
Sexp to_sexp(const Root_context &r);
Sexp to_sexp(const Env &e);
Sexp to_sexp(const Context &c);

}  // namespace penlark::ui

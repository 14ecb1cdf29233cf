// The eight kinds of view and their records.
//
// A view is an immutable, shared node (`View`). Children are views, so an update rebuilds only
// the path to the change and shares every untouched sibling. Records are built only through the
// `With` builders, which recompute `metrics` every time.
//
// Views carry no context: a template is a `View`; a live (stored) tree is a `Root` (the top view
// and its `Root_context`); a view being visited is a `Visited_view` (a view and its full
// `Context`).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "os/text.h"
#include "ui/children.h"
#include "ui/common.h"
#include "ui/context.h"
#include "ui/edits_since_typeset.h"
#include "ui/metrics.h"
#include "ui/selection.h"
#include "ui/shared_text.h"
#include "ui/stack_override.h"

namespace penlark::ui {

struct Node;
using View = std::shared_ptr<const Node>;

// A live tree: its top view and its global state.
struct Root {
  View view;
  Root_context ctx;
};

// One node of a live tree with its full context, as handed to callbacks during a walk.
struct Visited_view {
  View view;
  Context ctx;
};

// What a text field hands to its edit handler: spans of text (low end first) and what replaces
// each of them.
struct Edit {
  struct Newline {
    friend bool operator==(const Newline &, const Newline &) = default;
  };
  using Content = std::variant<std::string, Newline>;
  std::vector<std::pair<Position, Position>> ranges;
  Content content;
  // When not empty, one replacement per range, in the ranges' order, instead of `content` (a
  // replacement of every match, each with its own text).
  std::vector<std::string> contents = {};
};

enum class Button_event { Pressed, Canceled, Clicked };
enum class Overlay_tag { Default };

// Applies an edit to the tree rooted at the given root and returns the new root.
using Edit_handler = std::function<Root(const Edit &, const Root &)>;
using Responsive_callback = std::function<Visited_view(const Visited_view &child, const Size_constraint &)>;
using Overlay_callback = std::function<Visited_view(const Visited_view &observer, const Visited_view &main)>;
using Button_callback = std::function<Root(Button_event, const Root &)>;

// What a paragraph's layout data was typeset from: its text, the maximum size offered and the
// text style. A paragraph far from the window may hold an estimate instead: its size guessed
// from its length, no layout data, and a source with no text, the maximum size, the number of
// lines it is guessed to take and the style (estimates alike share one).
struct Typeset_source {
  Shared_text text;  // the paragraph's own bytes, not a copy
  Size max_size;
  std::int64_t estimated_lines = 0;  // an estimate's; 0 for typeset layout data
  Text_style style = Text_style::default_();
};

struct Text_record {
  Common common;
  Metrics metrics;
  Shared_text text;                     // one paragraph, no break inside
  std::optional<os::Text> layout_data;  // set by layout
  int nominal_size = 10;
  // Set by layout beside layout_data, so that a later pass can keep a typeset paragraph whose
  // text and width did not change. Null: typeset anew.
  std::shared_ptr<const Typeset_source> layout_source = nullptr;
  // Set by edits: how the text differs from layout_source's. Null: not known.
  std::shared_ptr<const Edits_since_typeset> edits = nullptr;
};

// Whether layout gave the paragraph an estimated size instead of typesetting it.
inline bool estimated(const Text_record &t) { return !t.layout_data && t.layout_source; }

struct Text_field_record {
  Common common;
  Metrics metrics;
  View child;
  Shared_selection_map selections;  // shared with the context of the views below
  bool needs_inset_update = false;
  std::shared_ptr<const Edit_handler> edit_handler;  // null: none
};

// A stack's spaces: before its first child, after its last, between two, and across before and
// after each.
struct Stack_spaces {
  Stack_length leading_space;
  Stack_length trailing_space;
  Stack_length spacing;
  Stack_length cross_space_before;
  Stack_length cross_space_after;
  friend bool operator==(const Stack_spaces &, const Stack_spaces &) = default;
};

struct Stack_record {
  Common common;
  Metrics metrics;
  Orientation orientation = Orientation::Vertical;
  Children children;  // `metrics` is their sum
  // Held by one shared, immutable value (null: all zero) that every copy of the record shares:
  // five lengths inline would make every node, a paragraph's too, about 100 bytes larger. Set
  // through With::stack.
  std::shared_ptr<const Stack_spaces> spaces;

  const Stack_spaces &spaces_or_zero() const { return spaces ? *spaces : zero_spaces(); }
  const Stack_length &leading_space() const { return spaces_or_zero().leading_space; }
  const Stack_length &trailing_space() const { return spaces_or_zero().trailing_space; }
  const Stack_length &spacing() const { return spaces_or_zero().spacing; }
  const Stack_length &cross_space_before() const { return spaces_or_zero().cross_space_before; }
  const Stack_length &cross_space_after() const { return spaces_or_zero().cross_space_after; }

 private:
  static const Stack_spaces &zero_spaces() {
    static const Stack_spaces zero;
    return zero;
  }
};

struct Responsive_record {
  Common common;
  Metrics metrics;
  View child;
  std::shared_ptr<const Responsive_callback> callback;  // never null
};

struct Overlay_record {
  Common common;
  Metrics metrics;
  View main;
  View observer;
  Overlay_tag tag = Overlay_tag::Default;
  std::shared_ptr<const Overlay_callback> callback;  // never null
};

struct Button_record {
  Common common;
  Metrics metrics;
  View child;
  std::shared_ptr<const Button_callback> callback;  // null: none
};

struct Scroll_record {
  Common common;
  Metrics metrics;
  View child;
  double offset = 0;  // points scrolled down
  // Points at the top of the view that something over it covers (a bar): the offset may go down
  // to -top_inset, so that the content's top can show below what covers it.
  double top_inset = 0;
};

struct Empty_record {
  Common common;
  Metrics metrics;
};

// Tag order: Text, Text_field, Stack, Responsive, Overlay, Button, Scroll, Empty.
using Kind = std::variant<Text_record, Text_field_record, Stack_record, Responsive_record, Overlay_record,
                          Button_record, Scroll_record, Empty_record>;

struct Node {
  explicit Node(Kind k) : kind(std::move(k)) {}
  // The record moved straight into its place.
  template <class Record, class From>
  Node(std::in_place_type_t<Record> record_type, From &&record) : kind(record_type, std::forward<From>(record)) {}

  // With no_unique_address, `settled` takes a byte of the variant's tail padding (after its
  // index) instead of a word of its own.
  [[no_unique_address]] Kind kind;
  // What the layout pass knew of this very node when it made it; not part of its value: that the
  // pass returned it under the constraint its record holds (`common.size_constraint`), with no
  // responsive or overlay view inside, whose callbacks run again on every pass. Layout is
  // idempotent, so laying such a node out again under that constraint gives it back unchanged.
  // The children's summaries (ui/layout_summary) read it when a node joins a tree.
  bool settled = false;
};

// Every paragraph of a document is a node (a 100 MB document has over half a million), so the
// node's size is memory per paragraph. It is the largest record's plus the variant's index: keep
// every kind's record near a paragraph's (a rare kind's seldom-read fields go behind one pointer,
// as a stack's spaces do), and the layout pass's note about a node down to one flag. With the
// 16 bytes of counts make_shared puts before it, a node takes 176 bytes, one of the allocator's
// size classes (they step by 16 bytes): a byte more costs 16, and 16 less (a paragraph's record
// of 136 bytes) save 16.
static_assert(sizeof(Node) <= 160, "a node is memory per paragraph; keep the kinds' records small");

// Wraps a record into a shared node.
View make_view(Kind record);
// The same for a record of a known kind, moved once (a document makes a node per paragraph).
// Also made non-const, for the same reason.
template <class Record>
  requires(!std::is_same_v<std::remove_cvref_t<Record>, Kind>)
View make_view(Record &&record) {
  return std::make_shared<Node>(std::in_place_type<std::remove_cvref_t<Record>>, std::forward<Record>(record));
}

// Whether the view is of kind Record (one of Kind's alternatives).
template <class Record>
bool is(const View &v) {
  return std::holds_alternative<Record>(v->kind);
}

namespace Default {
Text_record text();
Text_field_record text_field();
Stack_record stack();
Responsive_record responsive();
Overlay_record overlay();
Button_record button();
Scroll_record scroll();
Empty_record empty();
}  // namespace Default

// Builders: every given field replaces the base's, absent ones keep it, metrics are recomputed.
namespace With {
struct Text_args {
  std::optional<Shared_text> text = {};
  std::optional<std::optional<os::Text>> layout_data = {};
  std::optional<int> nominal_size = {};
  std::optional<Common> common = {};
};
struct Text_field_args {
  std::optional<View> child = {};
  std::optional<Shared_selection_map> selections = {};
  std::optional<bool> needs_inset_update = {};
  std::optional<std::shared_ptr<const Edit_handler>> edit_handler = {};
  std::optional<Common> common = {};
};
struct Stack_args {
  std::optional<Orientation> orientation = {};
  std::optional<Stack_length> leading_space = {};
  std::optional<Stack_length> trailing_space = {};
  std::optional<Stack_length> spacing = {};
  std::optional<Stack_length> cross_space_before = {};
  std::optional<Stack_length> cross_space_after = {};
  std::optional<Children> children = {};
  std::optional<Common> common = {};
};
struct Responsive_args {
  std::optional<View> child = {};
  std::optional<std::shared_ptr<const Responsive_callback>> callback = {};
  std::optional<Common> common = {};
};
struct Overlay_args {
  std::optional<View> main = {};
  std::optional<View> observer = {};
  std::optional<Overlay_tag> tag = {};
  std::optional<std::shared_ptr<const Overlay_callback>> callback = {};
  std::optional<Common> common = {};
};
struct Button_args {
  std::optional<View> child = {};
  std::optional<std::shared_ptr<const Button_callback>> callback = {};
  std::optional<Common> common = {};
};
struct Scroll_args {
  std::optional<View> child = {};
  std::optional<double> offset = {};
  std::optional<double> top_inset = {};
  std::optional<Common> common = {};
};
struct Empty_args {
  std::optional<Common> common = {};
};

Text_record text(Text_record base, Text_args args);
Text_field_record text_field(Text_field_record base, Text_field_args args);
Stack_record stack(Stack_record base, Stack_args args);
Responsive_record responsive(Responsive_record base, Responsive_args args);
Overlay_record overlay(Overlay_record base, Overlay_args args);
Button_record button(Button_record base, Button_args args);
Scroll_record scroll(Scroll_record base, Scroll_args args);
Empty_record empty(Empty_record base, Empty_args args);
}  // namespace With

// Inspecting a view without knowing its kind.
const char *kind_string(const View &v);
const Common &common(const View &v);
const Metrics &metrics(const View &v);
// [] for Text and Empty; [child] for Text_field, Responsive, Button, Scroll; the stack's views in
// order; [main, observer] for Overlay.
std::vector<View> children(const View &v);

// The record when the view is of that kind, else null.
const Text_record *text_val(const View &v);
const Text_field_record *text_field_val(const View &v);
const Stack_record *stack_val(const View &v);
const Responsive_record *responsive_val(const View &v);
const Overlay_record *overlay_val(const View &v);
const Empty_record *empty_val(const View &v);
const Button_record *button_val(const View &v);
const Scroll_record *scroll_val(const View &v);

// The record, or the error "view did not match expected type".
const Text_record &text_val_exn(const View &v);
const Text_field_record &text_field_val_exn(const View &v);
const Stack_record &stack_val_exn(const View &v);
const Responsive_record &responsive_val_exn(const View &v);
const Overlay_record &overlay_val_exn(const View &v);
const Empty_record &empty_val_exn(const View &v);
const Button_record &button_val_exn(const View &v);
const Scroll_record &scroll_val_exn(const View &v);

}  // namespace penlark::ui

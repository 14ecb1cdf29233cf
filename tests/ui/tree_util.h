// Small builders for the layout, text and paint tests: the editor's tree and its parts.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "std/error.h"
#include "ui/layout.h"
#include "ui/view.h"
#include "ui/view_for_tree.h"

namespace penlark::ui::testing {

inline View scroll_of(View child, double offset = 0) {
  With::Scroll_args args;
  args.child = std::move(child);
  args.offset = offset;
  return make_view(With::scroll(Default::scroll(), std::move(args)));
}

inline Stack::Create_args editor_stack_args() {
  Stack::Create_args a;
  a.leading_space = Stack_length::dp(30);
  a.trailing_space = Stack_length::dp(30);
  a.spacing = Stack_length::dp(12);
  a.cross_space_before = Stack_length::dp(30);
  a.cross_space_after = Stack_length::dp(30);
  return a;
}

// Text_field -> Scroll -> vertical Stack of paragraphs, as the editor builds it.
inline View editor_template(const std::vector<std::string> &paragraphs, const std::vector<Selection> &selections = {},
                            double offset = 0, std::shared_ptr<const Edit_handler> edit_handler = nullptr) {
  std::vector<Stack_child> children;
  for (const std::string &p : paragraphs) children.push_back({Text::create(p), Stack_override::default_()});
  return Text_field::create(selections, std::move(edit_handler),
                            scroll_of(Stack::create(std::move(children), editor_stack_args()), offset));
}

inline Root sized(Root r, Size size) {
  return For_tree::update_root_context(r, [size](Root_context c) {
    c.size = size;
    return c;
  });
}

// A live tree of the template laid out at the given size.
inline Root laid_out(const View &template_, Size size) {
  return Layout::apply_root(sized(For_tree::create_root(template_), size));
}

inline Selection caret(Index i, Affinity a = Affinity::Downstream) {
  return Selection{{i, a}, {i, a}, inset::From_left{0}};
}
inline Selection range(Index anchor, Index extent) {
  return Selection{{anchor, Affinity::Downstream}, {extent, Affinity::Downstream}, inset::From_left{0}};
}

// The editor tree's parts, in stored form.
inline const Text_field_record &field_of(const Root &r) { return text_field_val_exn(r.view); }
inline const Scroll_record &scroll_of_root(const Root &r) { return scroll_val_exn(field_of(r).child); }
inline const Stack_record &stack_of(const Root &r) { return stack_val_exn(scroll_of_root(r).child); }
inline View paragraph(const Root &r, std::size_t i) { return stack_of(r).children.at(i).view; }

// Paragraph i as a walk would visit it.
inline Visited_view visited_paragraph(const Root &r, std::size_t i) {
  return value_exn(Visited::descendant(Visited::of_root(r), id(paragraph(r, i))));
}

// Runs f on paragraph i of a live editor tree under apply_root.
inline Root on_paragraph(const Root &r, std::size_t i, const Visit_fn &f) {
  const Id target = id(paragraph(r, i));
  return apply_root([&](Visited_view v) { return value_exn(update_descendant(v, target, f)); }, r);
}

inline std::vector<Selection> selections_of(const Root &r) {
  std::vector<Selection> out;
  for (const auto &[sid, s] : field_of(r).selections) out.push_back(s);
  return out;
}

// The message of the error f raises, or "(no error)".
inline std::string error_of(const std::function<void()> &f) {
  try {
    f();
  } catch (const Error &e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace penlark::ui::testing

// Stacks: views that set their children one after another along an axis (a document's
// paragraphs are the children of one). Creating them, visiting their children, and replacing
// ranges of children with the parent map and the nearest text field's selections following.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ui/visit.h"

namespace penlark::ui {

// What a stack's run of paragraphs becomes when it is laid out whole, given the index of its
// first paragraph; none: its paragraphs are visited one by one.
using Run_layout_fn = std::function<std::optional<Paragraph_run>(std::size_t, const Paragraph_run &)>;

namespace Stack {

struct Create_args {
  std::optional<Orientation> orientation = {};
  std::optional<Stack_length> leading_space = {};
  std::optional<Stack_length> trailing_space = {};
  std::optional<Stack_length> spacing = {};
  std::optional<Stack_length> cross_space_before = {};
  std::optional<Stack_length> cross_space_after = {};
};
View create(std::vector<Stack_child> children, Create_args args = {});
// The same with the children as a sequence already made.
View of_children(Children children, Create_args args = {});

// A stack record with every field but the children; the same with the given children.
Stack_record shell(const Stack_record &r);
Stack_record with_children(const Stack_record &r, Children children);

// g(i, override) gives the callback for child i; children visited in order.
// An empty function from `g` leaves that child as it is, unvisited (as the identity would).
Visited_view mapi(const Visited_view &stack, const std::function<Visit_fn(std::size_t, const Stack_override &)> &g);
// As mapi, g(i, child) seeing the child itself. Groups of children for which `pass_over`
// returns true are left as they are, unvisited, as if g had returned the identity for each.
// With `lay_out_run`, a run of paragraphs not yet made into nodes may be laid out without
// visiting them (Children::map).
Visited_view map_children(const Visited_view &stack, const std::function<Visit_fn(std::size_t, const Stack_child &)> &g,
                          const std::function<bool(const Children::Group &)> &pass_over = {},
                          const Run_layout_fn &lay_out_run = {});
Visited_view map(const Visited_view &stack, const Visit_fn &f);
// Raises "View.Update.stack: index out of bounds" (idx).
Visited_view update_nth(const Visited_view &stack, std::size_t n, const Visit_fn &f);

// Replaces children [start, stop) by fresh instances of the given templates.
Visited_view replace(const Visited_view &stack, std::size_t start, std::size_t stop,
                     std::vector<Stack_child> new_children);
// Replaces children [start, stop) by a text view of the default record for each paragraph of
// the table, in runs of paragraphs not yet made into nodes as a stored document's are: their
// identifiers are one new block and the parent map takes one entry for them.
Visited_view replace_with_paragraphs(const Visited_view &stack, std::size_t start, std::size_t stop,
                                     const std::shared_ptr<const Paragraph_bytes> &paragraphs);

}  // namespace Stack

}  // namespace penlark::ui

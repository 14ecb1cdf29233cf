#include "bin/document.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "bin/selection_replay.h"
#include "std/error.h"
#include "std/utf8.h"
#include "ui/paragraph_bytes.h"

namespace penlark::editor {

using namespace ui;

namespace {

Index prefix_of(const Visited_view &text) { return Text::prefix(text).text_positions; }

Index length_of(const Visited_view &text) { return static_cast<Index>(text_val_exn(text.view).text.size()); }

// A stored index forced into [0, contents length] and onto the start of a character.
std::int64_t clamp_stored_index(std::string_view contents, std::int64_t i) {
  return utf8::char_start_at_or_before(contents, i);
}

}  // namespace

// ---- From the stored document to the tree ----------------------------------------------------

std::vector<Selection> selections_of_document(const Persist::Document &document) {
  std::vector<Selection> out;
  out.reserve(document.selections.size());
  for (const auto &s : document.selections) {
    Position anchor{index::of_int(clamp_stored_index(document.contents, s.anchor)), Affinity::Upstream};
    Position extent{index::of_int(clamp_stored_index(document.contents, s.extent)), Affinity::Upstream};
    out.push_back(Selection{anchor, extent, inset::From_left{0.0}});
  }
  return out;
}

namespace {

// The document's view around its paragraphs.
View template_of_paragraphs(Children children, const std::vector<Selection> &selections,
                            std::shared_ptr<const Edit_handler> edit_handler) {
  const Stack_length padding = Stack_length::dp(padding_points);
  Stack::Create_args args;
  args.leading_space = padding;
  args.trailing_space = padding;
  args.spacing = Stack_length::dp(paragraph_spacing_points);
  args.cross_space_before = padding;
  args.cross_space_after = padding;
  View stack = Stack::of_children(std::move(children), args);
  With::Scroll_args scroll_args;
  scroll_args.child = std::move(stack);
  View scroll = make_view(With::scroll(Default::scroll(), std::move(scroll_args)));
  return Text_field::create(selections, std::move(edit_handler), scroll);
}

}  // namespace

View make_template(const std::vector<std::string_view> &paragraphs, const std::vector<Selection> &selections,
                   std::shared_ptr<const Edit_handler> edit_handler) {
  // Every paragraph's bytes first, then the nodes: the nodes' pages hold nodes alone, so when a
  // generation of nodes is let go, the allocator can give its pages back whole.
  std::vector<Shared_text> texts(paragraphs.begin(), paragraphs.end());
  std::vector<Stack_child> children;
  children.reserve(paragraphs.size());
  // The default override (held as no override at all).
  for (Shared_text &text : texts) children.push_back({Text::create(std::move(text)), Child_override{}});
  return template_of_paragraphs(std::move(children), selections, std::move(edit_handler));
}

View make_template(const std::vector<std::string> &paragraphs, const std::vector<Selection> &selections,
                   std::shared_ptr<const Edit_handler> edit_handler) {
  return make_template(std::vector<std::string_view>(paragraphs.begin(), paragraphs.end()), selections,
                       std::move(edit_handler));
}

View template_of_document(Persist::Document document, std::shared_ptr<const Edit_handler> edit_handler) {
  const std::vector<Selection> selections = selections_of_document(document);
  return template_of_paragraph_bytes(Paragraph_bytes::of_contents(std::move(document.contents)), selections,
                                     std::move(edit_handler));
}

View template_of_paragraph_bytes(std::shared_ptr<const Paragraph_bytes> paragraphs,
                                 const std::vector<Selection> &selections,
                                 std::shared_ptr<const Edit_handler> edit_handler) {
  return template_of_paragraphs(Children(Paragraph_run::of_table(paragraphs)), selections, std::move(edit_handler));
}

// ---- Edits -----------------------------------------------------------------------------------

std::optional<std::size_t> index_in_parent(const View &parent, Id id) {
  if (const auto *stack = stack_val(parent)) return stack->children.index_of_id(id.value);
  const auto kids = children(parent);
  for (std::size_t i = 0; i < kids.size(); ++i)
    if (ui::id(kids[i]) == id) return i;
  return std::nullopt;
}

namespace {

// Paragraph i + 1 of the stack appended to paragraph i (its selections with it), then removed.
Visited_view join_next(Visited_view s, std::size_t i) {
  std::optional<Text_splice> kept;
  s = Stack::update_nth(s, i + 1, [&](Visited_view t) {
    auto [rest, splice] = Text::splice_out(t, 0, length_of(t), true);
    kept = std::move(splice);
    return rest;
  });
  s = Stack::update_nth(s, i, [&](Visited_view t) { return Text::splice_in(t, value_exn(kept), length_of(t)); });
  return Stack::replace(s, i + 1, i + 2, {});
}

}  // namespace

Visited_view delete_impl(const Position &start, const Position &end, const Visited_view &root) {
  const auto &field = text_field_val_exn(root.view);
  const Id first = Text_field::lookup_by_text_position(field, start.index);
  const Id last = Text_field::lookup_by_text_position(field, end.index);
  const Id parent_id = parent(root, first);

  if (first == last) {
    return value_exn(update_descendant(root, first, [&](Visited_view t) {
      const Index p = prefix_of(t);
      return Text::replace(t, start.index - p, end.index - p, "");
    }));
  }

  const View parent_view = value_exn(descendant(root, parent_id));
  const std::size_t i = value_exn(index_in_parent(parent_view, first));
  const std::size_t j = value_exn(index_in_parent(parent_view, last));
  // Selection ends at the join (the end of what is left of the first paragraph), noted just
  // before the paragraphs are joined.
  std::vector<std::pair<Selection::Id, bool>> at_join;  // (id, true: anchor / false: extent)
  Visited_view joined = value_exn(update_descendant(root, parent_id, [&](Visited_view s) {
    // The later paragraph first, so that the earlier one's prefix still holds for it.
    s = Stack::update_nth(s, j, [&](Visited_view t) { return Text::replace(t, 0, end.index - prefix_of(t), ""); });
    s = Stack::update_nth(
        s, i, [&](Visited_view t) { return Text::replace(t, start.index - prefix_of(t), length_of(t), ""); });
    s = Stack::replace(s, i + 1, j, {});
    if (s.ctx.text_selections) {
      for (const auto &[sid, sel] : s.ctx.text_selections->selections) {
        if (sel.anchor.index == start.index) at_join.push_back({sid, true});
        if (sel.extent.index == start.index) at_join.push_back({sid, false});
      }
    }
    // What is left of the last paragraph moves to the end of the first, selections with it.
    return join_next(std::move(s), i);
  }));
  if (at_join.empty()) return joined;
  // The moved text is inserted at the join, and an insertion carries a caret standing there
  // past the new text; a caret at the end of the first paragraph (Delete forward there) must
  // stay at the join instead.
  Selection_map fixed = text_field_val_exn(joined.view).selections;
  for (const auto &[sid, is_anchor] : at_join) {
    auto it = fixed.find(sid);
    if (it == fixed.end()) continue;
    (is_anchor ? it->second.anchor : it->second.extent).index = start.index;
  }
  return Text_field::update(joined, std::move(fixed), std::nullopt, nullptr);
}

Visited_view insert_impl(std::string_view text, const Position &position, const Visited_view &root) {
  const Id target = Text_field::lookup_by_text_position(text_field_val_exn(root.view), position.index);
  return value_exn(update_descendant(root, target, [&](Visited_view t) {
    const Index k = position.index - prefix_of(t);
    return Text::replace(t, k, k, text);
  }));
}

Visited_view insert_newline_impl(const Position &position, const Visited_view &root_in) {
  const Id target = Text_field::lookup_by_text_position(text_field_val_exn(root_in.view), position.index);
  // The paragraph keeps the bytes before the position; the rest (with any caret on it) moves
  // to a new paragraph after it.
  std::optional<Text_splice> kept;
  Visited_view root = value_exn(update_descendant(root_in, target, [&](Visited_view t) {
    auto [before, splice] = Text::splice_out(t, position.index - prefix_of(t), length_of(t), true);
    kept = std::move(splice);
    return before;
  }));
  const Id parent_id = parent(root, target);
  const View parent_view = value_exn(descendant(root, parent_id));
  const std::size_t k = value_exn(index_in_parent(parent_view, target));
  return value_exn(update_descendant(root, parent_id, [&](Visited_view s) {
    s = Stack::replace(s, k + 1, k + 1, {Stack_child{Text::create(""), Stack_override::default_()}});
    return Stack::update_nth(s, k + 1, [&](Visited_view t) { return Text::splice_in(t, value_exn(kept), 0); });
  }));
}

namespace {

// Inserts a string that may hold paragraph breaks: each "\n" splits the paragraph, so no
// paragraph ever holds a break.
Visited_view insert_text(std::string_view text, Position position, Visited_view root) {
  for (;;) {
    const std::size_t nl = text.find('\n');
    const std::string_view piece = text.substr(0, nl);
    if (!piece.empty()) root = insert_impl(piece, position, root);
    if (nl == std::string_view::npos) return root;
    position.index += static_cast<Index>(piece.size());
    root = insert_newline_impl(position, root);
    position.index += 1;
    text.remove_prefix(nl + 1);
  }
}

// One range of an edit: the span deleted, then the content inserted where it began.
Visited_view apply_range(const std::pair<Position, Position> &range, const Edit::Content &content, Visited_view top) {
  const auto &[start, end] = range;
  top = delete_impl(start, end, top);
  if (const auto *text = std::get_if<std::string>(&content)) return insert_text(*text, start, top);
  return insert_newline_impl(start, top);
}

// A paragraph of the document's stack, found by a text position counted from the stack's
// first index: its place among the children and its first index.
std::pair<std::size_t, Index> paragraph_of(const Stack_record &stack, Index base, Index i) {
  const auto found = stack.children.find_text_position(i - base);
  if (!found || i < base) throw Error("attempted lookup but failed to find target");
  return {found->index, base + found->before.text_positions};
}

Index length_at(const Stack_record &stack, std::size_t k) {
  return static_cast<Index>(text_val_exn(stack.children[k].view).text.size());
}

// From this many pieces on (a paste of many lines), an edit makes the paragraphs after the first
// into runs of paragraphs not made into nodes, as a stored document's are, rather than a node for
// each.
constexpr std::size_t pieces_in_runs = 64;

// One range applied to the document's stack of paragraphs, which are found by position: the
// tree operations of delete_impl and insert_text in the same order, without looking a
// paragraph up by its identifier. The field holds no selections meanwhile (see apply_edit), so
// there are none to keep at a join. Notes where the paragraphs around the range lay.
Visited_view apply_range_in_stack(Index start, Index end, const std::vector<std::string_view> &pieces, Visited_view s,
                                  Edit_geometry &g) {
  const Index base = prefix_of(s);
  // Plain variables rather than structured bindings: the lambdas below capture them.
  const auto first = paragraph_of(stack_val_exn(s.view), base, start);
  const auto last = paragraph_of(stack_val_exn(s.view), base, end);
  const std::size_t i = first.first;
  const std::size_t j = last.first;
  const Index first_start = first.second;
  const Index last_start = last.second;
  const Index first_length = length_at(stack_val_exn(s.view), i);
  g = {start, end, first_start + first_length, last_start, last_start + length_at(stack_val_exn(s.view), j)};

  if (i == j) {
    if (start != end)
      s = Stack::update_nth(
          s, i, [&](Visited_view t) { return Text::replace(t, start - first_start, end - first_start, ""); });
  } else {
    s = Stack::update_nth(s, j, [&](Visited_view t) { return Text::replace(t, 0, end - last_start, ""); });
    s = Stack::update_nth(s, i,
                          [&](Visited_view t) { return Text::replace(t, start - first_start, first_length, ""); });
    // The paragraphs between go (with no selections to move, none between is no change).
    if (j > i + 1) s = Stack::replace(s, i + 1, j, {});
    s = join_next(std::move(s), i);
  }

  std::size_t k = i;
  Index at = start - first_start;
  if (pieces.size() >= pieces_in_runs) {
    // The paragraph keeps what is before `at` and takes the first piece; each later piece is a
    // new paragraph of a run, the last followed by the rest of the paragraph.
    const Stack_child held = stack_val_exn(s.view).children[k];
    const std::string_view paragraph = text_val_exn(held.view).text;
    const std::string_view rest = paragraph.substr(static_cast<std::size_t>(at));
    std::size_t size = rest.size();
    for (std::size_t n = 1; n < pieces.size(); ++n) size += pieces[n].size() + 1;
    std::string contents;
    contents.reserve(size);
    for (std::size_t n = 1; n < pieces.size(); ++n) {
      if (n > 1) contents += '\n';
      contents += pieces[n];
    }
    contents += rest;
    s = Stack::update_nth(s, k, [&](Visited_view t) { return Text::replace(t, at, length_of(t), pieces[0]); });
    return Stack::replace_with_paragraphs(s, k + 1, k + 1, Paragraph_bytes::of_contents(std::move(contents)));
  }
  for (std::size_t n = 0; n < pieces.size(); ++n) {
    if (n > 0) {
      // A break: the rest of the paragraph moves to a new paragraph after it.
      std::optional<Text_splice> kept;
      s = Stack::update_nth(s, k, [&](Visited_view t) {
        auto [before, splice] = Text::splice_out(t, at, length_of(t), true);
        kept = std::move(splice);
        return before;
      });
      s = Stack::replace(s, k + 1, k + 1, {Stack_child{Text::create(""), Stack_override::default_()}});
      s = Stack::update_nth(s, k + 1, [&](Visited_view t) { return Text::splice_in(t, value_exn(kept), 0); });
      k += 1;
      at = 0;
    }
    if (!pieces[n].empty()) {
      s = Stack::update_nth(s, k, [&](Visited_view t) { return Text::replace(t, at, at, pieces[n]); });
      at += static_cast<Index>(pieces[n].size());
    }
  }
  return s;
}

// The text cut at its paragraph breaks.
std::vector<std::string_view> pieces_of_text(std::string_view text) {
  std::vector<std::string_view> out;
  for (;;) {
    const std::size_t nl = text.find('\n');
    out.push_back(text.substr(0, nl));
    if (nl == std::string_view::npos) return out;
    text.remove_prefix(nl + 1);
  }
}

// The content cut at its paragraph breaks (a lone break: two empty pieces).
std::vector<std::string_view> pieces_of_text(const Edit::Content &content) {
  if (std::holds_alternative<Edit::Newline>(content)) return {std::string_view(), std::string_view()};
  return pieces_of_text(std::string_view(std::get<std::string>(content)));
}

// The edit's ranges in one pass over the stack when each lies within one paragraph, they come
// in document order without overlapping, and no text holds a break (every match of a search
// replaced): each paragraph is rewritten once for all its ranges and only the runs of children
// holding one are visited, so that the cost follows the ranges and not their count times the
// tree's depth. The steps for the selections are the ones range by range would note. None when
// the edit is not of that kind.
std::optional<Visited_view> apply_within_paragraphs(const Edit &edit, const Visited_view &s,
                                                    std::vector<Edit_steps> &steps) {
  const auto text_of = [&](std::size_t k) -> const std::string * {
    if (!edit.contents.empty()) return &edit.contents.at(k);
    return std::get_if<std::string>(&edit.content);
  };
  struct Place {
    std::size_t paragraph;
    Index start;  // the paragraph's first index
  };
  const Stack_record &stack = stack_val_exn(s.view);
  const Index base = prefix_of(s);
  std::vector<Place> places;
  places.reserve(edit.ranges.size());
  for (std::size_t k = 0; k < edit.ranges.size(); ++k) {
    const std::string *text = text_of(k);
    if (!text || text->find('\n') != std::string::npos) return std::nullopt;
    const Index a = edit.ranges[k].first.index, b = edit.ranges[k].second.index;
    if (b < a || a < base || (k > 0 && a < edit.ranges[k - 1].second.index)) return std::nullopt;
    const auto found = stack.children.find_text_position(a - base);
    if (!found) return std::nullopt;
    const Index start = base + found->before.text_positions;
    if (b > start + length_at(stack, found->index)) return std::nullopt;
    places.push_back({found->index, start});
  }
  // Steps last range first, as one range after another makes them: a paragraph's end moves by
  // what the ranges after it in the same paragraph changed.
  Index shift = 0;
  for (std::size_t k = edit.ranges.size(); k-- > 0;) {
    if (k + 1 == edit.ranges.size() || places[k + 1].paragraph != places[k].paragraph) shift = 0;
    const Index a = edit.ranges[k].first.index, b = edit.ranges[k].second.index;
    const Index end = places[k].start + length_at(stack, places[k].paragraph) + shift;
    const auto inserted = static_cast<Index>(text_of(k)->size());
    steps.push_back(steps_of_edit({a, b, end, places[k].start, end}, inserted));
    shift += inserted - (b - a);
  }
  // The paragraphs edited, in order, each with its first range.
  std::vector<std::pair<std::size_t, std::size_t>> edited;
  for (std::size_t k = 0; k < places.size(); ++k)
    if (edited.empty() || edited.back().first != places[k].paragraph) edited.push_back({places[k].paragraph, k});
  std::size_t next = 0;
  return Stack::map_children(
      s,
      [&](std::size_t i, const Stack_child &) -> Visit_fn {
        while (next < edited.size() && edited[next].first < i) ++next;
        if (next == edited.size() || edited[next].first != i) return {};
        const std::size_t first = edited[next].second;
        const std::size_t last = next + 1 < edited.size() ? edited[next + 1].second : places.size();
        return [&, first, last](Visited_view t) {
          for (std::size_t k = last; k-- > first;) {
            const Index p = places[k].start;
            t = Text::replace(t, edit.ranges[k].first.index - p, edit.ranges[k].second.index - p, *text_of(k));
          }
          return t;
        };
      },
      [&](const Children::Group &g) {
        const auto it = std::lower_bound(edited.begin(), edited.end(), std::pair{g.first, std::size_t{0}});
        return it == edited.end() || it->first >= g.first + g.count;
      });
}

}  // namespace

Root apply_edit(const Edit &edit, const Root &root) {
  return apply_root(
      [&](Visited_view top) {
        if (edit.ranges.empty()) return top;
        // The text is edited with no selections in the field, so that no range moves all of
        // them; they are carried through every range's steps at once afterwards.
        const Shared_selection_map selections = text_field_val_exn(top.view).selections;
        top = Text_field::update(top, Selection_map{}, std::nullopt, nullptr);
        // The pieces' lengths, which the steps of every range of that text share.
        auto lengths_of = [](const std::vector<std::string_view> &pieces) {
          auto lengths = std::make_shared<std::vector<Index>>();
          lengths->reserve(pieces.size());
          for (std::string_view p : pieces) lengths->push_back(static_cast<Index>(p.size()));
          return lengths;
        };
        const std::vector<std::string_view> shared_pieces = pieces_of_text(edit.content);
        const auto shared_lengths = lengths_of(shared_pieces);
        std::vector<std::string_view> pieces;
        std::vector<Edit_steps> steps;
        steps.reserve(edit.ranges.size());
        // Every range in one visit of the paragraphs' stack.
        const Id stack = id(children(children(top.view).at(0)).at(0));
        top = value_exn(update_descendant(top, stack, [&](Visited_view s) {
          if (auto done = apply_within_paragraphs(edit, s, steps)) return std::move(*done);
          for (std::size_t k = edit.ranges.size(); k-- > 0;) {
            const bool shared = edit.contents.empty();
            pieces = shared ? shared_pieces : pieces_of_text(std::string_view(edit.contents.at(k)));
            Edit_geometry g;
            s = apply_range_in_stack(edit.ranges[k].first.index, edit.ranges[k].second.index, pieces, std::move(s), g);
            steps.push_back(steps_of_edit(g, shared ? shared_lengths : lengths_of(pieces)));
          }
          return s;
        }));
        // Every edit asks for the carets' insets to be worked out again, even one that
        // changed nothing (as moving the selections through it would).
        With::Text_field_args args;
        args.selections = replay(selections.get(), steps);
        args.needs_inset_update = true;
        return Visited_view{make_view(With::text_field(text_field_val_exn(top.view), std::move(args))), top.ctx};
      },
      root);
}

Root apply_edit_per_range(const Edit &edit, const Root &root) {
  return apply_root(
      [&](Visited_view top) {
        for (std::size_t k = edit.ranges.size(); k-- > 0;)
          top = apply_range(edit.ranges[k], edit.contents.empty() ? edit.content : Edit::Content(edit.contents.at(k)),
                            top);
        return top;
      },
      root);
}

std::shared_ptr<const Edit_handler> on_document_edit(std::shared_ptr<Editing> editing) {
  // The history holds trees, whose text field holds this handler: a strong reference here
  // would make a cycle that is never freed.
  std::weak_ptr<Editing> weak_editing = editing;
  return std::make_shared<const Edit_handler>([weak_editing](const Edit &edit, const Root &root) {
    Root next = apply_edit(edit, root);
    // A drag in progress keeps the selection it started from; an edit made meanwhile (typing
    // while the button is down) may have removed the text its ends point into.
    if (auto *drag = std::get_if<ui::mouse_action::Text_selection>(&next.ctx.mouse_action)) {
      const std::string contents = root_to_document(next).contents;
      for (Position *end : {&drag->selection.anchor, &drag->selection.extent})
        end->index = index::of_int(clamp_stored_index(contents, end->index));
      for (Index *end : {&drag->first_start, &drag->first_end})
        *end = index::of_int(clamp_stored_index(contents, *end));
    }
    // A press inside a selection that has not become a drag ends (its place may be gone); a drag
    // of text under way shows its drop place again at the next motion.
    if (auto *press = std::get_if<ui::mouse_action::Text_drag>(&next.ctx.mouse_action)) {
      if (!press->started)
        next.ctx.mouse_action = ui::mouse_action::Empty{};
      else
        press->drop.reset();
    }
    if (auto shared = weak_editing.lock()) {
      shared->changed = true;
      ++shared->edits;
      // A command's edit (a paste, a cut, a drop) is a step of its own: what its text holds
      // does not matter.
      const auto &before = text_field_val_exn(root.view).selections;
      const auto &after = text_field_val_exn(next.view).selections;
      history::Entry entry;
      if (shared->kind_override) {
        entry.kind = *shared->kind_override;
        entry.before = before;
        entry.after = after;
      } else {
        entry = history::entry_of(edit, root, after);
      }
      entry.time = shared->clock();
      entry.action = shared->action;
      shared->history = history::record(std::move(shared->history), root, entry);
    }
    return next;
  });
}

// ---- From the tree to the stored document ----------------------------------------------------

const Scroll_record &document_scroll(const Root &root) { return scroll_val_exn(text_field_val_exn(root.view).child); }

const Stack_record &document_paragraphs(const Root &root) { return stack_val_exn(document_scroll(root).child); }

Persist::Document_parts root_to_parts(const Root &root) {
  Persist::Document_parts parts;
  const auto &field = text_field_val_exn(root.view);
  parts.selections.reserve(field.selections.size());
  for (const auto &[sid, s] : field.selections) parts.selections.push_back({s.anchor.index, s.extent.index});
  const auto &paragraphs = document_paragraphs(root).children;
  parts.paragraphs.reserve(paragraphs.size());
  // Paragraphs of runs are read from their bytes (no node is made for the save).
  paragraphs.for_each_text(0, [&](std::string_view text) {
    parts.paragraphs.push_back(text);
    return true;
  });
  return parts;
}

Persist::Document root_to_document(const Root &root) {
  const Persist::Document_parts parts = root_to_parts(root);
  Persist::Document doc;
  doc.selections = parts.selections;
  std::size_t total = 0;
  for (std::string_view p : parts.paragraphs) total += p.size() + 1;
  doc.contents.reserve(total);
  bool first = true;
  for (std::string_view p : parts.paragraphs) {
    if (!first) doc.contents += '\n';
    first = false;
    doc.contents += p;
  }
  return doc;
}

}  // namespace penlark::editor

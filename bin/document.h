// The editor's document as a view tree: a text field holding a scroll view holding a vertical
// stack of one text view per paragraph. The edits the text field reports (delete a span,
// insert text, split a paragraph) are applied here, and the tree is turned back into the stored
// document, which the saver writes after every action that edited it.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bin/editing.h"
#include "persist/persist.h"
#include "ui/ui.h"

namespace penlark::editor {

// Space around the paragraphs and between them, in display points.
inline constexpr double padding_points = 30.0;
inline constexpr double paragraph_spacing_points = 12.0;

// The stored selections as the text field's selections: both ends Upstream, inset From_left 0.
// Ends outside the contents, or inside a UTF-8 character, are moved into it (down to the start
// of that character).
std::vector<ui::Selection> selections_of_document(const Persist::Document &document);

// Text_field -> Scroll -> Stack (padding 30, spacing 12) of one Text per paragraph.
// Each paragraph's bytes are copied once, into the text that the tree keeps.
ui::View make_template(const std::vector<std::string_view> &paragraphs, const std::vector<ui::Selection> &selections,
                       std::shared_ptr<const ui::Edit_handler> edit_handler);
ui::View make_template(const std::vector<std::string> &paragraphs, const std::vector<ui::Selection> &selections,
                       std::shared_ptr<const ui::Edit_handler> edit_handler);
// The same for a stored document, whose contents it keeps: its paragraphs are runs of ranges of
// them (ui/paragraph_run) until their nodes are needed.
ui::View template_of_document(Persist::Document document, std::shared_ptr<const ui::Edit_handler> edit_handler);
// The same over a document's paragraphs as made from its contents (several templates may share
// them).
ui::View template_of_paragraph_bytes(std::shared_ptr<const ui::Paragraph_bytes> paragraphs,
                                     const std::vector<ui::Selection> &selections,
                                     std::shared_ptr<const ui::Edit_handler> edit_handler);

// The document-editing handler: applies the edit and returns the new root. With `editing`, the
// edit marks the document changed (the end of the action hands it to the saver) and is recorded
// in the history, as one step with the others of the same action or typing group.
std::shared_ptr<const ui::Edit_handler> on_document_edit(std::shared_ptr<Editing> editing = nullptr);

// The edit alone, without saving: every range, last first, is deleted and then replaced by the
// content (or by its own of the edit's contents); each range names the text as the ranges after it in the list left it
// (ranges in document order need no carrying). A text holding "\n" becomes several paragraphs. The text is edited range
// by range; the selections are carried through all ranges in one pass at the end (see selection_replay.h), so their
// cost does not grow with ranges times selections.
ui::Root apply_edit(const ui::Edit &edit, const ui::Root &root);
// The same edit with every range's tree operations moving all the selections in turn: the
// plain form that apply_edit agrees with.
ui::Root apply_edit_per_range(const ui::Edit &edit, const ui::Root &root);

// The operations on the visited top view (the text field) of the tree.
ui::Visited_view delete_impl(const ui::Position &start, const ui::Position &end, const ui::Visited_view &root);
ui::Visited_view insert_impl(std::string_view text, const ui::Position &position, const ui::Visited_view &root);
ui::Visited_view insert_newline_impl(const ui::Position &position, const ui::Visited_view &root);

// Where the child with that id sits among the parent's children.
std::optional<std::size_t> index_in_parent(const ui::View &parent, ui::Id id);

// The document tree's scroll view and its stack of paragraphs.
const ui::Scroll_record &document_scroll(const ui::Root &root);
const ui::Stack_record &document_paragraphs(const ui::Root &root);

// Contents (paragraphs joined with "\n") and the selections in id order, as (anchor, extent).
Persist::Document root_to_document(const ui::Root &root);
// The same without joining: the paragraphs are views into `root`, which must outlive them.
Persist::Document_parts root_to_parts(const ui::Root &root);

}  // namespace penlark::editor

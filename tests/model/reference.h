// A reference model of the editor's document, written independently of the editor: the text
// (paragraphs joined with "\n"), the selections as byte indices with their affinities and
// sticky horizontal places, the scroll offset, the undo history (earlier states as values) and
// the clipboard, and what every user request does to them.
// Selections follow edits by the same rules the toolkit's selection model lays down (replace,
// splice out, splice in), applied to the whole document at once; where the mouse and vertical
// moves land comes from the page geometry of geometry.h.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "persist/persist.h"
#include "tests/model/geometry.h"

namespace penlark::model {

struct Sel {
  Pos anchor;
  Pos extent;
  double inset = 0;  // the sticky horizontal place (from the text field's left edge)
  Index lo() const { return anchor.index < extent.index ? anchor.index : extent.index; }
  Index hi() const { return anchor.index < extent.index ? extent.index : anchor.index; }
  bool collapsed() const { return anchor.index == extent.index; }
  friend bool operator==(const Sel &, const Sel &) = default;
};

// Selections by identifier; a new selection gets an identifier above every earlier one.
using Sels = std::map<std::int64_t, Sel>;

// Every extended grapheme cluster boundary of one paragraph, 0 and its length included, found
// by running the cluster rules over the whole paragraph from its start. A byte that does not
// start a well-formed UTF-8 sequence is a cluster of its own.
std::vector<Index> grapheme_boundaries(std::string_view paragraph);

// Whether i lies in [0, size] and not inside a UTF-8 sequence.
bool on_character_boundary(std::string_view text, Index i);

// A stored index as loading makes it: into [0, size], then back to the start of its character.
Index clamp_stored(std::string_view contents, Index i);

// ---- The toolkit's selection rules, on document indices ----------------------------------------

// The text between a and b (a <= b) is replaced by `inserted` indices' worth of text.
Sel map_for_replace(const Sel &s, Index a, Index b, Index inserted);
void replace(Sels &sels, Index a, Index b, Index inserted);

struct Splice {
  Sels contained;                                           // relative to the span's start
  std::map<std::int64_t, std::pair<Index, bool>> overlaps;  // inside end's offset; true: Start
  Index length = 0;
};
// Always with overlaps tracked, as paragraph splits and joins do.
Splice splice_out(Sels &sels, Index a, Index b);
void splice_in(Sels &sels, const Splice &splice, Index p);

// ---- The document ------------------------------------------------------------------------------

// Word boundaries of one paragraph by the Unicode word rules: the [start, end) byte ranges of
// its words (runs of letters and digits, punctuation between letters of a word included).
std::vector<std::pair<Index, Index>> word_ranges(std::string_view paragraph);
// Every segment between word boundaries (words and what lies between them), in order.
std::vector<std::pair<Index, Index>> word_segments(std::string_view paragraph);

// A step of the caret: by character, by word, to a visual line's or a paragraph's ends, by a
// page (which keeps the sticky place), or none (which takes the caret's place as the new one).
enum class Step {
  Left,
  Right,
  Word_left,
  Word_right,
  Line_start,
  Line_end,
  Paragraph_start,
  Paragraph_end,
  Page_up,
  Page_down,
  Stay
};

// Text from the clipboard as the document takes it: "\r\n" and a lone "\r" are one break
// ("\n"), and every NUL byte and every byte that is not part of a well-formed UTF-8 sequence
// (overlong forms, surrogates and values above U+10FFFF are not) becomes U+FFFD.
std::string clipboard_text_for_document(std::string_view bytes);

// A state the undo history keeps: the text, the selections and the view's scroll offset.
struct Snapshot {
  std::string contents;
  Sels selections;
  double offset = 0;
};

class Reference {
 public:
  std::string contents;
  Sels selections;
  // The selection a mouse drag is making; the field then holds no selections, or with Ctrl
  // (`drag_adds`) keeps them, one of which the press may have landed on.
  std::optional<Sel> drag;
  bool drag_adds = false;
  std::optional<std::int64_t> drag_pressed_on;
  // A drag that began with a double (triple) click selects whole words (paragraphs): from the
  // one it began on, [first_start, first_end), to the one under the pointer.
  enum class Unit { Character, Word, Paragraph };
  Unit drag_unit = Unit::Character;
  Index first_start = 0;
  Index first_end = 0;
  // A single press inside a selection: the field keeps its selections, and the release puts
  // the caret where the press was, unless the pointer first moves more than the drag threshold
  // along either axis: then the platform's drag of the selection's text [lo, hi) starts, and
  // `drop` is where it would land (none outside the page or strictly within the text). An edit
  // ends a press that has not become a drag and hides a drag's drop place.
  struct Text_press {
    Index lo = 0, hi = 0;
    Pos press;
    Point point;
    bool started = false;
    std::optional<Pos> drop;
  };
  std::optional<Text_press> text_press;
  static constexpr double drag_threshold = 8;
  // The platform's drag of the window's text, while it lasts (it outlives the press when an undo
  // ends the gesture): where the text was taken from, and whether it is over the window.
  struct Dragged {
    Index lo = 0, hi = 0;
    std::string text;
    bool edited = false;  // the document changed since: the text is no longer taken from there
  };
  std::optional<Dragged> dragged;
  bool drag_over_window = false;
  // Where a drag over the page that is not the press's would drop its text.
  std::optional<Pos> drop_hover;
  // What the store holds (last loaded or saved, as read: not clamped) and what "v1.data" holds.
  Persist::Document store;
  std::optional<Persist::Document> file;
  bool window_open = false;
  Size window_size{600, 400};
  Size laid_out{600, 400};  // the size of the last layout: the window's, as of its last refresh
  double offset = 0;        // points scrolled down

  // A window opens on a stored document: its contents, its selections forced into the text.
  void show(const Persist::Document &stored);
  Persist::Document document() const;
  std::vector<std::string> paragraphs() const;
  // The page as last laid out.
  const Layout &layout() const;

  Index last() const { return static_cast<Index>(contents.size()); }  // the highest index
  Index paragraph_start(Index i) const;
  Index paragraph_end(Index i) const;
  // One character step (a grapheme cluster, or the break between paragraphs), from i clamped
  // into the text.
  Index step_left(Index i) const;
  Index step_right(Index i) const;
  // To the end of the next word or the start of the previous one (see the editor's keys).
  Index word_right(Index i) const;
  Index word_left(Index i) const;

  // ---- Requests of the text input system ----
  // Committed text with no range: every selection's text is replaced.
  void replace_selections(std::string_view text);
  // Committed text for a range (forced into the text and onto character starts).
  void replace_range(std::string_view text, Index start, Index stop);
  void insert_newline();
  void delete_(Step step);
  void move(Step step);
  void move_selecting(Step step);
  void move_to(bool selecting, bool end);  // document start or end
  void move_vertical(bool selecting, int d);
  void select_all();

  // ---- The window ----
  // Points in window coordinates, top left. A press outside the laid-out page finds nothing
  // (a drag in progress still ends).
  // With Ctrl (and no Shift) the selections stay and the release adds the one made (in place of
  // those it overlaps, a caret within it included), or a click on one of several (a caret there,
  // or a span holding the place, ends included; the first made) takes it away.
  void press(Point p, int clicks = 1, bool shift = false, bool ctrl = false);
  void drag_to(Point p);
  void release(Point p);
  void scroll(Point p, double delta);
  void refreshed();  // a display refresh: the page is laid out at the window's size
  // The scroll offset as any layout leaves it: within the page.
  void settle();
  // After a keyboard edit or move: the least scroll that shows the newest selection's caret line
  // with a line's height above and below it.
  void follow_caret();

  void save();

  // ---- Undo, redo and the clipboard ----
  // What the clipboard holds (nothing until something is put there).
  std::optional<std::string> clipboard;
  // Steps the history keeps; past this the oldest are dropped.
  static constexpr std::size_t step_limit = 1000;
  // A key press: the edits it makes belong together.
  void key_pressed() { ++action_; }
  // The clock moves on.
  void pause(std::int64_t ms) { now_ms_ += ms; }
  // The end of every user action: carets moved since the last edit close its step.
  void action_ended();
  // Back to the state before the last step (forward to the one undone last), saved, with the
  // view following the caret; a drag in progress ends. Nothing when there is nothing to go to.
  void undo();
  void redo();
  // The selected spans' texts joined by "\n" onto the clipboard; Cut then removes them as one
  // edit. Nothing (the clipboard untouched) when nothing is selected.
  void copy();
  void cut();
  // The clipboard's text, as the document takes it, over every selection (caret or not) as one
  // edit; a text of as many lines as there are (merged) selections, more than one, puts a line
  // at each (a last break ends the last line). Nothing when the clipboard holds no text.
  void paste();

  // ---- Several selections ----
  // Ctrl+D: with the newest selection a caret, every caret on a word selects it; otherwise a
  // selection at the next occurrence of the newest selection's text (within one paragraph,
  // case counting), going round the end, passing over those a selection overlaps. Words a
  // caret gave are searched for as whole words while the selections stay as that left them.
  void next_occurrence();
  // Ctrl+Shift+L: every occurrence, the one searched from last (so newest).
  void all_occurrences();
  // Shift+Alt+Up (d = -1) and Down (+1): a caret on the visual line beyond each caret, at its
  // sticky place, where no selection is.
  void add_carets(int d);
  // Escape: the first selection alone.
  void cancel();
  std::size_t undo_steps() const { return undo_.size(); }

 private:
  // The history: states before each step, and states undone. The edits of one key press join
  // (same kind, carets where the last left them). A later keystroke of a single caret's typing
  // joins the open step when it is of the same kind (typed text, text removed before the caret,
  // text removed after it), within a second, with the carets where the last edit left them and
  // not moved meanwhile, unless a word starts: typed text beginning with white space (unless
  // the step so far ends with some and the new text is all white space) or of several
  // characters holding some; text removed after the caret holding white space (unless all
  // removed so far is). Line breaks, removed selections, commands and edits at several carets
  // are steps of their own.
  enum class Edit_kind { Insert, Delete_before, Delete_after, Delete, Line_break, Other };
  struct Group {
    Edit_kind kind;
    std::int64_t last_ms;
    std::uint64_t action;
    Sels after;
    bool several;
    bool ends_in_space;
    bool all_space;
  };
  std::deque<Snapshot> undo_, redo_;
  std::optional<Group> group_;
  std::uint64_t action_ = 0;
  std::int64_t now_ms_ = 0;
  Snapshot snapshot() const { return Snapshot{contents, selections, offset}; }
  void restore(const Snapshot &s);
  // `text`: what was typed, or what was removed after the caret.
  void record(Edit_kind kind, const Snapshot &before, const Sels &selections_before, std::string_view text = {},
              bool several = false);
  // The selected (not collapsed) spans, sorted, overlapping or touching ones joined.
  std::vector<std::pair<Index, Index>> selected_spans() const;
  // One edit of several spans (sorted, apart), replaced by `text` (or each by its own of
  // `texts`) from the last to the first; one save and one step of its own.
  void edit_ranges(const std::vector<std::pair<Index, Index>> &ranges, std::string_view text,
                   const std::vector<std::string> &texts = {});
  // The occurrences of `query` as the editor's search finds them: each paragraph scanned from
  // its start, a match taken and the scan going on after it; with whole words, a place whose
  // ends are not both word boundaries passed over by a character.
  std::vector<std::pair<Index, Index>> occurrences(const std::string &query, bool whole_words) const;
  // The word at a caret (holding it, else ending at it), as document indices.
  std::optional<std::pair<Index, Index>> word_at(Index i) const;
  // The selections as the last occurrence command left them when it took a caret's word.
  std::optional<Sels> word_selections_;
  // After an occurrence command changed the selections: their places worked out, whether they
  // are words a caret gave noted, the view following the newest.
  void occurrences_taken(bool whole_words);
  // The drag in progress ends as it stands: its selection alone, or with Ctrl added (or a
  // selection clicked on taken away).
  void commit_drag();

  struct Applied {
    Index start, stop, inserted;
  };
  // The handler's loop: every span computed before the first edit, carried over the earlier
  // edits of the same request; spans inside one already edited are skipped.
  void edit_spans(const std::vector<std::pair<Index, Index>> &spans, bool newline, std::string_view text);
  void apply_edit(Index start, Index end, bool newline, std::string_view text);
  void delete_span(Index start, Index end);
  void insert_piece(Index at, std::string_view piece);
  void split(Index at);
  Pos stepped(const Pos &p, Step step, double inset) const;
  void scroll_with_page(Step step);
  void reset_insets();
  bool inside_page(Point p) const;
  // The drag over the window at a point: where its text would drop; its leaving.
  void hover(Point p);
  void leave();
  // The platform's drag ended (dropped here, or given up): the press's gesture ends with it.
  void end_drag();
  // The window's own text dropped at a point: moved there as one step, the caret after it.
  void drop_own(Point p);
  // The word segment or paragraph holding i, as document indices.
  std::pair<Index, Index> unit_at(Index i, Unit unit) const;
  std::int64_t next_id_ = 1;
  std::int64_t new_id();
  mutable std::optional<Layout> layout_;
  mutable std::string layout_contents_;
};

}  // namespace penlark::model

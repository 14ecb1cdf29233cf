/*
 * Keeps a plain reference copy of an edited document: its UTF-8 text, selections, scroll offset,
 * mouse gesture, undo history and clipboard. Positions are byte indexes into the whole text, where
 * a paragraph break takes one byte. Text edits end in apply_edit, which shifts the selections
 * along with the bytes but neither records, saves nor scrolls. Its callers take a snapshot first,
 * then call record, save, settle, reset_insets and follow_caret, in that order. Places on screen
 * come from a layout cached by text and laid-out size, so a resize counts from refreshed onward.
 */
#include "tests/model/reference.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>
#include <utf8proc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <tuple>

namespace penlark::model {

namespace {

// Bytes 0x80 to 0xBF have the top bits 10. The cast comes first because plain char may be signed.
bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

// Returns the offsets between grapheme clusters, with both ends included. Empty text gives just
// {0}, and "e", a two-byte combining mark, "x" gives 0, 3, 4, since no break falls at 1.
std::vector<Index> grapheme_boundaries(std::string_view paragraph) {
  std::vector<Index> out{0};
  const auto *bytes = reinterpret_cast<const utf8proc_uint8_t *>(paragraph.data());
  const auto size = static_cast<Index>(paragraph.size());
  utf8proc_int32_t state = 0;
  utf8proc_int32_t previous = -1;
  for (Index pos = 0; pos < size;) {
    utf8proc_int32_t cp = -1;
    // A malformed byte makes the call return a negative length. Counting it as one byte keeps the
    // loop moving, and cp = -1 marks it so that a break is put on both sides of it.
    utf8proc_ssize_t n = utf8proc_iterate(bytes + pos, size - pos, &cp);
    if (n <= 0) {
      cp = -1;
      n = 1;
    }
    if (pos > 0) {
      bool brk = true;
      if (previous >= 0 && cp >= 0)
        brk = utf8proc_grapheme_break_stateful(previous, cp, &state);
      else
        state = 0;  // a stray byte stands alone; the rules start afresh after it
      if (brk) out.push_back(pos);
    }
    previous = cp;
    pos += n;
  }
  // Without the test an empty paragraph would list 0 twice.
  if (size > 0) out.push_back(size);
  return out;
}

namespace {

// Each segment between word boundaries, and whether it is a word.
std::vector<std::pair<std::pair<Index, Index>, bool>> segments(std::string_view paragraph) {
  std::vector<std::pair<std::pair<Index, Index>, bool>> out;
  if (paragraph.empty()) return out;
  UErrorCode status = U_ZERO_ERROR;
  // The iterator is made once, and each call works on a clone, so setting a text leaves the shared
  // one as it was.
  static const std::unique_ptr<icu::BreakIterator> words(
      icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
  if (!words || U_FAILURE(status)) std::abort();
  // The iterator counts UTF-16 units: each unit's byte offset, and the text's length at the end.
  std::vector<Index> byte_of_unit;
  const auto *bytes = reinterpret_cast<const utf8proc_uint8_t *>(paragraph.data());
  const auto size = static_cast<Index>(paragraph.size());
  for (Index pos = 0; pos < size;) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t n = utf8proc_iterate(bytes + pos, size - pos, &cp);
    if (n <= 0) n = 1;
    byte_of_unit.push_back(pos);
    // A code point above U+FFFF takes two UTF-16 units, so its offset is entered twice. With a
    // four-byte emoji before "a" the table is 0, 0, 4, 5.
    if (cp > 0xFFFF) byte_of_unit.push_back(pos);
    pos += n;
  }
  // The iterator's last boundary is the text's length in units, one past the last unit, and needs
  // an entry too.
  byte_of_unit.push_back(size);
  const icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(paragraph.data(), static_cast<std::int32_t>(paragraph.size())));
  std::unique_ptr<icu::BreakIterator> it(words->clone());
  it->setText(text);
  std::int32_t start = it->first();
  for (std::int32_t end = it->next(); end != icu::BreakIterator::DONE; end = it->next()) {
    // The rule status belongs to the segment that ends at the current boundary. Values below the
    // limit mark spaces and punctuation; numbers, letters, kana and ideographs lie at or above it.
    out.push_back({{byte_of_unit.at(static_cast<std::size_t>(start)), byte_of_unit.at(static_cast<std::size_t>(end))},
                   it->getRuleStatus() >= UBRK_WORD_NONE_LIMIT});
    start = end;
  }
  return out;
}

}  // namespace

std::vector<std::pair<Index, Index>> word_ranges(std::string_view paragraph) {
  std::vector<std::pair<Index, Index>> out;
  for (const auto &[range, word] : segments(paragraph))
    if (word) out.push_back(range);
  return out;
}

// Unlike word_ranges this keeps spaces and punctuation, so the segments cover the paragraph
// without gaps and a double click can find one under any byte.
std::vector<std::pair<Index, Index>> word_segments(std::string_view paragraph) {
  std::vector<std::pair<Index, Index>> out;
  for (const auto &[range, word] : segments(paragraph)) out.push_back(range);
  return out;
}

// The range is tested before the byte is read. The end of the text counts as a boundary although
// no byte stands there.
bool on_character_boundary(std::string_view text, Index i) {
  if (i < 0 || i > static_cast<Index>(text.size())) return false;
  return i == static_cast<Index>(text.size()) || !continuation(text[static_cast<std::size_t>(i)]);
}

// Brings an index from a stored document into the text and back to the first byte of its
// character: in a text holding one two-byte letter, 1 becomes 0 and 9 becomes 2. The test i < n
// keeps the end itself from being read.
Index clamp_stored(std::string_view contents, Index i) {
  const auto n = static_cast<Index>(contents.size());
  i = std::clamp<Index>(i, 0, n);
  while (i > 0 && i < n && continuation(contents[static_cast<std::size_t>(i)])) --i;
  return i;
}

// ---- Selection rules -----------------------------------------------------------------------------

Sel map_for_replace(const Sel &s, Index a, Index b, Index inserted) {
  // Taken before either end moves, since it tells the lower end from the upper one. A caret has
  // both ends at lo, so both go the same way and it stays a caret.
  const Index lo = s.lo();
  auto map = [&](Index i) {
    if (i < a) return i;
    // An end standing at b counts as after the replaced text, unless nothing is replaced. Putting
    // 1 byte in place of 2..5 takes 5 to 3 and 7 to 5; an upper end at 4 goes to 2, a lower end at
    // 4 to 3.
    if (i > b || (i == b && a != b)) return i - (b - a) + inserted;
    // Inside the span, or at a pure insertion point: a caret and a selection's lower end go
    // after the new text, a selection's upper end before it.
    return i == lo ? a + inserted : a;
  };
  Sel out = s;
  out.anchor.index = map(s.anchor.index);
  out.extent.index = map(s.extent.index);
  return out;
}

// Moves the selections and leaves the text alone; the caller changes the bytes to match.
void replace(Sels &sels, Index a, Index b, Index inserted) {
  for (auto &[id, s] : sels) s = map_for_replace(s, a, b, inserted);
}

// Takes the positions a..b out of the selections as if their text were deleted, and remembers what
// splice_in needs to put them back elsewhere. Selections wholly inside leave the map, held
// relative to a; one that reaches in with one end stays, and that end's distance from a is noted
// with true for the upper end, false for the lower.
Splice splice_out(Sels &sels, Index a, Index b) {
  Splice sp;
  sp.length = b - a;
  for (auto it = sels.begin(); it != sels.end();) {
    Sel &s = it->second;
    const Index lo = s.lo();
    const Index hi = s.hi();
    // Both bounds are inclusive, so a caret standing at a or at b travels with the text.
    // Selections that pass this test never reach the overlap notes, so at most one end is noted
    // for each of the others.
    if (a <= lo && hi <= b) {
      Sel moved = s;
      moved.anchor.index -= a;
      moved.extent.index -= a;
      sp.contained[it->first] = moved;
      it = sels.erase(it);
      continue;
    }
    if (a <= hi && hi <= b) sp.overlaps[it->first] = {hi - a, true};
    if (a <= lo && lo <= b) sp.overlaps[it->first] = {lo - a, false};
    s = map_for_replace(s, a, b, 0);
    ++it;
  }
  return sp;
}

// Puts the text that splice_out took back at p, an index in the text without it. Selections still
// in the map are moved first and the contained ones added after, or those would be shifted a
// second time.
void splice_in(Sels &sels, const Splice &sp, Index p) {
  for (auto &[id, s] : sels) {
    const Index lo = s.lo();
    const Index hi = s.hi();
    auto o = sp.overlaps.find(id);
    // The noted end is restored where the text lands on the side that leaves the selection in
    // order: at or before the upper end here, at or after the lower end in the next branch. With p
    // = 10 and a noted distance of 1, the end goes to 11.
    if (o != sp.overlaps.end() && !o->second.second && p <= hi) {
      // It began inside the moved text: it begins there again and still ends where it ended.
      // Which end is which is settled before either moves (the low end may land beyond where
      // the high end stands until it is shifted).
      const bool anchor_low = s.anchor.index < s.extent.index;
      (anchor_low ? s.anchor : s.extent).index = p + o->second.first;
      (anchor_low ? s.extent : s.anchor).index += sp.length;
    } else if (o != sp.overlaps.end() && o->second.second && lo <= p) {
      // It ended inside the moved text: it ends at the same byte of it.
      (s.anchor.index < s.extent.index ? s.extent : s.anchor).index = p + o->second.first;
    } else {
      // Selections the moved text did not touch, or now lying on its wrong side, see a plain
      // insertion at p.
      s = map_for_replace(s, p, p, sp.length);
    }
  }
  for (const auto &[id, s] : sp.contained) {
    Sel moved = s;
    moved.anchor.index += p;
    moved.extent.index += p;
    if (!sels.emplace(id, moved).second) std::abort();  // one field: cannot happen
  }
}

// ---- The document --------------------------------------------------------------------------------

void Reference::show(const Persist::Document &stored) {
  contents = stored.contents;
  selections.clear();
  // Ids are handed out in stored order, so the first stored selection becomes the oldest and the
  // last the newest.
  for (const auto &s : stored.selections)
    selections[new_id()] = Sel{{clamp_stored(contents, s.anchor), false}, {clamp_stored(contents, s.extent), false}, 0};
  drag.reset();
  window_size = {600, 400};
  laid_out = window_size;  // a new window is laid out at its size from the start
  offset = 0;
  text_press.reset();
  dragged.reset();
  drag_over_window = false;
  drop_hover.reset();
  // A window's history starts with it, and the words an occurrence command took.
  word_selections_.reset();
  undo_.clear();
  redo_.clear();
  group_.reset();
}

Persist::Document Reference::document() const {
  Persist::Document d;
  d.contents = contents;
  for (const auto &[id, s] : selections) d.selections.push_back({s.anchor.index, s.extent.index});
  return d;
}

// Gives at least one paragraph, and a break at the very end gives an empty last one: "ab\n" is
// "ab" and "".
std::vector<std::string> Reference::paragraphs() const {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t nl = contents.find('\n', start);
    out.push_back(contents.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) return out;
    start = nl + 1;
  }
}

// The search begins one byte before i, because a break at i ends the paragraph that i is on. In
// "ab\ncd" index 2 gives 0 and index 3 gives 3.
Index Reference::paragraph_start(Index i) const {
  if (i <= 0) return 0;
  auto nl = contents.rfind('\n', static_cast<std::size_t>(i - 1));
  return nl == std::string::npos ? 0 : static_cast<Index>(nl) + 1;
}

// Returns the index of the break itself, or the text's end in the last paragraph. In "ab\ncd"
// index 2 gives 2 and index 3 gives 5.
Index Reference::paragraph_end(Index i) const {
  auto nl = contents.find('\n', static_cast<std::size_t>(std::max<Index>(i, 0)));
  return nl == std::string::npos ? last() : static_cast<Index>(nl);
}

// Takes the last cluster boundary strictly before i, so a place inside a cluster goes to that
// cluster's start. At a paragraph's start the one-byte break is stepped over instead.
Index Reference::step_left(Index i) const {
  i = std::clamp<Index>(i, 0, last());
  if (i == 0) return 0;
  const Index start = paragraph_start(i);
  if (i == start) return i - 1;  // over the break
  const auto bounds = grapheme_boundaries(std::string_view(contents).substr(start, paragraph_end(i) - start));
  Index best = 0;
  for (Index b : bounds)
    if (b < i - start) best = b;
  return start + best;
}

// The mirror of step_left: the first cluster boundary beyond i, or over the break at a paragraph's
// end.
Index Reference::step_right(Index i) const {
  i = std::clamp<Index>(i, 0, last());
  if (i == last()) return i;
  const Index end = paragraph_end(i);
  if (i == end) return i + 1;  // over the break
  const Index start = paragraph_start(i);
  const auto bounds = grapheme_boundaries(std::string_view(contents).substr(start, end - start));
  for (Index b : bounds)
    if (b > i - start) return start + b;
  return end;
}

// Goes to the first word end beyond i, else to the paragraph's end. In "ab cd\nef", 2 goes to 5; 5
// has no word end after it and stands at the break, so it goes to 8.
Index Reference::word_right(Index i) const {
  i = std::clamp<Index>(i, 0, last());
  const Index start = paragraph_start(i);
  const Index end = paragraph_end(i);
  for (const auto &[a, b] : word_ranges(std::string_view(contents).substr(start, end - start)))
    if (start + b > i) return start + b;
  if (i < end || i == last()) return end;
  // Over the break, to the end of the next paragraph's first word (or its end).
  const Index next_end = paragraph_end(i + 1);
  const auto next = word_ranges(std::string_view(contents).substr(i + 1, next_end - i - 1));
  return next.empty() ? next_end : i + 1 + next.front().second;
}

// Goes to the nearest word start before i; the loop overwrites its find, so the last one wins. In
// "ab cd\nef", 6 stands at a paragraph's start and goes to 3, the last word start of the paragraph
// before.
Index Reference::word_left(Index i) const {
  i = std::clamp<Index>(i, 0, last());
  const Index start = paragraph_start(i);
  std::optional<Index> found;
  for (const auto &[a, b] : word_ranges(std::string_view(contents).substr(start, paragraph_end(i) - start)))
    if (start + a < i) found = start + a;
  if (found) return *found;
  if (i > start || i == 0) return start;
  const Index previous_start = paragraph_start(i - 1);
  const auto previous = word_ranges(std::string_view(contents).substr(previous_start, i - 1 - previous_start));
  return previous.empty() ? previous_start : previous_start + previous.back().first;
}

// Ids rise, and the selections are ordered by id, so begin() is the oldest and rbegin() the
// newest. follow_caret, cancel and the occurrence commands rely on that.
std::int64_t Reference::new_id() { return next_id_++; }

void Reference::save() {
  store = document();
  file = store;
}

// ---- Edits -----------------------------------------------------------------------------------

void Reference::insert_piece(Index at, std::string_view piece) {
  // The piece must hold no break; apply_edit cuts the text at breaks first. A caret at the
  // insertion point ends up after the piece.
  replace(selections, at, at, static_cast<Index>(piece.size()));
  contents.insert(static_cast<std::size_t>(at), piece);
}

// The paragraph keeps the bytes before `at`; the rest moves, with the selections on it, into a
// new paragraph after it.
void Reference::split(Index at) {
  // For the selections the tail is lifted out, the break counted in, and the tail set down after
  // it. Splitting "abcd\n" at 2 with carets at 3 and 5: the first is held as 1, the second drops
  // to 3; the break makes that 4; putting the two bytes back at 3 gives 4 and 6.
  const Index end = paragraph_end(at);
  Splice sp = splice_out(selections, at, end);
  replace(selections, at + 1, at + 1, 1);  // the new, empty paragraph
  splice_in(selections, sp, at + 1);
  contents.insert(static_cast<std::size_t>(at), 1, '\n');
}

void Reference::delete_span(Index start, Index end) {
  const Index head_end = paragraph_end(start);
  // Within one paragraph this is a plain replacement, also when the span is empty.
  if (end <= head_end) {
    replace(selections, start, end, 0);
    contents.erase(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
    return;
  }
  // Across paragraphs: the last one loses its head, the first its tail, those between go,
  // and what is left of the last moves onto the end of the first.
  const Index last_start = paragraph_start(end);
  // The bytes of the last paragraph that survive. Deleting 1..9 from "abc\ndef\nghi\n" leaves rest
  // = 2, and a caret at 12 goes to 11, 9 and 5 in the three replacements below, to 3 and back to 5
  // as the rest moves, and to 4 when the emptied paragraph goes: 8 less, as many as the bytes
  // erased.
  const Index rest = paragraph_end(end) - end;
  replace(selections, last_start, end, 0);
  replace(selections, start, head_end, 0);
  replace(selections, start + 1, start + 1 + (last_start - head_end - 1), 0);
  std::vector<std::pair<std::int64_t, bool>> at_join;  // (id, anchor?)
  for (const auto &[id, s] : selections) {
    // Noted before the rest moves, because splice_in sees `start` as a pure insertion point and
    // would push a caret standing there past the arriving text.
    if (s.anchor.index == start) at_join.push_back({id, true});
    if (s.extent.index == start) at_join.push_back({id, false});
  }
  Splice sp = splice_out(selections, start + 1, start + 1 + rest);
  splice_in(selections, sp, start);
  replace(selections, start + rest + 1, start + rest + 2, 0);  // the emptied paragraph goes
  // An end standing at the join stays there (a caret at a paragraph's end, deleting forward).
  for (const auto &[id, anchor] : at_join) {
    auto it = selections.find(id);
    if (it != selections.end()) (anchor ? it->second.anchor : it->second.extent).index = start;
  }
  contents.erase(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

// The one place where the text is edited. It leaves history, saving and scrolling to the caller,
// and the bounds must satisfy start <= end and lie on character boundaries.
void Reference::apply_edit(Index start, Index end, bool newline, std::string_view text) {
  // The mark makes drop_own refuse the text later, since its remembered range may now name other
  // bytes.
  if (dragged) dragged->edited = true;
  // A press on selected text that has not become a drag is forgotten, its range being stale. A
  // started one stays and loses just the place it would drop at.
  if (text_press && !text_press->started) text_press.reset();
  if (text_press) text_press->drop.reset();
  delete_span(start, end);
  if (newline) {
    split(start);
    return;
  }
  // Each "\n" of the text splits the paragraph: no paragraph holds a break.
  Index at = start;
  // Inserting "x\ny" at 4 puts "x" at 4, splits at 5 and puts "y" at 6. After a final break the
  // remaining piece is empty, which leaves a new empty paragraph.
  for (;;) {
    const auto nl = text.find('\n');
    const std::string_view piece = text.substr(0, nl);
    if (!piece.empty()) insert_piece(at, piece);
    if (nl == std::string_view::npos) return;
    at += static_cast<Index>(piece.size());
    split(at);
    at += 1;
    text.remove_prefix(nl + 1);
  }
}

// Makes one edit per span, each recorded and saved by itself. They share an action number and
// follow directly on one another, which is what lets record join them into one undo step.
void Reference::edit_spans(const std::vector<std::pair<Index, Index>> &spans, bool newline, std::string_view text) {
  const Index inserted = newline ? 1 : static_cast<Index>(text.size());
  // What the request is, for the history: one caret's typing or deleting, or something else.
  const bool several = selections.size() > 1;
  Edit_kind kind = newline ? Edit_kind::Line_break : text.empty() ? Edit_kind::Delete : Edit_kind::Insert;
  std::string words(text);
  // With one caret and one span, the side of the caret on which the deleted text lies tells
  // deleting back from deleting forward. Anything else stays a plain Delete, which does not join
  // across actions.
  if (kind == Edit_kind::Delete && selections.size() == 1 && spans.size() == 1 &&
      selections.begin()->second.collapsed()) {
    const Index caret = selections.begin()->second.extent.index;
    const auto [lo, hi] = spans.front();
    if (caret == hi && lo < hi) {
      kind = Edit_kind::Delete_before;
    } else if (caret == lo) {
      kind = Edit_kind::Delete_after;
      // Deleting forward hands the removed text to record, which starts a new step where a word is
      // followed by white space.
      words = contents.substr(static_cast<std::size_t>(lo), static_cast<std::size_t>(hi - lo));
    }
  }
  std::vector<Applied> applied;
  std::vector<std::pair<Index, Index>> done;
  for (const auto &span : spans) {
    // Compared as first named, before any carrying over. A span equal to an earlier one, or lying
    // within an earlier non-empty one with its ends included, is skipped: after 2..6 a caret's
    // 6..6 does nothing.
    const bool covered = std::any_of(done.begin(), done.end(), [&](const auto &d) {
      return d == span || (d.first < d.second && d.first <= span.first && span.second <= d.second);
    });
    if (covered) continue;
    done.push_back(span);
    // Carried over the edits already made, so that it names the text it named at first.
    Index lo = span.first;
    Index hi = span.second;
    for (const auto &e : applied) {
      const Index removed = e.stop - e.start;
      // A start inside replaced text goes after the new text, an end inside it goes before. If
      // 2..5 became 1 byte, the span 7..9 becomes 5..7 and 4..8 becomes 3..6. A span wholly inside
      // would come out reversed, hence the max below.
      const Index nlo = lo < e.start ? lo : lo >= e.stop ? lo - removed + e.inserted : e.start + e.inserted;
      const Index nhi = hi <= e.start ? hi : hi >= e.stop ? hi - removed + e.inserted : e.start;
      lo = nlo;
      hi = std::max(nlo, nhi);
    }
    const Snapshot before = snapshot();
    const Sels selections_before = selections;
    apply_edit(lo, hi, newline, text);
    record(kind, before, selections_before, words, several);
    save();
    applied.push_back({lo, hi, inserted});
  }
  // The spans are one edit, laid out once: the offset is held within the page as it is after
  // all of them. An edit leaves every sticky place stale; the layout after it puts each at its
  // caret.
  if (!done.empty()) {
    settle();
    reset_insets();
  }
}

// The spans are copied out first, since the selections move while edit_spans works.
void Reference::replace_selections(std::string_view text) {
  std::vector<std::pair<Index, Index>> spans;
  for (const auto &[id, s] : selections) spans.push_back({s.lo(), s.hi()});
  edit_spans(spans, false, text);
  follow_caret();
}

void Reference::replace_range(std::string_view text, Index start, Index stop) {
  if (stop < start) std::swap(start, stop);
  start = std::clamp<Index>(start, 0, last());
  stop = std::clamp<Index>(stop, 0, last());
  while (start > paragraph_start(start) && start < paragraph_end(start) &&
         continuation(contents[static_cast<std::size_t>(start)]))
    --start;
  while (stop > paragraph_start(stop) && stop < paragraph_end(stop) &&
         continuation(contents[static_cast<std::size_t>(stop)]))
    ++stop;
  edit_spans({{start, stop}}, false, text);
  follow_caret();
}

void Reference::insert_newline() {
  std::vector<std::pair<Index, Index>> spans;
  for (const auto &[id, s] : selections) spans.push_back({s.lo(), s.hi()});
  edit_spans(spans, true, "");
  follow_caret();
}

namespace {

// Decides for the whole set: one non-empty selection makes a delete, or a move left or right,
// treat the carets beside it as selections too. An empty set counts as collapsed.
bool all_collapsed(const Sels &sels) {
  return std::all_of(sels.begin(), sels.end(), [](const auto &e) { return e.second.collapsed(); });
}

}  // namespace

// Laid out anew when the text or the laid-out size differs from what the cache was made for. The
// reference refers to the cache, so it must not be held across an edit or a refresh.
const Layout &Reference::layout() const {
  if (!layout_ || layout_->size != laid_out || layout_contents_ != contents) {
    layout_ = lay_out(paragraphs(), laid_out);
    layout_contents_ = contents;
  }
  return *layout_;
}

// The inset is the x that moves up and down aim at; here it is set to where each caret now stands.
void Reference::reset_insets() {
  for (auto &[id, s] : selections) s.inset = layout().inset(s.extent);
}

namespace {

// Page moves leave the inset alone, so a run of them over short lines still aims at the first
// column.
bool keeps_inset(Step step) { return step == Step::Page_up || step == Step::Page_down; }

}  // namespace

// A step to the left clings downstream, one to the right upstream; a line's or a paragraph's
// start downstream, its end upstream.
Pos Reference::stepped(const Pos &p, Step step, double inset) const {
  switch (step) {
    case Step::Left:
      return Pos{step_left(p.index), true};
    case Step::Right:
      return Pos{step_right(p.index), false};
    case Step::Word_left:
      return Pos{word_left(p.index), true};
    case Step::Word_right:
      return Pos{word_right(p.index), false};
    case Step::Line_start:
      return layout().line_edge(p, false);
    case Step::Line_end:
      return layout().line_edge(p, true);
    case Step::Paragraph_start: {
      const Index i = std::clamp<Index>(p.index, 0, last());
      // From a paragraph's start it goes on to the start of the one before, and 0 stays 0. In
      // "ab\ncd", 4 goes to 3 and 3 goes to 0.
      return Pos{i > paragraph_start(i) || i == 0 ? paragraph_start(i) : paragraph_start(i - 1), true};
    }
    case Step::Paragraph_end: {
      const Index i = std::clamp<Index>(p.index, 0, last());
      // The mirror: in "ab\ncd", 0 goes to 2 and 2 goes to 5, while the text's end stays.
      return Pos{i < paragraph_end(i) || i == last() ? paragraph_end(i) : paragraph_end(i + 1), false};
    }
    case Step::Page_up:
      return layout().page(p, -1, inset);
    case Step::Page_down:
      return layout().page(p, +1, inset);
    case Step::Stay:
      break;
  }
  return p;
}

// A page move takes the view a page along with the caret.
void Reference::scroll_with_page(Step step) {
  if (selections.empty() || !keeps_inset(step)) return;
  offset += (step == Step::Page_up ? -1 : 1) * layout().size.height;
  settle();
}

// With carets alone, each deletes from where it stands to where the step would take it: a caret at
// 3 stepping left gives 2..3. As soon as one selection is non-empty the step is ignored, selected
// text goes, and carets add empty spans.
void Reference::delete_(Step step) {
  std::vector<std::pair<Index, Index>> spans;
  const bool collapsed = all_collapsed(selections);
  for (const auto &[id, s] : selections) {
    if (!collapsed) {
      spans.push_back({s.lo(), s.hi()});
      continue;
    }
    const Index p = stepped(s.extent, step, s.inset).index;
    spans.push_back({std::min(s.anchor.index, p), std::max(s.anchor.index, p)});
  }
  edit_spans(spans, false, "");
  follow_caret();
}

void Reference::move(Step step) {
  const bool collapsed = all_collapsed(selections);
  for (auto &[id, s] : selections) {
    Pos p;
    // With text selected, left and right collapse to the lower or upper end without stepping, so a
    // caret in the same set stays where it is. Other steps start from the extent.
    if (!collapsed && step == Step::Left)
      p = std::min(s.anchor, s.extent);
    else if (!collapsed && step == Step::Right)
      p = std::max(s.anchor, s.extent);
    else
      p = stepped(s.extent, step, s.inset);
    s.anchor = s.extent = p;
    if (!keeps_inset(step)) s.inset = layout().inset(p);
  }
  scroll_with_page(step);
  follow_caret();
}

void Reference::move_selecting(Step step) {
  for (auto &[id, s] : selections) {
    s.extent = stepped(s.extent, step, s.inset);
    if (!keeps_inset(step)) s.inset = layout().inset(s.extent);
  }
  scroll_with_page(step);
  follow_caret();
}

// Selections are not merged here: several stay separate entries whose extents stand at the same
// place.
void Reference::move_to(bool selecting, bool end) {
  const Pos p = end ? Pos{last(), true} : Pos{0, false};
  for (auto &[id, s] : selections) {
    if (!selecting) s.anchor = p;
    s.extent = p;
    s.inset = layout().inset(p);
  }
  follow_caret();
}

// The inset is left as it was, so passing through a short line does not lose the column.
void Reference::move_vertical(bool selecting, int d) {
  for (auto &[id, s] : selections) {
    const Pos p = layout().vertical(s.extent, d, s.inset);
    if (!selecting) s.anchor = p;
    s.extent = p;
  }
  follow_caret();
}

// Keeps the oldest selection's id if there is one, and needs a new id when the set is empty.
void Reference::select_all() {
  const std::int64_t id = selections.empty() ? new_id() : selections.begin()->first;
  selections = Sels{{id, Sel{{0, false}, {last(), true}, 0}}};
}

// Measured against the size last laid out, not the window's current size, because the layout that
// gives the position is made for that size. The right and bottom edges are outside.
bool Reference::inside_page(Point p) const {
  return p.x >= 0 && p.y >= 0 && p.x < laid_out.width && p.y < laid_out.height;
}

// Paragraphs come without their break, words as segments, so a space or punctuation can be the
// unit: in "ab cd" index 2 gives 2..3. The paragraph's end takes its last segment, and an empty
// paragraph gives an empty range.
std::pair<Index, Index> Reference::unit_at(Index i, Unit unit) const {
  i = std::clamp<Index>(i, 0, last());
  const Index start = paragraph_start(i);
  const Index end = paragraph_end(i);
  if (unit == Unit::Paragraph) return {start, end};
  const auto all = word_segments(std::string_view(contents).substr(start, end - start));
  if (all.empty()) return {start, start};
  for (const auto &[a, b] : all)
    if (i - start < b) return {start + a, start + b};
  return {start + all.back().first, start + all.back().second};
}

// Turns the selection being dragged into a real one, alone or beside the others when the press was
// adding. Does nothing when no drag is on, so press may call it freely.
void Reference::commit_drag() {
  if (!drag) return;
  const Sel s = *drag;
  drag.reset();
  const bool adds = std::exchange(drag_adds, false);
  const std::optional<std::int64_t> on = std::exchange(drag_pressed_on, std::nullopt);
  if (!adds) {
    selections = Sels{{new_id(), s}};
    return;
  }
  // An adding click on an existing selection, without any movement, takes that selection away,
  // provided another one remains.
  if (s.collapsed() && on && selections.size() > 1 && selections.count(*on)) {
    selections.erase(*on);
    return;
  }
  for (auto it = selections.begin(); it != selections.end();) {
    const Sel &o = it->second;
    const bool caret = o.collapsed();
    // Carets touched by the new selection go, its ends included, while a non-empty selection goes
    // only if it shares text with it. With 2..5 dragged, a caret at 5 goes and 5..8 stays.
    const bool goes = caret ? (s.lo() <= o.lo() && o.lo() <= s.hi() && (s.lo() < s.hi() || o.lo() == s.lo()))
                            : (o.lo() < s.hi() && s.lo() < o.hi());
    it = goes ? selections.erase(it) : std::next(it);
  }
  selections[new_id()] = s;
}

void Reference::press(Point p, int clicks, bool shift, bool ctrl) {
  // A press gives up the platform's drag, then ends the gesture in progress as it stands.
  if (dragged) end_drag();
  commit_drag();
  text_press.reset();
  drop_hover.reset();
  if (!inside_page(p)) return;
  const Pos at = layout().position_at(p, offset);
  const bool adds = ctrl && !shift;
  // A plain single press on selected text may be the start of dragging that text, so the
  // selections are left alone until release or until the pointer has moved far enough. Carets
  // cannot match, since lo <= index < hi needs a non-empty span.
  if (clicks == 1 && !shift && !adds) {
    for (const auto &[id, s] : selections) {
      if (s.lo() <= at.index && at.index < s.hi()) {
        text_press = Text_press{s.lo(), s.hi(), at, p, false, std::nullopt};
        return;
      }
    }
  }
  std::optional<Pos> anchor;
  // Shift extends from the oldest selection's anchor, which must be read before the selections are
  // cleared below.
  if (shift && !selections.empty()) anchor = selections.begin()->second.anchor;
  drag_pressed_on.reset();
  if (adds) {
    for (const auto &[id, s] : selections)
      if (s.lo() <= at.index && at.index <= s.hi()) {
        drag_pressed_on = id;
        break;
      }
  } else {
    selections.clear();
  }
  drag_adds = adds;
  drag_unit = Unit::Character;
  // The anchor is looked at before the click count, so a double click with shift extends by
  // character.
  if (anchor) {
    drag = Sel{*anchor, at, 0};
  } else if (clicks == 1) {
    drag = Sel{at, at, 0};
  } else {
    drag_unit = clicks == 2 ? Unit::Word : Unit::Paragraph;
    // The unit first clicked is remembered, so that drag_to can keep it selected whichever way the
    // pointer goes.
    std::tie(first_start, first_end) = unit_at(at.index, drag_unit);
    drag = Sel{{first_start, true}, {first_end, false}, 0};
  }
}

// One of three gestures takes the movement: text already being dragged, a press on selected text
// that may become such a drag, or a selection being extended. Text being dragged is measured
// against the current window size.
void Reference::drag_to(Point p) {
  if (dragged) {
    // The platform's drag takes the pointer: over the window it shows where it would drop.
    const bool over = p.x >= 0 && p.y >= 0 && p.x < window_size.width && p.y < window_size.height;
    if (over) {
      drag_over_window = true;
      hover(p);
    } else if (drag_over_window) {
      drag_over_window = false;
      leave();
    }
    return;
  }
  if (text_press) {
    if (std::abs(p.x - text_press->point.x) > drag_threshold || std::abs(p.y - text_press->point.y) > drag_threshold) {
      const Index lo = text_press->lo, hi = text_press->hi;
      // Going past the threshold on either axis starts the drag and copies the text. No drop place
      // is worked out until the next movement.
      dragged = Dragged{lo, hi, contents.substr(static_cast<std::size_t>(lo), static_cast<std::size_t>(hi - lo))};
      text_press->started = true;
    }
    return;
  }
  if (!drag) return;
  const Pos at = layout().position_at(p, offset);
  drag->inset = p.x;
  if (drag_unit == Unit::Character) {
    drag->extent = at;
    return;
  }
  // The text may have become shorter since the press, so the remembered unit is brought back into
  // it.
  const Index fs = std::clamp<Index>(first_start, 0, last());
  const Index fe = std::clamp<Index>(first_end, fs, last());
  const auto [start, end] = unit_at(at.index, drag_unit);
  // Dragging back past the first unit anchors at its end, so it stays selected. In "ab cd ef" with
  // 3..5 clicked, a pointer at 1 gives anchor 5 and extent 0, and a pointer at 7 gives anchor 3
  // and extent 8.
  if (start < fs) {
    drag->anchor = {fe, false};
    drag->extent = {start, true};
  } else {
    drag->anchor = {fs, true};
    drag->extent = {std::max(end, fe), false};
  }
}

void Reference::release(Point p) {
  if (dragged) {
    const bool over = p.x >= 0 && p.y >= 0 && p.x < window_size.width && p.y < window_size.height;
    if (over) {
      // Cleared first because drop_own calls leave itself, and end_drag would call it again if the
      // flag were still set.
      drag_over_window = false;
      drop_own(p);
    }
    end_drag();
    return;
  }
  if (text_press) {
    // The press on selected text never became a drag, so it acts as a click: one caret where the
    // press was, aiming at the x of the press.
    selections = Sels{{new_id(), Sel{text_press->press, text_press->press, text_press->point.x}}};
    text_press.reset();
    return;
  }
  if (!drag) return;
  // The release point counts as a last movement before the selection is committed.
  drag_to(p);
  commit_drag();
}

void Reference::hover(Point p) {
  std::optional<Pos> at;
  if (inside_page(p)) at = layout().position_at(p, offset);
  if (text_press) {
    if (!text_press->started) return;
    text_press->drop.reset();
    // No drop caret is shown strictly inside the dragged text; its two ends are allowed, although
    // dropping there changes nothing.
    if (at && !(text_press->lo < at->index && at->index < text_press->hi)) text_press->drop = at;
    return;
  }
  // While a selection is being dragged the hover place stays as it was. Otherwise a point outside
  // the page clears it.
  if (!drag) drop_hover = at;
}

void Reference::leave() {
  if (text_press) text_press->drop.reset();
  drop_hover.reset();
}

void Reference::end_drag() {
  if (drag_over_window) {
    drag_over_window = false;
    leave();
  }
  dragged.reset();
  if (text_press && text_press->started) text_press.reset();
}

// Moves the dragged text to p as one undo step and leaves a single caret after it.
void Reference::drop_own(Point p) {
  const std::optional<Pos> at = inside_page(p) ? std::optional<Pos>(layout().position_at(p, offset)) : std::nullopt;
  leave();
  // A reference into `dragged`, which stays set until end_drag. The edits below set its `edited`
  // flag, so that flag has to be tested before them.
  const Dragged &d = *dragged;
  // Nothing when the document changed since the drag began, or the text lands within itself.
  if (!at || d.edited) return;
  if (d.lo <= at->index && at->index <= d.hi) return;
  ++action_;
  const Snapshot before = snapshot();
  const Sels selections_before = selections;
  Index caret = at->index + static_cast<Index>(d.text.size());
  // The later place is edited first, so the earlier indexes stay true. Moving 1..3 of "abcdef" to
  // 5 gives "abcdebcf", then "adebcf", with the caret at 5 + 2 - 2 = 5. Moving it to 0 deletes
  // first and gives "bcadef" with the caret at 2.
  if (at->index > d.hi) {
    apply_edit(at->index, at->index, false, d.text);
    apply_edit(d.lo, d.hi, false, "");
    caret -= d.hi - d.lo;
  } else {
    apply_edit(d.lo, d.hi, false, "");
    apply_edit(at->index, at->index, false, d.text);
  }
  record(Edit_kind::Other, before, selections_before);
  selections = Sels{{new_id(), Sel{{caret, false}, {caret, false}, 0}}};
  // The selections have just changed and the move is complete, so the next edit starts a step of
  // its own.
  group_.reset();
  save();
  settle();
  reset_insets();
  follow_caret();
}

void Reference::scroll(Point p, double delta) {
  // An infinite or NaN delta is ignored, as it would spoil the offset for good. settle runs either
  // way.
  if (inside_page(p) && std::isfinite(delta)) offset += delta;
  settle();
}

// From here on the layout, the hit tests and the scroll limits use the window's new size.
void Reference::refreshed() {
  laid_out = window_size;
  settle();
}

void Reference::follow_caret() {
  if (selections.empty()) return;
  const Layout &page = layout();
  const Pos caret = selections.rbegin()->second.extent;  // the newest selection's
  const double top = page.line_top(caret);
  // On the page's first (last) line everything above (below) it shows, the margin included.
  const std::size_t q = page.paragraph_of(caret.index);
  const std::int64_t line = page.line_of(q, caret);
  const bool first = q == 0 && line == 0;
  const bool last = q + 1 == page.boxes.size() && line + 1 == static_cast<std::int64_t>(page.boxes[q].lines.size());
  const double want_top = first ? 0 : top - line_box_height;
  const double want_bottom = last ? page.height : top + 2 * line_box_height;
  // The least scroll that shows all that; a window too short for it shows the line's top and
  // as much below it as fits.
  const double least = want_bottom - laid_out.height;
  // For a line at 100 in a window 60 high, want_top is 82, want_bottom 136 and least 76, so an
  // offset of 0 becomes 76. In a window 40 high least is 96, above 82, and the smaller of 96 and
  // 100 is taken. clamp needs its bounds in order, which is why the two cases are split.
  offset = least <= want_top ? std::clamp(offset, least, want_top) : std::min(least, top);
  offset = std::clamp(offset, 0.0, page.overflow());
}

// ---- Undo, redo and the clipboard ---------------------------------------------------------------

namespace {

// The length of the well-formed UTF-8 sequence at i, or 0 when none starts there.
std::size_t well_formed_length(std::string_view s, std::size_t i) {
  // Past the end this reads as 0, which fails every tail test, so a sequence cut off by the end of
  // the text counts as malformed.
  auto at = [&](std::size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
  const unsigned b = at(i);
  auto tail = [&](std::size_t k, unsigned lo = 0x80, unsigned hi = 0xBF) { return at(k) >= lo && at(k) <= hi; };
  if (b < 0x80) return 1;
  // Lead bytes 0xC0 and 0xC1 could only begin overlong forms, so they are left out and fall
  // through to 0.
  if (b >= 0xC2 && b <= 0xDF) return tail(i + 1) ? 2 : 0;
  if (b >= 0xE0 && b <= 0xEF) {
    const unsigned lo = b == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
    const unsigned hi = b == 0xED ? 0x9F : 0xBF;  // no surrogates
    return tail(i + 1, lo, hi) && tail(i + 2) ? 3 : 0;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    const unsigned lo = b == 0xF0 ? 0x90 : 0x80;  // no overlong forms
    const unsigned hi = b == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
    return tail(i + 1, lo, hi) && tail(i + 2) && tail(i + 3) ? 4 : 0;
  }
  return 0;
}

// Compares ids and indexes but not wrap sides or insets, so a change in those alone does not end a
// run of typing.
bool same_places(const Sels &a, const Sels &b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto &x, const auto &y) {
    return x.first == y.first && x.second.anchor.index == y.second.anchor.index &&
           x.second.extent.index == y.second.extent.index;
  });
}

}  // namespace

// Makes pasted bytes well-formed UTF-8 with "\n" as the one line break: "a\r\nb\r" becomes
// "a\nb\n".
std::string clipboard_text_for_document(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size();) {
    if (bytes[i] == '\r') {
      out += '\n';
      i += i + 1 < bytes.size() && bytes[i + 1] == '\n' ? 2 : 1;
      continue;
    }
    // NUL is well formed as UTF-8, so it has to be singled out to be replaced as well.
    const std::size_t n = bytes[i] == '\0' ? 0 : well_formed_length(bytes, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      // Moves on by one byte only, so a three-byte sequence missing its last byte gives two
      // replacement characters.
      ++i;
    } else {
      out += bytes.substr(i, n);
      i += n;
    }
  }
  return out;
}

namespace {

// Unicode's white space characters, as UTF-8.
const std::string_view white_space[] = {
    "\t",           "\n",           "\v",           "\f",           "\r",           " ",
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
    "\xE3\x80\x80"};

// The white space character the text starts with at byte i, if any: its length.
std::size_t space_at(std::string_view text, std::size_t i) {
  for (std::string_view w : white_space)
    if (text.substr(i, w.size()) == w) return w.size();
  return 0;
}

// The text's characters split into white space and the rest: (is space) per character, where a
// character is a white space sequence or one byte that starts no such sequence and the
// continuation bytes after it.
std::vector<bool> space_runs(std::string_view text) {
  std::vector<bool> out;
  for (std::size_t i = 0; i < text.size();) {
    if (const std::size_t n = space_at(text, i)) {
      out.push_back(true);
      i += n;
      continue;
    }
    out.push_back(false);
    ++i;
    while (i < text.size() && continuation(text[i])) ++i;
  }
  return out;
}

}  // namespace

// Adds the edit just made to the history, either as a new step or as part of the step before. It
// must run after the edit, because it keeps the current selections to compare with the start of
// the next one.
void Reference::record(Edit_kind kind, const Snapshot &before, const Sels &selections_before, std::string_view text,
                       bool several) {
  const std::vector<bool> chars = space_runs(text);
  const bool any = std::find(chars.begin(), chars.end(), true) != chars.end();
  const bool all = std::find(chars.begin(), chars.end(), false) == chars.end();
  const bool typing = kind == Edit_kind::Insert || kind == Edit_kind::Delete_before || kind == Edit_kind::Delete_after;
  // Joining needs the same kind of edit, starting exactly where the last one left the selections.
  // Within one action that is enough.
  bool joins = group_ && group_->kind == kind && same_places(group_->after, selections_before);
  if (joins && group_->action != action_) {
    // Across actions, joining is for a single caret's typing or deleting with at most 1000 ms
    // since the last edit.
    joins = typing && !several && !group_->several && now_ms_ - group_->last_ms <= 1000;
    // Typed white space continues a step that ends in white space; other text continues it unless
    // it begins with a space or is longer than one character and holds one. Typing "a", space,
    // space, "b" gives two steps: "a", then both spaces with "b".
    if (joins && kind == Edit_kind::Insert)
      joins = (group_->ends_in_space && all) || (!(!chars.empty() && chars.front()) && !(chars.size() > 1 && any));
    // Deleting forward runs through spaces into a word in one step, but a space after a word
    // starts a new one.
    if (joins && kind == Edit_kind::Delete_after) joins = !any || group_->all_space;
  }
  // The snapshot is kept only when a step begins, so undoing a joined step goes back to before its
  // first edit. Past the limit the oldest step is dropped.
  if (!joins) {
    undo_.push_back(before);
    if (undo_.size() > step_limit) undo_.pop_front();
  }
  redo_.clear();
  // The new group is built from the old one before replacing it, so `several` and the all-space
  // mark carry over while edits join.
  group_ = Group{kind,
                 now_ms_,
                 action_,
                 selections,
                 several || (joins && group_->several),
                 !chars.empty() && chars.back(),
                 all && (!joins || group_->all_space)};
}

// If the selections moved after the last edit, the next edit must not join it, even if they come
// back to the same place by then.
void Reference::action_ended() {
  if (group_ && !same_places(group_->after, selections)) group_.reset();
}

// Brings back text, selections and offset together, and ends gestures whose indexes belong to the
// text being replaced. A platform drag goes on, but is marked so that it can no longer drop.
void Reference::restore(const Snapshot &s) {
  contents = s.contents;
  selections = s.selections;
  offset = s.offset;
  drag.reset();
  text_press.reset();
  drop_hover.reset();
  if (dragged) dragged->edited = true;
  group_.reset();
  save();
  settle();
  follow_caret();
}

void Reference::undo() {
  if (undo_.empty()) return;
  redo_.push_back(snapshot());
  // Taken out before pop_back destroys the entry it came from.
  const Snapshot back = std::move(undo_.back());
  undo_.pop_back();
  restore(back);
}

void Reference::redo() {
  if (redo_.empty()) return;
  // Pushed directly rather than through record, which would clear the steps still to be redone.
  undo_.push_back(snapshot());
  if (undo_.size() > step_limit) undo_.pop_front();
  const Snapshot forward = std::move(redo_.back());
  redo_.pop_back();
  restore(forward);
}

// The selected text in document order, carets left out. Spans that overlap or merely touch become
// one: 1..3 and 3..5 give 1..5.
std::vector<std::pair<Index, Index>> Reference::selected_spans() const {
  std::vector<std::pair<Index, Index>> spans;
  for (const auto &[id, s] : selections)
    if (!s.collapsed()) spans.push_back({s.lo(), s.hi()});
  std::sort(spans.begin(), spans.end());
  std::vector<std::pair<Index, Index>> out;
  for (const auto &span : spans) {
    if (!out.empty() && span.first <= out.back().second)
      out.back().second = std::max(out.back().second, span.second);
    else
      out.push_back(span);
  }
  return out;
}

// With nothing selected the clipboard keeps what it had. Several spans are joined by a break,
// which paste can split apart again.
void Reference::copy() {
  const auto spans = selected_spans();
  if (spans.empty()) return;
  std::string text;
  for (std::size_t k = 0; k < spans.size(); ++k) {
    if (k > 0) text += '\n';
    const auto [lo, hi] = spans[k];
    text += contents.substr(static_cast<std::size_t>(lo), static_cast<std::size_t>(hi - lo));
  }
  clipboard = std::move(text);
}

void Reference::cut() {
  const auto spans = selected_spans();
  if (spans.empty()) return;
  // Copied first, while the spans still name the text.
  copy();
  edit_ranges(spans, "");
}

void Reference::paste() {
  if (!clipboard) return;
  const std::string text = clipboard_text_for_document(*clipboard);
  if (text.empty()) return;
  // Every selection, carets too; overlapping ones, ones starting together and carets on or at
  // the end of a span act as one.
  std::vector<std::pair<Index, Index>> spans;
  for (const auto &[id, s] : selections) spans.push_back({s.lo(), s.hi()});
  std::sort(spans.begin(), spans.end());
  std::vector<std::pair<Index, Index>> merged;
  for (const auto &span : spans) {
    const bool caret = span.first == span.second;
    // Non-empty spans that merely touch stay apart here, unlike in selected_spans: 1..3 and 3..5
    // each receive the paste.
    if (!merged.empty() && (span.first < merged.back().second || span.first == merged.back().first ||
                            (caret && span.first <= merged.back().second)))
      merged.back().second = std::max(merged.back().second, span.second);
    else
      merged.push_back(span);
  }
  // Its lines, a break at its very end ending the last one.
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1)
    lines.push_back(text.substr(from, nl - from));
  if (from < text.size()) lines.push_back(text.substr(from));
  // When there are as many lines as places, each place gets its own line, first to first.
  // Otherwise every place gets the whole text.
  if (merged.size() > 1 && lines.size() == merged.size())
    edit_ranges(merged, "", lines);
  else
    edit_ranges(merged, text);
}

// Replaces several ranges as one undo step, with one snapshot and one save. The ranges must be
// sorted and must not overlap; `texts` is either empty or holds one entry per range.
void Reference::edit_ranges(const std::vector<std::pair<Index, Index>> &ranges, std::string_view text,
                            const std::vector<std::string> &texts) {
  if (ranges.empty()) return;
  ++action_;  // a command of its own
  const Snapshot before = snapshot();
  const Sels selections_before = selections;
  // From the last range to the first, so an edit does not shift the ranges still to come.
  for (std::size_t k = ranges.size(); k-- > 0;)
    apply_edit(ranges[k].first, ranges[k].second, false, texts.empty() ? text : std::string_view(texts[k]));
  record(Edit_kind::Other, before, selections_before);
  group_.reset();  // the next typing starts a step of its own
  save();
  settle();
  reset_insets();
  follow_caret();
}

// The lower bound is applied last, so the offset cannot come out negative.
void Reference::settle() { offset = std::max(0.0, std::min(offset, layout().overflow())); }

// ---- Several selections --------------------------------------------------------------------------

std::optional<std::pair<Index, Index>> Reference::word_at(Index i) const {
  // A word that holds i wins over one that merely ends at it. In "ab cd" index 2 gives 0..2,
  // because the space after it is no word.
  const Index start = paragraph_start(i);
  const Index end = paragraph_end(i);
  std::optional<std::pair<Index, Index>> ending;
  for (const auto &[a, b] : word_ranges(std::string_view(contents).substr(start, end - start))) {
    if (start + a <= i && i < start + b) return std::pair{start + a, start + b};
    if (start + b == i) ending = std::pair{start + a, start + b};
  }
  return ending;
}

// Finds matches from left to right without overlap, one paragraph at a time, so "aa" is found once
// in "aaa" and a query holding a break is not found.
std::vector<std::pair<Index, Index>> Reference::occurrences(const std::string &query, bool whole_words) const {
  std::vector<std::pair<Index, Index>> out;
  const auto n = static_cast<Index>(query.size());
  if (n == 0) return out;
  for (Index start = 0; start <= last(); start = paragraph_end(start) + 1) {
    const Index end = paragraph_end(start);
    const std::string_view text = std::string_view(contents).substr(start, end - start);
    std::vector<Index> boundaries;
    if (whole_words)
      for (const auto &[a, b] : word_segments(text)) {
        boundaries.push_back(a);
        boundaries.push_back(b);
      }
    auto boundary = [&](Index k) {
      return k == 0 || k == static_cast<Index>(text.size()) ||
             std::find(boundaries.begin(), boundaries.end(), k) != boundaries.end();
    };
    for (Index at = 0; at + n <= static_cast<Index>(text.size());) {
      const std::size_t found = text.find(query, static_cast<std::size_t>(at));
      if (found == std::string_view::npos) break;
      const auto f = static_cast<Index>(found);
      if (whole_words && !(boundary(f) && boundary(f + n))) {
        // A match refused for not being whole words is retried one character further on, not past
        // its end, since an accepted match may overlap it.
        at = f + 1;
        while (at < static_cast<Index>(text.size()) && continuation(text[static_cast<std::size_t>(at)])) ++at;
        continue;
      }
      out.push_back({start + f, start + f + n});
      at = f + n;
    }
  }
  return out;
}

namespace {

// The start clings downstream and the end upstream, so at a soft wrap both stay with the selected
// text.
Sel over(std::pair<Index, Index> span) { return Sel{{span.first, true}, {span.second, false}, 0}; }

// Touching is no overlap, but a caret strictly inside the span is.
bool overlaps(const Sels &sels, std::pair<Index, Index> m) {
  return std::any_of(sels.begin(), sels.end(),
                     [&](const auto &e) { return m.first < e.second.hi() && e.second.lo() < m.second; });
}

}  // namespace

// The copy is made after the insets are reset, so it equals the selections as they now stand. A
// later occurrence command compares the two to see whether it still looks for whole words.
void Reference::occurrences_taken(bool whole_words) {
  reset_insets();
  if (whole_words)
    word_selections_ = selections;
  else
    word_selections_.reset();
  follow_caret();
}

// With a caret as the newest selection, carets turn into the words at them. Otherwise one more
// occurrence of the newest selection's text is added.
void Reference::next_occurrence() {
  if (selections.empty()) return;
  const bool whole_words = word_selections_ && *word_selections_ == selections;
  const Sel newest = selections.rbegin()->second;
  if (newest.collapsed()) {
    Sels next;
    std::set<std::pair<Index, Index>> words;
    bool changed = false;
    for (const auto &[id, s] : selections) {
      const auto w = s.collapsed() ? word_at(s.extent.index) : std::nullopt;
      if (!w) {
        next[id] = s;
        continue;
      }
      changed = true;
      // Two carets in one word would select it twice, so the older one keeps its id and the other
      // goes.
      if (words.insert(*w).second) next[id] = over(*w);
    }
    if (!changed) return;
    selections = next;
    occurrences_taken(true);
    return;
  }
  const std::string query = contents.substr(newest.lo(), newest.hi() - newest.lo());
  if (query.find('\n') != std::string::npos) return;
  const auto all = occurrences(query, whole_words);
  std::optional<std::pair<Index, Index>> found;
  // Looks from the newest selection's end onward, then in the next loop from the top of the text.
  // In "ab ab ab" with 3..5 selected the first call adds 6..8, the second 0..2.
  for (const auto &m : all)
    if (m.first >= newest.hi() && !overlaps(selections, m)) {
      found = m;
      break;
    }
  for (const auto &m : all)
    if (!found && m.first < newest.hi() && !overlaps(selections, m)) found = m;
  if (!found) return;
  selections[new_id()] = over(*found);
  occurrences_taken(whole_words);
}

// Selects every match of the newest selection's text, or of the word at its caret. Matches
// overlapping that source are left out and the source itself is kept.
void Reference::all_occurrences() {
  if (selections.empty()) return;
  bool whole_words = word_selections_ && *word_selections_ == selections;
  Sel source = selections.rbegin()->second;
  if (source.collapsed()) {
    const auto w = word_at(source.extent.index);
    if (!w) return;
    source = over(*w);
    whole_words = true;
  }
  const std::string query = contents.substr(source.lo(), source.hi() - source.lo());
  if (query.find('\n') != std::string::npos) return;
  std::vector<std::pair<Index, Index>> kept;
  for (const auto &m : occurrences(query, whole_words))
    if (!(m.first < source.hi() && source.lo() < m.second)) kept.push_back(m);
  std::vector<std::pair<Index, Index>> after = kept, before;
  after.push_back({source.lo(), source.hi()});
  for (const auto &[id, s] : selections) before.push_back({s.lo(), s.hi()});
  std::sort(after.begin(), after.end());
  std::sort(before.begin(), before.end());
  // If the same spans are selected already, ids, insets and the view stay as they are.
  if (after == before) return;
  selections.clear();
  for (const auto &m : kept) selections[new_id()] = over(m);
  // Added last so that it is the newest again: the view follows it, and the next command takes its
  // text.
  selections[new_id()] = source;
  occurrences_taken(whole_words);
}

// Adds a caret one visual line above or below each selection's extent, aiming at its inset.
void Reference::add_carets(int d) {
  const Layout &page = layout();
  std::vector<Sel> added;
  for (const auto &[id, s] : selections) {
    const std::size_t q = page.paragraph_of(s.extent.index);
    // The line's number in the whole page. Extents on the first or last line have nowhere to go
    // and are skipped.
    const std::int64_t line = page.lines_before[q] + page.line_of(q, s.extent) + d;
    if (line < 0 || line >= page.line_count) continue;
    const Pos p = page.vertical(s.extent, d, s.inset);
    // A place already held by a selection, or by a caret just made from another one, gets no
    // second caret.
    const bool held = std::any_of(selections.begin(), selections.end(),
                                  [&](const auto &e) { return e.second.lo() <= p.index && p.index <= e.second.hi(); });
    const bool made = std::any_of(added.begin(), added.end(), [&](const Sel &a) { return a.extent.index == p.index; });
    if (held || made) continue;
    added.push_back(Sel{p, p, s.inset});
  }
  if (added.empty()) return;
  auto order = [](const Pos &a) { return std::pair{a.index, a.downstream}; };
  // Ids follow the direction of travel, so the caret farthest up or down is the newest and
  // follow_caret brings it into view.
  std::sort(added.begin(), added.end(), [&](const Sel &a, const Sel &b) {
    return d > 0 ? order(a.extent) < order(b.extent) : order(b.extent) < order(a.extent);
  });
  for (const Sel &a : added) selections[new_id()] = a;
  follow_caret();
}

void Reference::cancel() {
  if (selections.size() < 2) return;
  // A copy, not a reference, because the map it comes from is replaced on the next line. The
  // oldest selection is the one kept.
  const auto main = *selections.begin();
  selections = Sels{main};
  follow_caret();
}

}  // namespace penlark::model

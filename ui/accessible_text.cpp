#include "ui/accessible_text.h"

#include <algorithm>
#include <unordered_set>

#include "std/utf8.h"

namespace penlark::ui {

std::int64_t Accessible_window::size() const {
  std::int64_t n = pieces.empty() ? 0 : static_cast<std::int64_t>(pieces.size()) - 1;
  for (const Accessible_piece &p : pieces) n += p.to - p.from;
  return n;
}

std::string Accessible_window::text() const {
  std::string out;
  out.reserve(static_cast<std::size_t>(size()));
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    if (k > 0) out += '\n';
    out += pieces[k].bytes();
  }
  return out;
}

namespace {

struct Paragraph {
  Id id;
  Shared_text text;
  Index first = 0;
  std::int64_t size() const { return static_cast<std::int64_t>(text.size()); }
};

class Field {
 public:
  Field(const Visited_view &field, const Text_field_record &record)
      : field_(field), record_(record), positions_(Text_field::text_positions(record)) {}

  Index positions() const { return positions_; }

  std::optional<Paragraph> at(Index i) const {
    if (i < 0 || i >= positions_) return std::nullopt;
    const auto view = Visited::descendant(field_, Text_field::lookup_by_text_position(record_, i));
    if (!view) return std::nullopt;
    const Text_record *text = text_val(view->view);
    if (!text) return std::nullopt;
    return Paragraph{id(view->view), text->text, view->ctx.env.prefix.text_positions};
  }
  std::optional<Paragraph> before(const Paragraph &p) const { return at(p.first - 1); }
  std::optional<Paragraph> after(const Paragraph &p) const { return at(p.first + p.size() + 1); }

 private:
  const Visited_view &field_;
  const Text_field_record &record_;
  Index positions_;
};

Accessible_piece piece(const Paragraph &p, std::int64_t from, std::int64_t to) {
  const bool whole = from == 0 && to == p.size();
  return {p.id, from, to, p.size(),
          whole ? p.text
                : Shared_text(std::string_view(p.text).substr(static_cast<std::size_t>(from),
                                                              static_cast<std::size_t>(to - from)))};
}

Accessible_piece whole(const Paragraph &p) { return piece(p, 0, p.size()); }

// The caret's paragraph, or the part of it around the caret (at most `budget` bytes, half of it
// before the caret as far as the paragraph's start allows), cut at character starts.
Accessible_piece around(const Paragraph &p, std::int64_t at, std::int64_t budget) {
  const std::string_view all = p.text;
  const std::int64_t size = p.size();
  if (size <= budget) return whole(p);
  std::int64_t from = utf8::char_start_at_or_after(all, std::max<std::int64_t>(0, at - budget / 2));
  std::int64_t to = std::min(size, from + budget);
  if (to < size) to = utf8::char_start_at_or_before(all, to);
  return piece(p, std::min(from, at), std::max(to, at));
}

// The piece of the caret's paragraph kept from the window before: the same bytes, or, after an
// edit, the same start and an end moved by the change of length (an edit at the caret lies
// inside the piece). None when it no longer holds the caret with room on a cut side, or has
// grown past twice the budget.
std::optional<Accessible_piece> kept(const Paragraph &p, std::int64_t at, const Accessible_piece &before,
                                     std::int64_t budget) {
  const std::string_view all = p.text;
  const std::int64_t size = p.size();
  std::int64_t from = before.from, to = before.to + size - before.paragraph_size;
  from = utf8::char_start_at_or_before(all, std::clamp<std::int64_t>(from, 0, size));
  to = utf8::char_start_at_or_after(all, std::clamp<std::int64_t>(to, from, size));
  const std::int64_t room = budget / 8;
  if (at < from || at > to || to - from > 2 * budget) return std::nullopt;
  if ((from > 0 && at - from < room) || (to < size && to - at < room)) return std::nullopt;
  return piece(p, from, to);
}

}  // namespace

std::optional<Accessible_window> accessible_window(const Root &root, Id field_id, const Accessible_window *previous,
                                                   const Accessible_limits &limits) {
  const auto visited = Visited::descendant(Visited::of_root(root), field_id);
  if (!visited) return std::nullopt;
  const auto *record = text_field_val(visited->view);
  if (!record || record->selections.empty()) return std::nullopt;
  const Field field(*visited, *record);
  const Selection &main = record->selections.begin()->second;
  const Index caret = std::clamp<Index>(main.extent.index, 0, std::max<Index>(field.positions() - 1, 0));
  const std::optional<Paragraph> home = field.at(caret);
  if (!home) return std::nullopt;
  const std::int64_t at = utf8::char_start_at_or_before(home->text, caret - home->first);

  std::optional<Accessible_piece> centre;
  if (previous)
    for (const Accessible_piece &p : previous->pieces)
      if (p.paragraph == home->id && p.cut()) centre = kept(*home, at, p, limits.piece_bytes);
  if (!centre) centre = around(*home, at, limits.piece_bytes);

  std::vector<Accessible_piece> before, after;
  // The paragraphs beside it, whole while they fit in their side's room; the one that does not
  // fit gives the part of it next to the caret's paragraph, and the side ends there.
  if (centre->from == 0) {
    std::int64_t room = limits.side_bytes;
    std::optional<Paragraph> p = home;
    for (int k = 0; k < limits.neighbours && (p = field.before(*p)); ++k) {
      room -= 1;  // the break
      if (p->size() <= room) {
        before.push_back(whole(*p));
        room -= p->size();
        continue;
      }
      const std::int64_t from = utf8::char_start_at_or_after(p->text, p->size() - std::max<std::int64_t>(room, 0));
      if (from < p->size()) before.push_back(piece(*p, from, p->size()));
      break;
    }
  }
  if (centre->to == home->size()) {
    std::int64_t room = limits.side_bytes;
    std::optional<Paragraph> p = home;
    for (int k = 0; k < limits.neighbours && (p = field.after(*p)); ++k) {
      room -= 1;
      if (p->size() <= room) {
        after.push_back(whole(*p));
        room -= p->size();
        continue;
      }
      const std::int64_t to = utf8::char_start_at_or_before(p->text, std::max<std::int64_t>(room, 0));
      if (to > 0) after.push_back(piece(*p, 0, to));
      break;
    }
  }

  Accessible_window w;
  w.pieces.assign(before.rbegin(), before.rend());
  w.pieces.push_back(*centre);
  w.pieces.insert(w.pieces.end(), after.begin(), after.end());
  // The caret's piece starts `offset` bytes into the window's text; the pieces before it are
  // whole but for the first, which ends where its paragraph does.
  std::int64_t offset = 0;
  for (const Accessible_piece &p : before) offset += p.to - p.from + 1;
  w.start = home->first + centre->from - offset;
  w.caret = offset + (at - centre->from);
  w.anchor = std::clamp<std::int64_t>(main.anchor.index - w.start, 0, w.size());
  return w;
}

namespace {

// Splices made one after the other on a text, kept as few and as small as what they change:
// one that starts where the one before ended its insertion joins it (a paragraph that left the
// window and one that came into it stay apart, as what they are), and each gives up the bytes
// at its ends that it would only put back (cut at character starts).
class Splices {
 public:
  enum class Kind { Change, Removal, Insertion };
  explicit Splices(std::string text) : text_(std::move(text)) {}

  void add(std::int64_t at, std::int64_t removed, std::string inserted, Kind kind = Kind::Change) {
    std::string gone = text_.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(removed));
    text_.replace(static_cast<std::size_t>(at), static_cast<std::size_t>(removed), inserted);
    const bool joins = !out_.empty() && at == out_.back().at + static_cast<std::int64_t>(out_.back().inserted.size()) &&
                       (kinds_.back() == kind || kinds_.back() == Kind::Change || kind == Kind::Change);
    if (joins) {
      out_.back().removed += removed;
      out_.back().inserted += inserted;
      gone_.back() += gone;
      if (kind == Kind::Change) kinds_.back() = Kind::Change;
    } else {
      out_.push_back({at, removed, std::move(inserted)});
      gone_.push_back(std::move(gone));
      kinds_.push_back(kind);
    }
  }

  std::vector<Accessible_splice> done() {
    std::vector<Accessible_splice> out;
    for (std::size_t k = 0; k < out_.size(); ++k) {
      Accessible_splice s = std::move(out_[k]);
      const std::string_view a = gone_[k], b = s.inserted;
      const std::size_t most = std::min(a.size(), b.size());
      std::size_t prefix = 0;
      while (prefix < most && a[prefix] == b[prefix]) ++prefix;
      prefix = static_cast<std::size_t>(utf8::char_start_at_or_before(a, static_cast<std::int64_t>(prefix)));
      std::size_t suffix = 0;
      while (suffix < most - prefix && a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix]) ++suffix;
      suffix = a.size() -
               static_cast<std::size_t>(utf8::char_start_at_or_after(a, static_cast<std::int64_t>(a.size() - suffix)));
      s.at += static_cast<std::int64_t>(prefix);
      s.removed -= static_cast<std::int64_t>(prefix + suffix);
      s.inserted = s.inserted.substr(prefix, s.inserted.size() - prefix - suffix);
      if (s.removed > 0 || !s.inserted.empty()) out.push_back(std::move(s));
    }
    return out;
  }

 private:
  std::string text_;
  std::vector<Accessible_splice> out_;
  std::vector<std::string> gone_;  // what each of out_ removed
  std::vector<Kind> kinds_;
};

}  // namespace

std::vector<Accessible_splice> accessible_splices(const Accessible_window *from, const Accessible_window &to) {
  const std::vector<Accessible_piece> none;
  const std::vector<Accessible_piece> &old = from ? from->pieces : none;
  const std::vector<Accessible_piece> &next = to.pieces;
  Splices splices(from ? from->text() : std::string());

  // The pieces' lengths as the splices so far left them.
  std::vector<std::int64_t> lengths;
  for (const Accessible_piece &p : old) lengths.push_back(p.to - p.from);
  auto offset = [&](std::size_t k) {
    std::int64_t at = 0;
    for (std::size_t j = 0; j < k; ++j) at += lengths[j] + 1;
    return at;
  };
  // A piece goes with the break before it, or with the one after it when it is the first.
  auto remove = [&](std::size_t k) {
    if (lengths.size() == 1)
      splices.add(0, lengths[0], "", Splices::Kind::Removal);
    else if (k == 0)
      splices.add(0, lengths[0] + 1, "", Splices::Kind::Removal);
    else
      splices.add(offset(k) - 1, lengths[k] + 1, "", Splices::Kind::Removal);
    lengths.erase(lengths.begin() + static_cast<std::ptrdiff_t>(k));
  };
  auto insert = [&](std::size_t k, std::string_view bytes) {
    if (lengths.empty())
      splices.add(0, 0, std::string(bytes), Splices::Kind::Insertion);
    else if (k == 0)
      splices.add(0, 0, std::string(bytes) + "\n", Splices::Kind::Insertion);
    else
      splices.add(offset(k) - 1, 0, "\n" + std::string(bytes), Splices::Kind::Insertion);
    lengths.insert(lengths.begin() + static_cast<std::ptrdiff_t>(k), static_cast<std::int64_t>(bytes.size()));
  };

  std::unordered_set<std::int64_t> in_old, in_next;
  for (const Accessible_piece &p : old) in_old.insert(p.paragraph.value);
  for (const Accessible_piece &p : next) in_next.insert(p.paragraph.value);
  std::size_t i = 0, j = 0, k = 0;
  while (i < old.size() || j < next.size()) {
    if (i < old.size() && !in_next.count(old[i].paragraph.value)) {
      remove(k);
      ++i;
    } else if (j < next.size() && !in_old.count(next[j].paragraph.value)) {
      insert(k, next[j].bytes());
      ++j;
      ++k;
    } else if (i < old.size() && j < next.size() && old[i].paragraph == next[j].paragraph) {
      if (!(old[i] == next[j]) && old[i].bytes() != next[j].bytes()) {
        splices.add(offset(k), lengths[k], std::string(next[j].bytes()));
        lengths[k] = next[j].to - next[j].from;
      }
      ++i;
      ++j;
      ++k;
    } else {
      // The paragraphs in both are not in the same order: no piecewise change describes it.
      Splices whole(from ? from->text() : std::string());
      whole.add(0, from ? from->size() : 0, to.text());
      return whole.done();
    }
  }
  return splices.done();
}

}  // namespace penlark::ui

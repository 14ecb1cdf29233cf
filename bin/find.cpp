/*
 * Searches the document paragraph by paragraph and reports matches as spans of document indices.
 * An index counts the bytes before it plus one for each paragraph break, so every walk keeps the
 * current paragraph's first index and adds it to, or takes it from, the offsets the pattern works
 * with. The searches for the next, the previous and all matches rest on one forward scan, which
 * its callback ends by returning false. Ranges bound where a match starts, not where it ends.
 */
#include "bin/find.h"

#include <algorithm>
#include <string_view>

#include "std/utf8.h"

namespace penlark::editor::find {

namespace {

// The reference points into the tree, so the root must outlive its use.
const ui::Children &paragraphs_of(const ui::Root &root) {
  const ui::View scroll = ui::children(root.view).at(0);
  return ui::stack_val_exn(ui::children(scroll).at(0)).children;
}

// Paragraphs this long are scanned from where the search starts even when matches may overlap.
constexpr std::int64_t scanned_whole = 1 << 20;

// The last match starting in [lo, hi), looking back from hi in windows growing fourfold, so
// that a match near hi costs a window's scan.
std::optional<Span> last_in(const Pattern &pattern, const ui::Root &root, ui::Index lo, ui::Index hi) {
  // With hi at 1000000 the first window is [934464, 1000000), the next [672320, 934464), the third
  // the rest down to 0. The windows meet without overlapping, so the first one with a match holds
  // the last match of the range.
  ui::Index window = 64 * 1024;
  while (hi > lo) {
    const ui::Index from = std::max(lo, hi - window);
    std::optional<Span> last;
    for_each_match(pattern, root, from, hi, [&](Span s) {
      last = s;
      return true;
    });
    if (last) return last;
    hi = from;
    window *= 4;
  }
  return std::nullopt;
}

}  // namespace

// One past the last valid index, since the last paragraph counts a break too: "ab" and "cd" give
// 6, so an empty match at index 5, the very end, still lies below this bound.
ui::Index document_end(const ui::Root &root) { return paragraphs_of(root).metrics().text_positions; }

void for_each_match(const Pattern &pattern, const ui::Root &root, ui::Index from, ui::Index to,
                    const std::function<bool(Span)> &f, const std::atomic<bool> *stop) {
  if (!pattern.searchable() || from >= to) return;
  const ui::Children &paragraphs = paragraphs_of(root);
  from = std::max<ui::Index>(from, 0);
  const std::optional<ui::Children::Found> first = paragraphs.find_text_position(from);
  if (!first) return;
  ui::Index p = first->before.text_positions;  // the paragraph's first index
  bool going = true;
  // One callback for every paragraph (made once, not per paragraph).
  const std::function<bool(Span)> each = [&](Span s) {
    const Span m{p + s.start, p + s.end};
    // `going` carries the stop out of this paragraph's scan to the walk over the paragraphs, which
    // returns it.
    if (m.start >= to) return going = false;
    return going = f(m);
  };
  paragraphs.for_each_text(first->index, [&](std::string_view text) {
    // The stop flag is read once per paragraph, so a scan under way in a long one finishes first.
    if (p >= to || (stop && stop->load(std::memory_order_relaxed))) return false;
    const auto n = static_cast<ui::Index>(text.size());
    const ui::Index start = from > p ? from - p : 0;
    if (start <= n) {
      if (start > 0 && pattern.may_overlap() && n <= scanned_whole) {
        // Scanned from the paragraph's start so that the matches are the same ones a whole scan
        // finds; those before `start` are skipped without ending the scan. Where "aa" may overlap,
        // "aaa" searched from 1 gives nothing, as the whole scan takes [0, 2).
        pattern.for_each_in(text, 0, [&](Span s) { return s.start < start || each(s); });
      } else {
        pattern.for_each_in(text, start, each);
      }
    }
    p += n + 1;
    return going;
  });
}

std::vector<Span> all_matches(const Pattern &pattern, const ui::Root &root) {
  std::vector<Span> out;
  for_each_match(pattern, root, 0, document_end(root), [&](Span s) {
    out.push_back(s);
    return true;
  });
  return out;
}

std::vector<Span> spans_in(const Pattern &pattern, std::string_view paragraph, std::int64_t from, std::int64_t to) {
  std::vector<Span> out;
  const auto n = static_cast<std::int64_t>(paragraph.size());
  // Matches that cannot overlap are the same whichever place a scan starts from: starting as
  // far back as the longest match reaches (four bytes a code point) finds one that began
  // before `from`.
  std::int64_t start = 0;
  if (!pattern.may_overlap())
    start = utf8::char_start_at_or_before(paragraph, from - 4 * static_cast<std::int64_t>(pattern.query().size()));
  else if (n > scanned_whole)
    start = from;
  pattern.for_each_in(paragraph, start, [&](Span s) {
    if (s.start >= to) return false;
    // Keeps matches that only partly reach into [from, to); one that ends exactly at `from` is
    // left out.
    if (s.end > from) out.push_back(s);
    return true;
  });
  return out;
}

std::string text_of(const ui::Root &root, Span span) {
  std::string out;
  const ui::Children &paragraphs = paragraphs_of(root);
  const std::optional<ui::Children::Found> first = paragraphs.find_text_position(std::max<ui::Index>(span.start, 0));
  if (!first || span.end <= span.start) return out;
  ui::Index p = first->before.text_positions;
  paragraphs.for_each_text(first->index, [&](std::string_view text) {
    const ui::Index end = p + static_cast<ui::Index>(text.size());
    // The part of the span inside this paragraph. For paragraphs "ab" and "cd" the span [1, 4)
    // takes "b", then the break, then "c".
    const ui::Index a = std::max(span.start, p), b = std::min(span.end, end);
    if (a < b) out.append(text.substr(static_cast<std::size_t>(a - p), static_cast<std::size_t>(b - a)));
    if (span.end <= end) return false;
    if (span.end > end && span.start <= end) out += '\n';
    p = end + 1;
    return true;
  });
  return out;
}

// Gives one text per match, in the same order, or nullopt as soon as one cannot be made. The
// matches must be sorted by start and belong to this root, because `k` only moves forward along
// with the paragraphs.
std::optional<std::vector<std::string>> replacements(const Pattern &pattern, const ui::Root &root,
                                                     const std::vector<Span> &matches, std::string_view replacement,
                                                     std::string *why) {
  std::vector<std::string> out;
  if (matches.empty()) return out;
  out.reserve(matches.size());
  const ui::Children &paragraphs = paragraphs_of(root);
  const std::optional<ui::Children::Found> first = paragraphs.find_text_position(matches.front().start);
  if (!first) return std::nullopt;
  ui::Index p = first->before.text_positions;
  std::size_t k = 0;
  bool ok = true;
  // One pass over the paragraphs that hold matches, each match expanded in its own paragraph.
  paragraphs.for_each_text(first->index, [&](std::string_view text) {
    const ui::Index end = p + static_cast<ui::Index>(text.size());
    // The paragraph's end counts as inside it, so an empty match there is expanded here and not in
    // the next one.
    for (; k < matches.size() && matches[k].start <= end; ++k) {
      auto r = pattern.replacement_for(text, {matches[k].start - p, matches[k].end - p}, replacement, why);
      if (!r) return ok = false;
      out.push_back(std::move(*r));
    }
    p = end + 1;
    return k < matches.size();
  });
  // Matches left over start past the last paragraph; a shorter list would no longer pair up with
  // the spans.
  if (!ok || k < matches.size()) return std::nullopt;
  return out;
}

std::optional<Found> next_match(const Pattern &pattern, const ui::Root &root, ui::Index at) {
  std::optional<Found> found;
  auto first = [&](bool wrapped) {
    return [&, wrapped](Span s) {
      found = Found{s, wrapped};
      return false;
    };
  };
  // A match starting right at `at` counts as the next one; the wrapped pass covers only starts
  // before it.
  for_each_match(pattern, root, at, document_end(root), first(false));
  if (!found) for_each_match(pattern, root, 0, at, first(true));
  return found;
}

std::optional<Found> previous_match(const Pattern &pattern, const ui::Root &root, ui::Index before) {
  if (auto s = last_in(pattern, root, 0, before)) return Found{*s, false};
  // The wrapped range includes `before`, so a lone match starting there is found again, marked as
  // wrapped.
  if (auto s = last_in(pattern, root, before, document_end(root))) return Found{*s, true};
  return std::nullopt;
}

}  // namespace penlark::editor::find

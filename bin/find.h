// Searching the document: the matches of a pattern in a state of the editor's tree (a root,
// which may be a snapshot read on another thread while the window goes on). Paragraphs of runs
// are read from their bytes; no node is made. Matches are in text indices (ui/selection.h).
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bin/find_pattern.h"
#include "ui/view.h"

namespace penlark::editor::find {

// One past the document's last index (its text positions, the last paragraph's break included).
ui::Index document_end(const ui::Root &root);

// f(match) for each match starting in [from, to) in document order, while f returns true; also
// stops (between paragraphs) once `stop` is set. A paragraph of up to a megabyte is scanned
// from its start when the pattern may overlap, so that the matches are those a scan from the
// document's start finds; a longer one from `from`.
void for_each_match(const Pattern &pattern, const ui::Root &root, ui::Index from, ui::Index to,
                    const std::function<bool(Span)> &f, const std::atomic<bool> *stop = nullptr);

std::vector<Span> all_matches(const Pattern &pattern, const ui::Root &root);

// The matches of one paragraph that reach into its bytes [from, to) (from on a character start),
// in its offsets, found as for_each_match finds them (painting asks for the lines that show).
std::vector<Span> spans_in(const Pattern &pattern, std::string_view paragraph, std::int64_t from, std::int64_t to);

// The text of [start, end) (a paragraph break as "\n").
std::string text_of(const ui::Root &root, Span span);

// What replaces each of the matches (in document order), as Pattern::replacement_for gives it;
// nothing (and `why` says why) when the replacement does not fit the pattern.
std::optional<std::vector<std::string>> replacements(const Pattern &pattern, const ui::Root &root,
                                                     const std::vector<Span> &matches, std::string_view replacement,
                                                     std::string *why = nullptr);

struct Found {
  Span match;
  bool wrapped = false;  // past the document's end (or start) and round again
  friend bool operator==(const Found &, const Found &) = default;
};
// The first match starting at or after `at`, else the document's first (wrapped).
std::optional<Found> next_match(const Pattern &pattern, const ui::Root &root, ui::Index at);
// The last match starting before `before`, else the document's last (wrapped).
std::optional<Found> previous_match(const Pattern &pattern, const ui::Root &root, ui::Index before);

}  // namespace penlark::editor::find

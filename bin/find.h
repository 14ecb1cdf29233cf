// Searching the document: the matches of a pattern in a state of the editor's tree (a root,
// which may be a snapshot read on another thread while the window goes on). Paragraphs kept as
// bytes are read from them; no node is made. Matches are in text indices (ui/selection.h).
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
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

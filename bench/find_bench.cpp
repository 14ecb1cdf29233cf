// Find and replace on generated documents (paragraphs of 20..400 bytes of words, some of them
// non-ASCII), in runs of paragraphs not made into nodes as a stored document is at start-up:
//   find/count         every match of a word counted, as the census does (CPU time of its
//                      thread), exact and folded, and of a regular expression
//   find/query_key     what a key in the search entry costs the window's thread: the pattern
//                      made, the first match at or after the caret found and selected, the
//                      layout that shows it
//   find/replace_all   every match replaced as one edit (recorded in the history), then laid
//                      out, as "Replace All" does; the save runs on the saver's thread
//   carets/next_occurrence  Ctrl+D with a word selected: its next occurrence found and added,
//                      the layout, the view following it
//   carets/all_occurrences  Ctrl+Shift+L at a caret on a word: every occurrence selected and
//                      laid out
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bin/document.h"
#include "bin/editing.h"
#include "bin/find.h"
#include "bin/multi_caret.h"
#include "std/error.h"
#include "ui/follow_caret.h"
#include "ui/gesture.h"
#include "ui/layout.h"
#include "ui/view_for_tree.h"

namespace {

using namespace penlark;

// Words of which "penlark" is one in sixteen; `every` > 0 puts "target" after every `every`
// bytes instead (one paragraph when `one_paragraph`).
std::string generate(std::size_t bytes, std::size_t every = 0, bool one_paragraph = false) {
  static const char *words[] = {"lorem", "ipsum", "dolor", "sit",    "amet",     "penlark", "paragraph",   "wrap",
                                "café",  "naïve", "Größe", "日本語", "ελληνικά", "x",       "typesetting", "a"};
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> length(20, 400), word(0, 15);
  std::string out;
  out.reserve(bytes + 512);
  std::size_t next_target = every;
  while (out.size() < bytes) {
    const std::size_t target = static_cast<std::size_t>(length(rng));
    const std::size_t start = out.size();
    if (!out.empty()) out += one_paragraph ? ' ' : '\n';
    while (out.size() - start < target) {
      if (out.size() > start + 1) out += ' ';
      if (every && out.size() >= next_target) {
        out += "target";
        next_target += every;
      } else {
        out += words[word(rng)];
      }
    }
  }
  return out;
}

ui::Root document(std::string contents, std::shared_ptr<const ui::Edit_handler> handler = nullptr) {
  Persist::Document d;
  d.contents = std::move(contents);
  const std::int64_t middle = static_cast<std::int64_t>(d.contents.size() / 2);
  d.selections.push_back({middle, middle});
  ui::Root root = ui::For_tree::create_root(editor::template_of_document(std::move(d), std::move(handler)));
  root = ui::For_tree::update_root_context(root, [](ui::Root_context c) {
    c.size = {600, 400};
    return c;
  });
  return ui::Layout::apply_root(root, ui::Reuse::On);
}

// Documents are made once per size and kept: making 400 MB takes longer than counting it.
const ui::Root &cached(std::size_t mb) {
  static std::map<std::size_t, ui::Root> made;
  auto it = made.find(mb);
  if (it == made.end()) it = made.emplace(mb, document(generate(mb << 20))).first;
  return it->second;
}

// Args: MB, mode (0 exact, 1 folded, 2 regular expression).
void BM_find_count(benchmark::State &state) {
  const ui::Root &root = cached(static_cast<std::size_t>(state.range(0)));
  const int mode = static_cast<int>(state.range(1));
  const auto pattern =
      editor::find::Pattern::compile(mode == 2 ? "pen[a-z]+k" : "penlark", {mode == 0, false, mode == 2});
  std::size_t count = 0;
  for (auto _ : state) {
    count = 0;
    editor::find::for_each_match(*pattern, root, 0, editor::find::document_end(root), [&](editor::find::Span) {
      ++count;
      return true;
    });
  }
  state.counters["matches"] = static_cast<double>(count);
}

// Args: MB, one paragraph (0, 1). The caret in the middle; the query's last key makes "penlark"
// (folded, as the bar starts), whose first match lies a few hundred bytes on.
void BM_find_query_key(benchmark::State &state) {
  const auto mb = static_cast<std::size_t>(state.range(0));
  const bool one = state.range(1) != 0;
  const ui::Root start = one ? document(generate(mb << 20, 0, true)) : cached(mb);
  for (auto _ : state) {
    const auto pattern = editor::find::Pattern::compile("penlark", {});
    const auto sel = ui::to_range(ui::text_field_val_exn(start.view).selections.begin()->second);
    std::optional<editor::find::Span> found;
    editor::find::for_each_match(*pattern, start, sel.first, sel.first + (1 << 20), [&](editor::find::Span s) {
      found = s;
      return false;
    });
    ui::Root root = ui::Gesture::update_selections(start, ui::id(start.view), [&](const ui::Selection_map &m) {
      return ui::Selection_map{{m.begin()->first, ui::Selection{{found->start, Affinity::Downstream},
                                                                {found->end, Affinity::Upstream},
                                                                ui::inset::From_left{0.0}}}};
    });
    root = ui::Layout::apply_root(root, ui::Reuse::On);
    root = ui::Layout::apply_root(ui::follow_caret(root, ui::id(root.view)), ui::Reuse::On);
    benchmark::DoNotOptimize(root.view.get());
  }
}

// Args: MB, matches (in thousands). Every "target" replaced by "replaced", one edit through
// the document's edit handler (the history records it), then laid out.
void BM_find_replace_all(benchmark::State &state) {
  const auto mb = static_cast<std::size_t>(state.range(0));
  const auto matches = static_cast<std::size_t>(state.range(1)) * 1000;
  auto editing = std::make_shared<editor::Editing>();
  const ui::Root start = document(generate(mb << 20, (mb << 20) / matches), editor::on_document_edit(editing));
  const auto pattern = editor::find::Pattern::compile("target", {true, false, false});
  std::size_t replaced = 0;
  for (auto _ : state) {
    const std::vector<editor::find::Span> all = editor::find::all_matches(*pattern, start);
    ui::Edit edit;
    edit.ranges.reserve(all.size());
    for (const auto &s : all) edit.ranges.push_back({{s.start, Affinity::Upstream}, {s.end, Affinity::Upstream}});
    edit.content = std::string("replaced");
    const ui::Root after = (*ui::text_field_val_exn(start.view).edit_handler)(edit, start);
    benchmark::DoNotOptimize(ui::Layout::apply_root(after, ui::Reuse::On).view.get());
    replaced = all.size();
    state.PauseTiming();
    editing->history = {};
    state.ResumeTiming();
  }
  state.counters["matches"] = static_cast<double>(replaced);
}

// The document with its one caret on the "target" nearest its middle, laid out, with that word
// selected when `selected`.
ui::Root at_middle_target(std::string contents, bool selected) {
  const std::size_t at = contents.find("target", contents.size() / 2);
  ui::Root root = document(std::move(contents));
  const auto a = static_cast<ui::Index>(at);
  const ui::Selection s = selected ? ui::Selection{{a, Affinity::Downstream}, {a + 6, Affinity::Upstream}, {}}
                                   : ui::Selection{{a + 2, Affinity::Upstream}, {a + 2, Affinity::Upstream}, {}};
  root = ui::Gesture::update_selections(root, ui::id(root.view), [&](const ui::Selection_map &) {
    return ui::Selection_map{{{1}, s}};
  });
  return ui::Layout::apply_root(root, ui::Reuse::On);
}

// Args: MB. "target" every 1,000 bytes; the one after it is the next occurrence.
void BM_next_occurrence(benchmark::State &state) {
  const auto mb = static_cast<std::size_t>(state.range(0));
  const ui::Root start = at_middle_target(generate(mb << 20, 1000), true);
  for (auto _ : state) {
    ui::Root root = ui::Layout::apply_root(value_exn(editor::multi_caret::select_next_occurrence(start, false)).root,
                                           ui::Reuse::On);
    root = ui::Layout::apply_root(ui::follow_caret(root, ui::id(root.view)), ui::Reuse::On);
    benchmark::DoNotOptimize(root.view.get());
  }
}

// Args: MB, occurrences (in thousands). The caret on a "target" among them.
void BM_all_occurrences(benchmark::State &state) {
  const auto mb = static_cast<std::size_t>(state.range(0));
  const auto occurrences = static_cast<std::size_t>(state.range(1)) * 1000;
  const ui::Root start = at_middle_target(generate(mb << 20, (mb << 20) / occurrences), false);
  std::size_t made = 0;
  for (auto _ : state) {
    const ui::Root root = ui::Layout::apply_root(
        value_exn(editor::multi_caret::select_all_occurrences(start, false)).root, ui::Reuse::On);
    made = ui::text_field_val_exn(root.view).selections.size();
    benchmark::DoNotOptimize(root.view.get());
  }
  state.counters["selections"] = static_cast<double>(made);
}

BENCHMARK(BM_find_count)
    ->Name("find/count")
    ->ArgsProduct({{100}, {0, 1, 2}})
    ->Args({400, 0})
    ->ArgNames({"MB", "mode"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_find_query_key)
    ->Name("find/query_key")
    ->Args({1, 0})
    ->Args({10, 0})
    ->Args({100, 0})
    ->Args({10, 1})
    ->ArgNames({"MB", "one_paragraph"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_find_replace_all)
    ->Name("find/replace_all")
    ->Args({10, 100})
    ->ArgNames({"MB", "thousand"})
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_next_occurrence)->Name("carets/next_occurrence")->Arg(10)->ArgName("MB")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_all_occurrences)
    ->Name("carets/all_occurrences")
    ->Args({10, 10})
    ->ArgNames({"MB", "thousand"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

// Model-based editing test: long random sessions of typing, keys, mouse gestures, scrolling,
// undo and redo, cut, copy and paste (with text other programs offer), pauses in typing,
// resizing, closing and reopening the window and restarting the program, each step checked
// against an independent reference model of the document.
//
// Environment (all optional):
//   PENLARK_MODEL_SEED=s        run only seed s (to replay a reported failure)
//   PENLARK_MODEL_STEPS=n       actions per seed (default 2000)
//   PENLARK_MODEL_SEEDS=n       soak: n seeds, from PENLARK_MODEL_FIRST_SEED (default 1000)
//   PENLARK_MODEL_REPLAY=file   run the action lines of a file (as a failure report writes them)
//                               instead of seeds
//   PENLARK_MODEL_SHRINK=s      seconds to spend cutting each failure down (default 20; 0: none);
//                               the first three failing seeds of a run are cut down
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/model/reference.h"
#include "tests/model/runner.h"

namespace penlark::model {
namespace {

std::optional<std::uint64_t> env_number(const char *name) {
  const char *v = std::getenv(name);
  if (v == nullptr || *v == '\0') return std::nullopt;
  return std::strtoull(v, nullptr, 10);
}

std::string actions_text(const std::vector<std::string> &lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) out += "  " + std::to_string(i + 1) + ": " + lines[i] + "\n";
  return out;
}

std::string write_actions(const std::string &name, const std::vector<std::string> &lines) {
  const std::string path = (std::filesystem::temp_directory_path() / name).string();
  std::ofstream out(path);
  for (const auto &l : lines) out << l << "\n";
  return path;
}

// A failing seed: where and how, the way to replay it, and the shortest list of actions found
// that fails the same way.
void report(std::uint64_t seed, const Outcome &o, bool cut_down) {
  std::string msg = "seed " + std::to_string(seed) + " failed at step " + std::to_string(o.steps) + ": " +
                    o.failure.headline + "\n" + o.failure.detail;
  msg += "replay: env PENLARK_MODEL_SEED=" + std::to_string(seed) + " PENLARK_MODEL_STEPS=" + std::to_string(o.steps) +
         " tests/model/test_model\n";
  const std::string all = write_actions("penlark-model-seed-" + std::to_string(seed) + ".actions", o.actions);
  msg += "all " + std::to_string(o.actions.size()) + " actions: " + all + "\n";
  const auto tail = std::min<std::size_t>(o.actions.size(), 15);
  msg += "the last " + std::to_string(tail) + ":\n" +
         actions_text(std::vector<std::string>(o.actions.end() - static_cast<std::ptrdiff_t>(tail), o.actions.end()));
  const auto seconds = env_number("PENLARK_MODEL_SHRINK").value_or(20);
  if (cut_down && seconds > 0) {
    Shrunk s = shrink(parse_actions(o.actions), o, static_cast<double>(seconds));
    std::vector<std::string> lines;
    for (const auto &a : s.actions) lines.push_back(to_string(a));
    const std::string path = write_actions("penlark-model-seed-" + std::to_string(seed) + ".min.actions", lines);
    msg += "cut down to " + std::to_string(lines.size()) + " actions (" + std::to_string(s.trials) +
           " trials; replay with PENLARK_MODEL_REPLAY=" + path + "), failing with: " + s.outcome.failure.headline +
           "\n" + s.outcome.failure.detail + actions_text(lines);
  }
  ADD_FAILURE() << msg;
}

// An action file, one action a line, as a failure report writes them.
void replay(const std::string &path) {
  std::ifstream in(path);
  ASSERT_TRUE(in) << path;
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);)
    if (!l.empty()) lines.push_back(l);
  const auto actions = parse_actions(lines);
  ASSERT_EQ(actions.size(), lines.size()) << "some lines of " << path << " are not actions";
  Outcome o = run_actions(actions);
  EXPECT_TRUE(o.passed) << "failed at step " << o.steps << ": " << o.failure.headline << "\n"
                        << o.failure.detail << actions_text(o.actions);
}

TEST(Editing_model, RandomSessionsAgreeWithTheReference) {
  if (const char *path = std::getenv("PENLARK_MODEL_REPLAY"); path != nullptr && *path != '\0') {
    replay(path);
    return;
  }
  std::vector<std::uint64_t> seeds;
  std::int64_t steps = 2000;
  if (auto n = env_number("PENLARK_MODEL_STEPS")) steps = static_cast<std::int64_t>(*n);
  if (auto s = env_number("PENLARK_MODEL_SEED")) {
    seeds = {*s};
  } else if (auto n = env_number("PENLARK_MODEL_SEEDS")) {
    const std::uint64_t first = env_number("PENLARK_MODEL_FIRST_SEED").value_or(1000);
    for (std::uint64_t k = 0; k < *n; ++k) seeds.push_back(first + k);
  } else {
    // The fixed set for every build.
    for (std::uint64_t k = 1; k <= 20; ++k) seeds.push_back(k);
  }

  const auto began = std::chrono::steady_clock::now();
  std::int64_t total = 0;
  int failed = 0;
  for (std::uint64_t seed : seeds) {
    Outcome o = run_seed(seed, steps);
    total += o.steps;
    if (!o.passed) {
      ++failed;
      report(seed, o, failed <= 3);
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  std::printf("[ model    ] %zu seeds, %lld steps, %d failed, %.1f s\n", seeds.size(), static_cast<long long>(total),
              failed, seconds);
}

// Every save through the journal (none whole for being small), folded into the file past a
// bound of half a kilobyte: what the file and its journal hold after each action, and what a
// restart reads from them, is what saving whole would have written.
TEST(Editing_model, SessionsSavedThroughTheJournalAgreeWithTheReference) {
  editor::Saving_policy journal_only;
  journal_only.whole_up_to = 0;
  journal_only.journal_share = 1000000;
  journal_only.journal_floor = 512;
  for (std::uint64_t seed = 101; seed <= 108; ++seed) {
    const Outcome o = run_seed(seed, 1500, journal_only);
    EXPECT_TRUE(o.passed) << "seed " << seed << " (saving through the journal) failed at step " << o.steps << ": "
                          << o.failure.headline << "\n"
                          << o.failure.detail << "the last actions:\n"
                          << actions_text(std::vector<std::string>(
                                 o.actions.end() - static_cast<std::ptrdiff_t>(std::min<std::size_t>(o.actions.size(), 15)),
                                 o.actions.end()));
  }
}

// ---- The reference's own footing -------------------------------------------------------------

TEST(Editing_model, ReferenceClustersFollowTheUnicodeRules) {
  struct Case {
    std::string text;
    std::vector<Index> boundaries;
  };
  const std::vector<Case> cases = {
      {"", {0}},
      {"ab", {0, 1, 2}},
      {"e\xCC\x81x", {0, 3, 4}},  // e + combining acute
      {"\xCC\x81"
       "a",
       {0, 2, 3}},                                                       // a mark with nothing before it
      {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9", {0, 11}},         // man ZWJ woman
      {"\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7\xF0\x9F\x87\xBA", {0, 8, 12}},  // a flag, then a lone indicator
      {"\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB"
       "a",
       {0, 9, 10}},  // Hangul L V T
      {"a\r", {0, 1, 2}},
  };
  for (const auto &c : cases) EXPECT_EQ(grapheme_boundaries(c.text), c.boundaries) << ::testing::PrintToString(c.text);
}

TEST(Editing_model, ReferenceStepsOverBreaksAndClusters) {
  Reference r;
  r.contents =
      "ab\n\xC3\xA9"
      "e\xCC\x81\n";              // "ab", "é" "é", ""
  EXPECT_EQ(r.step_right(2), 3);  // over the break
  EXPECT_EQ(r.step_right(3), 5);  // é
  EXPECT_EQ(r.step_right(5), 8);  // e + mark
  EXPECT_EQ(r.step_right(8), 9);  // into the last, empty paragraph
  EXPECT_EQ(r.step_right(9), 9);  // the end
  EXPECT_EQ(r.step_left(8), 5);
  EXPECT_EQ(r.step_left(6), 5);  // from inside the cluster to its start
  EXPECT_EQ(r.step_left(3), 2);
  EXPECT_EQ(r.step_left(0), 0);
}

TEST(Editing_model, ActionsReadBackFromTheirTextForm) {
  Generator gen(7);
  Situation s;
  s.contents = "h\xC3\xA9llo";
  s.text_bytes = s.contents.size();
  for (int i = 0; i < 3000; ++i) {
    s.dragging = i % 7 < 3;
    s.window_open = i % 50 != 0;
    const Action a = gen.next(s);
    const auto back = parse_action(to_string(a));
    ASSERT_TRUE(back) << to_string(a);
    EXPECT_EQ(to_string(*back), to_string(a));
    EXPECT_EQ(back->text, a.text) << to_string(a);
  }
}

}  // namespace
}  // namespace penlark::model

// Runs sessions in child processes, so that an error that ends the program (the callback guard
// exits with status 2) is a reported failure like any other, with the actions that led to it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/model/actions.h"
#include "tests/model/session.h"

namespace penlark::model {

struct Outcome {
  bool passed = false;
  std::int64_t steps = 0;            // actions begun (the failing one included)
  std::vector<std::string> actions;  // their text forms, in order
  Failure failure;
};

// `steps` random actions from the seed, the editor saving as `policy` says.
Outcome run_seed(std::uint64_t seed, std::int64_t steps, const editor::Saving_policy &policy = {});
// The given actions.
Outcome run_actions(const std::vector<Action> &actions);

// Cuts a failing list down while it still fails with the same headline, within the budget.
struct Shrunk {
  std::vector<Action> actions;
  Outcome outcome;  // of the shortest list
  int trials = 0;
};
Shrunk shrink(std::vector<Action> actions, const Outcome &failing, double seconds);

std::vector<Action> parse_actions(const std::vector<std::string> &lines);

}  // namespace penlark::model

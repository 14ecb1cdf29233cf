// One run of the editor on the headless shell beside the reference model: every action goes to
// both, and afterwards the window's document, the stored file and the gesture in progress must
// agree with the model.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bin/saving.h"
#include "tests/model/actions.h"
#include "tests/model/reference.h"

namespace penlark::model {

struct Failure {
  std::string headline;  // what kind of disagreement (stable, for cutting a run down)
  std::string detail;
};

class Session {
 public:
  // Starts the program with `data_dir` as its data directory (XDG_DATA_HOME), saving as
  // `policy` says.
  explicit Session(const std::string &data_dir, const editor::Saving_policy &policy = {});
  ~Session();
  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;

  // Performs the action on the editor and the model, then compares them.
  std::optional<Failure> step(const Action &action);
  Situation situation() const;
  const Reference &reference() const { return model_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  Reference model_;
};

}  // namespace penlark::model

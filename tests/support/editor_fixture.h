// Drives the editor as a user would, through the headless shell: the program starts with its
// own empty data directory, and the test types, presses keys, clicks and scrolls, then reads
// what the window shows and what "v1.data" holds.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bin/penlark.h"
#include "persist/persist.h"
#include "std/diag.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "ui/view.h"
#include "window/headless/headless.h"

namespace penlark::Persist {
// Readable failures: the document's S-expression.
inline void PrintTo(const Document &d, std::ostream *os) { *os << to_sexp(d).to_string(); }
}  // namespace penlark::Persist

namespace penlark::editor::testing {

// A fresh data directory (XDG_DATA_HOME) per test; removed afterwards.
class Data_dir : public penlark::testing::Temp_dir {
 public:
  Data_dir() : Temp_dir("penlark-editor") {}
  std::string file() const { return path() + "/v1.data"; }
};

// Whether the bytes are well-formed UTF-8.
bool valid_utf8(std::string_view s);
// (anchor, extent) pairs of stored selections.
using Pair = std::pair<std::int64_t, std::int64_t>;
// A stored document with these contents and selections.
Persist::Document doc(std::string contents, std::vector<Pair> selections);
// One-line paragraphs "p00", "p01", ... (paragraph i starts at 4 i): in the 400-point window,
// 30 points apart from 30 down; forty of them are 1248 points in all, 848 more than the window.
std::string numbered(int count);
// (anchor, extent) index pairs of a text field's selections, in their order.
std::vector<Pair> pairs_of(const std::vector<ui::Selection> &ss);

std::string read_file(const std::string &path);
void write_file(const std::string &path, std::string_view bytes);
bool file_exists(const std::string &path);

using penlark::testing::Child_result;
using penlark::testing::run_in_child;

class Editor_test : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes a stored document before the program starts.
  void store(const Persist::Document &document) const;
  // Starts the program as its entry point does and runs the event loop until it is idle; the
  // window is open and has been drawn once.
  void start();
  // Ends this run (the data directory stays), so that `start` runs the program anew.
  void stop();

  pl_window *window() const;
  // One display refresh.
  headless::Frame draw() const;

  // Committed text, one key per character, as typing does.
  void type(std::string_view text) const;
  // A key whose binding asks for this selector ("moveLeft:", "deleteBackward:", ...).
  void press(std::string_view selector) const;
  void mouse(headless::Mouse kind, Point top_left) const;
  // The on-screen place of a text index: on its visual line, just right of the caret place.
  Point point_of(std::int64_t index) const;

  ui::Root root() const;
  // The document the window shows: paragraphs joined with "\n" and the selections (anchor,
  // extent) in id order.
  Persist::Document shown() const;
  std::vector<std::string> paragraphs() const;
  std::vector<ui::Selection> selections() const;
  double scroll_offset() const;
  // Waits until the saver has written what it was handed; a failed save ends the process as
  // in the program.
  void finish_saving() const;
  // The document "v1.data" holds once the saves handed over are written; nothing when there is
  // no file.
  std::optional<Persist::Document> saved() const;

  // Diagnostic lines written since the test began (or since clear_diag).
  const std::vector<std::string> &diag_lines() const { return diag_lines_; }
  void clear_diag() { diag_lines_.clear(); }
  bool printed(std::string_view line) const;

  Data_dir dir_;
  std::optional<App_state> app_;

 private:
  std::vector<std::string> diag_lines_;
  std::optional<Diag_capture> capture_;
};

}  // namespace penlark::editor::testing

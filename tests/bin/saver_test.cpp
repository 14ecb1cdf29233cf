// The saver on its own (superseded snapshots, failures, the end), and in the editor: one user
// action is one save, whatever it edits.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bin/document.h"
#include "bin/saver.h"
#include "std/error.h"
#include "tests/support/editor_fixture.h"
#include "ui/view_for_tree.h"

namespace penlark::editor::testing {
namespace {

// A live tree showing `text`.
ui::Root root_of(const std::string &text) {
  return ui::For_tree::create_root(template_of_document(doc(text, {{0, 0}}), nullptr));
}

// The texts a saver wrote, in order; a write can be held until released.
struct Recorder {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> written;
  bool hold = false;  // writes wait while set
  int started = 0;

  Saver::Write write() {
    return [this](const ui::Root &root, const ui::Root *) {
      std::unique_lock lock(mutex);
      ++started;
      changed.notify_all();
      changed.wait(lock, [&] { return !hold; });
      const std::string text = root_to_document(root).contents;
      if (text == "bad") throw Error("cannot write", {{"text", sexp::of_string(text)}});
      written.push_back(text);
    };
  }
  void wait_started(int n) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return started >= n; });
  }
  void release() {
    {
      std::lock_guard lock(mutex);
      hold = false;
    }
    changed.notify_all();
  }
};

TEST(Saver, SnapshotsHandedOverDuringASaveAreSkippedForTheNewest) {
  Recorder r;
  r.hold = true;
  Saver saver(r.write());
  saver.submit(root_of("a"));
  r.wait_started(1);
  for (const char *text : {"b", "c", "d"}) saver.submit(root_of(text));
  r.release();
  saver.flush();
  EXPECT_EQ(r.written, (std::vector<std::string>{"a", "d"}));
  EXPECT_EQ(saver.written(), 2u);
  EXPECT_FALSE(saver.failure());

  // Once idle, every hand-over is written.
  saver.submit(root_of("e"));
  saver.flush();
  EXPECT_EQ(r.written.back(), "e");
}

TEST(Saver, TheEndFinishesThePendingSave) {
  Recorder r;
  r.hold = true;
  {
    Saver saver(r.write());
    saver.submit(root_of("a"));
    r.wait_started(1);
    saver.submit(root_of("last"));
    r.release();
  }
  EXPECT_EQ(r.written, (std::vector<std::string>{"a", "last"}));
}

// A snapshot waits for its hold before it is written (the frame that shows it comes first),
// but not when the program waits for the save or ends.
TEST(Saver, AHeldSnapshotIsWrittenAtOnceWhenFlushedOrAtTheEnd) {
  const auto start = std::chrono::steady_clock::now();
  Recorder r;
  {
    Saver saver(r.write(), std::chrono::seconds(60));
    saver.submit(root_of("a"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(saver.written(), 0u);
    EXPECT_TRUE(saver.busy());
    saver.flush();
    EXPECT_EQ(r.written, (std::vector<std::string>{"a"}));
    saver.submit(root_of("b"));
  }
  EXPECT_EQ(r.written, (std::vector<std::string>{"a", "b"}));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST(Saver, AFailedSaveIsKeptWithItsOriginAndNothingIsWrittenAfterIt) {
  Recorder r;
  Saver saver(r.write());
  saver.submit(root_of("bad"), "text field replace handler");
  saver.flush();
  const auto failure = saver.failure();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->origin, "text field replace handler");
  try {
    std::rethrow_exception(failure->error);
  } catch (const Error &e) {
    EXPECT_EQ(std::string(e.what()), "(\"cannot write\" (text bad))");
  }
  saver.submit(root_of("after"));
  saver.flush();
  EXPECT_TRUE(r.written.empty());
  EXPECT_EQ(saver.written(), 0u);
}

// ---- In the editor -----------------------------------------------------------------------------

constexpr std::uint16_t key_x = 45, key_v = 47, key_z = 44;

class Save_per_action_test : public Editor_test {
 protected:
  void ctrl(std::uint16_t code, bool shift = false) {
    headless::key_down(
        window(), code, "",
        static_cast<std::uint32_t>(PL_MOD_CONTROL) | (shift ? static_cast<std::uint32_t>(PL_MOD_SHIFT) : 0u));
  }
  std::uint64_t saves() const {
    finish_saving();
    return app_->session->startup.saver->written();
  }
};

TEST_F(Save_per_action_test, EveryActionAtThreeCaretsIsOneSaveOfItsWholeResult) {
  store(doc("one two three", {{3, 3}, {7, 7}, {13, 13}}));
  start();
  struct Case {
    const char *what;
    std::function<void()> act;
    std::uint64_t saves;
  };
  const std::vector<Case> cases = {
      {"typing", [&] { type("x"); }, 1},
      {"a move", [&] { press("moveRight:"); }, 0},
      {"delete backward", [&] { press("deleteBackward:"); }, 1},
      {"return", [&] { press("insertNewline:"); }, 1},
      {"paste",
       [&] {
         headless::set_clipboard_text(PL_CLIPBOARD, "p\nq");
         ctrl(key_v);
       },
       1},
      {"extending the selections", [&] { press("moveLeftAndModifySelection:"); }, 0},
      {"cut", [&] { ctrl(key_x); }, 1},
      {"undo", [&] { ctrl(key_z); }, 1},
      {"redo", [&] { ctrl(key_z, true); }, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::uint64_t before = saves();
    const std::optional<Persist::Document> file = saved();
    c.act();
    EXPECT_EQ(saves() - before, c.saves);
    // The file holds the whole action, every caret's edit; an action that edits nothing
    // leaves it alone.
    EXPECT_EQ(saved(), c.saves > 0 ? std::optional(shown()) : file);
    if (std::string_view(c.what) == "typing") {
      EXPECT_EQ(shown().contents, "onex twox threex");
    }
  }
}

// The window's clock may stop once frames draw nothing; while a save is in flight the editor
// asks for frames, so that a failing save is reported within a frame; once written, it asks for
// none and the clock can stop.
TEST_F(Save_per_action_test, FramesAreAskedForOnlyWhileASaveIsInFlight) {
  start();
  Recorder r;
  r.hold = true;
  app_->session->startup.saver = std::make_shared<Saver>(r.write());
  type("a");
  r.wait_started(1);
  const int before = headless::frame_request_count(window());
  draw();
  EXPECT_GT(headless::frame_request_count(window()), before);

  r.release();
  finish_saving();
  const int idle = headless::frame_request_count(window());
  draw();
  draw();
  EXPECT_EQ(headless::frame_request_count(window()), idle);
  EXPECT_EQ(r.written, (std::vector<std::string>{"a"}));
}

// A failed save ends the program as soon as it fails, with no frame drawn and no event after the
// action that handed it over: a window that draws nothing (hidden, or changed by a paste that
// another program answered late) might never come round to it.
TEST_F(Save_per_action_test, AFailedSaveEndsTheProcessWithoutAFrameOrAnEvent) {
  const std::string moved = dir_.path() + ".moved";
  auto result = run_in_child([&] {
    start();
    // The data directory goes away and a plain file takes its place: no save can succeed.
    std::filesystem::rename(dir_.path(), moved);
    write_file(dir_.path(), "not a directory");
    type("b");
    std::this_thread::sleep_for(std::chrono::seconds(3));
    std::printf("still running\n");
  });
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.output.find("Uncaught exception in text field replace handler:"), std::string::npos)
      << result.output;
  EXPECT_EQ(result.output.find("still running"), std::string::npos);
  std::filesystem::remove(dir_.path());
  std::filesystem::rename(moved, dir_.path());
}

}  // namespace
}  // namespace penlark::editor::testing

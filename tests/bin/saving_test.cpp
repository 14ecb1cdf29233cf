// How the editor saves: a small document whole after every action; a larger one as records in
// the journal beside the file, folded into the file past the journal's bound and when saving is
// finished (close, Quit, a termination signal); a new start carries on from file and journal.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "bin/document.h"
#include "tests/support/editor_fixture.h"

namespace penlark::editor::testing {
namespace {

namespace fs = std::filesystem;

class Saving_test : public Editor_test {
 protected:
  std::string journal() const { return dir_.file() + "-journal"; }

  void start_with(Saving_policy policy) {
    Startup startup = start_up(os::App::application_support_directory(), nullptr, {}, policy);
    run_returning(std::move(startup), [this](const App_state &state) { app_ = state; });
    ASSERT_NE(window(), nullptr);
    draw();
  }
  // The saves handed over written, without folding the journal.
  void wait_for_saver() const { app_->session->startup.saver->flush(); }
  // What a start would read now: the file and its journal.
  Persist::Document on_disk() const {
    Diag_capture quiet([](std::string_view) {});
    return Persist::get(Persist::create(dir_.file()));
  }
};

const std::string big(100 * 1024, 'b');

TEST_F(Saving_test, ALargeDocumentsActionsGoToTheJournalAndTheEndFoldsThemIn) {
  store(doc("a\n" + big, {{1, 1}}));
  const std::string file_before = read_file(dir_.file());
  start();
  type("xy");
  press("insertNewline:");
  wait_for_saver();
  EXPECT_EQ(read_file(dir_.file()), file_before) << "an action rewrote the file";
  ASSERT_TRUE(fs::exists(journal()));
  EXPECT_LT(fs::file_size(journal()), 1024u);
  EXPECT_EQ(on_disk(), shown());

  finish_saving();
  EXPECT_FALSE(fs::exists(journal()));
  EXPECT_EQ(Persist::of_string(read_file(dir_.file())), shown());
}

TEST_F(Saving_test, ASmallDocumentIsWrittenWholeAndNoJournalIsMade) {
  store(doc("small", {{5, 5}}));
  start();
  type("!");
  wait_for_saver();
  EXPECT_FALSE(fs::exists(journal()));
  EXPECT_EQ(Persist::of_string(read_file(dir_.file())), doc("small!", {{6, 6}}));
}

TEST_F(Saving_test, ANewStartCarriesOnFromTheFileAndItsJournal) {
  store(doc(big, {{0, 0}}));
  start();
  type("first ");
  wait_for_saver();
  const Persist::Document after_first_run = shown();
  // The program killed: nothing folds the journal in.
  app_.reset();
  headless::reset();
  start();
  EXPECT_EQ(shown(), after_first_run);
  press("moveToEndOfDocument:");
  type("second");
  wait_for_saver();
  Persist::Document expected = after_first_run;
  expected.contents += "second";
  const auto end = static_cast<std::int64_t>(expected.contents.size());
  expected.selections = {{end, end}};
  EXPECT_EQ(on_disk(), expected);
}

TEST_F(Saving_test, AJournalPastItsBoundIsFoldedIntoTheFile) {
  store(doc(big, {{0, 0}}));
  Saving_policy policy;
  policy.journal_share = 1000;  // a tenth of a kilobyte of the document: the floor is the bound
  policy.journal_floor = 2000;
  start_with(policy);
  int folds = 0;
  std::uintmax_t last_size = 0;
  for (int i = 0; i < 120; ++i) {
    type("k");
    wait_for_saver();
    const std::uintmax_t size = fs::exists(journal()) ? fs::file_size(journal()) : 0;
    EXPECT_LE(size, policy.journal_floor + 100) << "the journal grew past its bound";
    if (size < last_size) ++folds;
    last_size = size;
  }
  EXPECT_GT(folds, 2);
  EXPECT_EQ(on_disk(), shown());
}

}  // namespace
}  // namespace penlark::editor::testing

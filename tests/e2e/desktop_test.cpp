// The program in a desktop session, which has a session bus: Penlark's name on the bus, a second
// start handing over to the editor of its data directory, an editor per data directory, and the
// program ending with its window.
#include <sys/wait.h>

#include <string>

#include "tests/e2e/harness.h"

namespace penlark::e2e {
namespace {

class Desktop_e2e : public E2e_test {
 protected:
  void SetUp() override {
    E2e_test::SetUp();
    if (IsSkipped()) return;
    bus_ = std::make_unique<Session_bus>(scratch("bus-address"));
    if (!bus_->ok()) GTEST_SKIP() << "no dbus-daemon";
  }
  Program_options on_the_bus(std::vector<std::string> more = {}) const {
    Program_options options;
    options.environment = {"DBUS_SESSION_BUS_ADDRESS=" + bus_->address()};
    for (std::string &setting : more) options.environment.push_back(std::move(setting));
    return options;
  }
  // The owner of a name on the bus ("" when nobody owns it).
  std::string owner(const std::string &name) const {
    const Command_result r =
        shell("DBUS_SESSION_BUS_ADDRESS=" + quote(bus_->address()) +
              " gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus"
              " --method org.freedesktop.DBus.GetNameOwner " +
              quote(name) + " 2>/dev/null");
    return r.status == 0 ? r.out : "";
  }

 private:
  std::unique_ptr<Session_bus> bus_;
};

bool exited_with(const std::optional<int> &status, int code) {
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

TEST_F(Desktop_e2e, OneEditorPerDataDirectoryEachEndingWithItsWindow) {
  Program *first = start(on_the_bus());
  ASSERT_NE(first, nullptr);
  // Known on the bus by the desktop entry's name, which ties its window to the launcher.
  EXPECT_NE(owner("org.penlark.Penlark"), "") << "nobody owns the application id";
  ASSERT_TRUE(type_text("one"));

  // A second start for the same directory hands over to the first and ends at once.
  Program *second = start(on_the_bus(), false);
  auto status = second->wait_exit(Millis(20000));
  EXPECT_TRUE(exited_with(status, 0)) << second->state() << ": " << second->errors();
  EXPECT_EQ(second->output().find("(doc"), std::string::npos) << "it opened the document: " << second->output();
  EXPECT_TRUE(first->running());

  // A start for another data directory is an editor of its own.
  const std::string other_home = scratch("other-data");
  Program *other = start(on_the_bus({"XDG_DATA_HOME=" + other_home}));
  ASSERT_NE(other, nullptr);
  ASSERT_NE(other->window(), first->window());
  ASSERT_TRUE(type_text("two"));
  EXPECT_TRUE(wait_for_document_equal(other_home + "/v1.data", Persist::Document{"two", {{3, 3}}}));

  // Closing a window ends its editor (on a bus too), with the document saved; the other runs on.
  ASSERT_TRUE(close_window(first->window()));
  status = first->wait_exit(Millis(15000));
  EXPECT_TRUE(exited_with(status, 0)) << first->state();
  const Stored stored = read_stored(store());
  ASSERT_TRUE(stored.document) << stored.problem;
  EXPECT_EQ(*stored.document, (Persist::Document{"one", {{3, 3}}}));
  EXPECT_TRUE(other->running());
  ASSERT_TRUE(close_window(other->window()));
  EXPECT_TRUE(exited_with(other->wait_exit(Millis(15000)), 0)) << other->state();
}

}  // namespace
}  // namespace penlark::e2e

// The program in a desktop session, which has a session bus: Penlark's name on the bus, a second
// start handing over to the editor of its data directory, an editor per data directory, and the
// program ending with its window.
#include <sys/wait.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
  // Known on the bus and to the window system by the desktop entry's name, which ties its window
  // to the launcher.
  EXPECT_NE(owner("org.penlark.Penlark"), "") << "nobody owns the application id";
  EXPECT_NE(shell("xprop -id " + first->window() + " WM_CLASS").out.find("\"org.penlark.Penlark\""), std::string::npos);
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

// The rows of text in a column band of an opened menu, top to bottom: for each, the darkest
// ink in it (the mean of the three channels). Ink is anything darker than the menu's background
// and its separators but for the black a menu's shadow turns into without a compositor.
std::vector<int> ink_rows(const Image &img, const Box &menu, int x0, int x1) {
  std::vector<int> rows;
  bool in_row = false;
  for (int y = menu.y; y <= menu.bottom(); ++y) {
    int darkest = 255;
    for (int x = menu.x + x0; x < menu.x + x1 && x <= menu.right(); ++x) {
      const Rgb c = img.at(x, y);
      const int mean = (c.r + c.g + c.b) / 3;
      if (mean > 24 && std::max({c.r, c.g, c.b}) < 200) darkest = std::min(darkest, mean);
    }
    if (darkest == 255) {
      in_row = false;
      continue;
    }
    if (!in_row) rows.push_back(darkest);
    rows.back() = std::min(rows.back(), darkest);
    in_row = true;
  }
  return rows;
}

// Opened, the application menu draws the items that do nothing in the greyed ink of an
// insensitive row, and the others in the ink of text.
TEST_F(Desktop_e2e, MenuItemsThatDoNothingAreDrawnGreyed) {
  Program *p = start(on_the_bus());
  ASSERT_NE(p, nullptr);
  // The screen before, once the window has drawn its first frames.
  std::optional<Image> before, last;
  poll_until(
      [&] {
        last = std::move(before);
        before = screenshot("root");
        return before && last && before->rgb == last->rgb;
      },
      Millis(10000), Millis(150));
  ASSERT_TRUE(before);
  const auto window = screenshot(p->window());
  ASSERT_TRUE(window);
  const int menubar = content_top(*window);
  ASSERT_GT(menubar, 4);
  ASSERT_TRUE(xdotool("mousemove --window " + p->window() + " 25 " + std::to_string(menubar / 2) + " click 1"));

  // The menu is what changed on the screen, once it has stopped changing.
  std::optional<Image> open, previous;
  Box menu;
  std::vector<int> rows;
  poll_until(
      [&] {
        previous = std::move(open);
        open = screenshot("root");
        if (!open || !previous || open->rgb != previous->rgb) return false;
        const auto &was = *before;
        int x0 = open->width, y0 = open->height, x1 = -1, y1 = -1;
        for (int y = menubar; y < open->height; ++y)
          for (int x = 0; x < open->width; ++x)
            if (open->at(x, y) != was.at(x, y))
              x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        if (x1 < 0) return false;
        menu = {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
        // Where the labels start, short of the keys shown on the right.
        rows = ink_rows(*open, menu, 10, menu.width / 2);
        return rows.size() == 7;
      },
      Millis(10000), Millis(150));
  if (open) open->save_ppm(scratch("menu.ppm"));
  ASSERT_EQ(rows.size(), 7u) << "About, Automatic updates disabled, Services, Hide Penlark, Hide Others, Show All, "
                                "Quit; the menu at "
                             << menu.x << "," << menu.y << " " << menu.width << "x" << menu.height;
  const std::pair<const char *, bool> items[] = {{"About Penlark...", true},
                                                 {"Automatic updates disabled", false},
                                                 {"Services", false},
                                                 {"Hide Penlark", true},
                                                 {"Hide Others", false},
                                                 {"Show All", false},
                                                 {"Quit", true}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (items[i].second)
      EXPECT_LT(rows[i], 90) << items[i].first << " is not drawn as text";
    else
      EXPECT_GT(rows[i], 110) << items[i].first << " is not greyed";
  }
}

}  // namespace
}  // namespace penlark::e2e

// The menu bar through the headless shell: every item with its title and key, the application
// menu's items reaching the platform, and the ones the platform cannot honour shown inert.
#include "bin/menu_bar.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/editor_fixture.h"

namespace penlark::editor::testing {
namespace {

// Reads the menus handed to the headless platform back as plain title, key and action rows and
// compares them with the full expected lists. The editor is started first, since the menus are
// read from the application record it fills. The tests then activate application menu items and
// watch the platform's counters, and start once more with hiding of other applications turned off.
// Entries are found by position, so adding or moving a menu item means changing both the lists and
// the indices here.
struct Item {
  std::string title;  // "-" for a separator
  std::string key;
  bool has_action;
};

// Goes one level deep and keeps the order; a submenu has to be passed in by itself. A separator
// becomes a fixed row, so whatever title or key it might carry is not compared.
std::vector<Item> items_of(const headless::Menu_node &menu) {
  std::vector<Item> out;
  for (const auto &e : menu.entries) {
    if (e.separator)
      out.push_back({"-", "", false});
    else
      out.push_back({e.title, e.key, e.has_callback});
  }
  return out;
}

// EXPECT_EQ on the vectors finds this through the element type, so it must stay in the same
// namespace as Item.
bool operator==(const Item &a, const Item &b) {
  return a.title == b.title && a.key == b.key && a.has_action == b.has_action;
}
// GoogleTest finds this by the same lookup; without it a mismatch would print raw bytes instead of
// titles.
void PrintTo(const Item &i, std::ostream *os) { *os << "{" << i.title << ", " << i.key << ", " << i.has_action << "}"; }

TEST_F(Editor_test, TheMenuBarHasEveryItemWithItsTitleAndKey) {
  start();
  const auto &record = headless::app_record();
  const headless::Menu_node bar = headless::menu_tree(record.main_menu);
  EXPECT_FALSE(bar.title.has_value());
  // Asserted rather than expected, because the lines below index the four entries and dereference
  // their submenus.
  ASSERT_EQ(bar.entries.size(), 4u);
  // The bar's own entries have no text of their own; the visible title belongs to the submenu that
  // each one carries.
  for (const auto &carrier : bar.entries) {
    EXPECT_TRUE(carrier.blank);
    ASSERT_NE(carrier.submenu, nullptr);
  }

  const auto &app_menu = *bar.entries[0].submenu;
  EXPECT_FALSE(app_menu.title.has_value());
  // An inert row has no callback. That covers the update notice as well as Services, which has a
  // submenu instead of an action.
  EXPECT_EQ(items_of(app_menu), (std::vector<Item>{
                                    {"About Penlark...", "", true},
                                    {"Automatic updates disabled", "", false},  // no update framework here
                                    {"-", "", false},
                                    {"Services", "", false},
                                    {"-", "", false},
                                    {"Hide Penlark", "", true},  // Ctrl+H is Replace's
                                    {"Hide Others", "", true},
                                    {"Show All", "", true},
                                    {"-", "", false},
                                    {"Quit", "q", true},
                                }));
  // The Services item carries the menu registered as the services menu.
  ASSERT_NE(app_menu.entries[3].submenu, nullptr);
  ASSERT_NE(record.services_menu, nullptr);
  // The services menu is registered without a title and with no entries; the item above it
  // supplies the word shown.
  EXPECT_FALSE(headless::menu_tree(record.services_menu).title.has_value());
  EXPECT_TRUE(app_menu.entries[3].submenu->entries.empty());

  EXPECT_EQ(bar.entries[1].submenu->title, "Edit");
  // A capital letter as key means Shift is held too: "z" undoes and "Z" redoes, "g" finds the next
  // and "G" the previous.
  EXPECT_EQ(items_of(*bar.entries[1].submenu), (std::vector<Item>{{"Undo", "z", true},
                                                                  {"Redo", "Z", true},
                                                                  {"-", "", false},
                                                                  {"Cut", "x", true},
                                                                  {"Copy", "c", true},
                                                                  {"Paste", "v", true},
                                                                  {"-", "", false},
                                                                  {"Select All", "a", true},
                                                                  {"-", "", false},
                                                                  {"Find…", "f", true},
                                                                  {"Find Next", "g", true},
                                                                  {"Find Previous", "G", true},
                                                                  {"Replace…", "h", true},
                                                                  {"Go to Line…", "i", true},
                                                                  {"-", "", false},
                                                                  {"Zoom In", "+", true},
                                                                  {"Zoom Out", "-", true},
                                                                  {"Reset Zoom", "0", true},
                                                                  {"-", "", false},
                                                                  {"Check Spelling", "", true},
                                                                  {"Language", "", false}}));

  EXPECT_EQ(bar.entries[2].submenu->title, "Window");
  EXPECT_TRUE(bar.entries[2].submenu->entries.empty());
  // The Window and Help menus are also registered with the platform by role, so their titles are
  // read a second time through those handles.
  ASSERT_NE(record.windows_menu, nullptr);
  EXPECT_EQ(headless::menu_tree(record.windows_menu).title, "Window");

  EXPECT_EQ(bar.entries[3].submenu->title, "Help");
  EXPECT_TRUE(bar.entries[3].submenu->entries.empty());
  ASSERT_NE(record.help_menu, nullptr);
  EXPECT_EQ(headless::menu_tree(record.help_menu).title, "Help");
}

TEST_F(Editor_test, ApplicationMenuItemsReachThePlatform) {
  start();
  using Count = int headless::App_record::*;
  // Each title is paired with the member of the record that counts its platform call. Quit comes
  // last, so no item is activated after quitting has been requested.
  const std::vector<std::pair<std::string, Count>> cases = {
      {"About Penlark...", &headless::App_record::show_about},
      {"Hide Penlark", &headless::App_record::hide},
      {"Hide Others", &headless::App_record::hide_others},
      {"Show All", &headless::App_record::unhide_others},
      {"Quit", &headless::App_record::quit},
  };
  for (const auto &[title, count] : cases) {
    // Taken as a difference, since the count need not start at zero. Exactly one more also rules
    // out an item that fires twice.
    const int before = headless::app_record().*count;
    ASSERT_TRUE(headless::activate_menu_item(title)) << title;
    EXPECT_EQ(headless::app_record().*count, before + 1) << title;
  }
  EXPECT_TRUE(headless::quit_requested());
}

// A platform that cannot hide other applications gets the two items inert, titles unchanged.
TEST_F(Editor_test, HideOthersAndShowAllAreInertWhereThePlatformCannotHonourThem) {
  // Set before start(), so that the menus are made with the answer already known.
  headless::set_can_hide_others(false);
  start();
  const headless::Menu_node bar = headless::menu_tree(headless::app_record().main_menu);
  const std::vector<Item> items = items_of(*bar.entries[0].submenu);
  // Guards the indices below, and shows that the two items stay in the menu instead of being left
  // out.
  ASSERT_EQ(items.size(), 10u);
  // Hiding the application itself does not depend on that ability, so this item keeps its action.
  EXPECT_EQ(items[5], (Item{"Hide Penlark", "", true}));
  EXPECT_EQ(items[6], (Item{"Hide Others", "", false}));
  EXPECT_EQ(items[7], (Item{"Show All", "", false}));
}

}  // namespace
}  // namespace penlark::editor::testing

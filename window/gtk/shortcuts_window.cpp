// The Keyboard Shortcuts window: every key the editor answers, from the key-binding table and
// the menus, shown in a GtkShortcutsWindow.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "window/gtk/shell_internal.h"

namespace penlark::gtk {

namespace {

// What each editing selector does, and the group it is listed in.
struct Described {
  // Must match the selector of a key binding exactly, trailing colon included, since the lookup is
  // by the whole string.
  std::string_view selector;
  // One of the three names below. It is compared by text with the group titles, so a name of
  // another spelling would match no group.
  std::string_view group;
  std::string_view title;
};

// These names are both the headings shown in the window and the keys that sort rows into groups.
constexpr std::string_view moving = "Moving the caret";
constexpr std::string_view selecting = "Selecting";
constexpr std::string_view editing = "Editing";

// The order here is the order of rows within a group, while the group field alone picks the group:
// "cancelOperation:" stands after the editing entries, yet becomes the last described row of
// "Selecting".
constexpr Described descriptions[] = {
    {"moveLeft:", moving, "Previous character"},
    {"moveRight:", moving, "Next character"},
    {"moveUp:", moving, "Line above"},
    {"moveDown:", moving, "Line below"},
    {"moveWordLeft:", moving, "Previous word"},
    {"moveWordRight:", moving, "Next word"},
    {"moveToBeginningOfParagraph:", moving, "Start of the paragraph"},
    {"moveToEndOfParagraph:", moving, "End of the paragraph"},
    {"moveToBeginningOfLine:", moving, "Start of the line"},
    {"moveToEndOfLine:", moving, "End of the line"},
    {"moveToBeginningOfDocument:", moving, "Start of the document"},
    {"moveToEndOfDocument:", moving, "End of the document"},
    {"pageUp:", moving, "Page up"},
    {"pageDown:", moving, "Page down"},
    {"selectAll:", selecting, "Select all"},
    {"moveLeftAndModifySelection:", selecting, "Extend to the previous character"},
    {"moveRightAndModifySelection:", selecting, "Extend to the next character"},
    {"moveUpAndModifySelection:", selecting, "Extend to the line above"},
    {"moveDownAndModifySelection:", selecting, "Extend to the line below"},
    {"moveWordLeftAndModifySelection:", selecting, "Extend to the previous word"},
    {"moveWordRightAndModifySelection:", selecting, "Extend to the next word"},
    {"moveToBeginningOfParagraphAndModifySelection:", selecting, "Extend to the start of the paragraph"},
    {"moveToEndOfParagraphAndModifySelection:", selecting, "Extend to the end of the paragraph"},
    {"moveToBeginningOfLineAndModifySelection:", selecting, "Extend to the start of the line"},
    {"moveToEndOfLineAndModifySelection:", selecting, "Extend to the end of the line"},
    {"moveToBeginningOfDocumentAndModifySelection:", selecting, "Extend to the start of the document"},
    {"moveToEndOfDocumentAndModifySelection:", selecting, "Extend to the end of the document"},
    {"pageUpAndModifySelection:", selecting, "Extend a page up"},
    {"pageDownAndModifySelection:", selecting, "Extend a page down"},
    {"deleteBackward:", editing, "Delete the previous character"},
    {"deleteForward:", editing, "Delete the next character"},
    {"deleteWordBackward:", editing, "Delete the previous word"},
    {"deleteWordForward:", editing, "Delete the next word"},
    {"deleteToBeginningOfParagraph:", editing, "Delete to the start of the paragraph"},
    {"deleteToEndOfParagraph:", editing, "Delete to the end of the paragraph"},
    {"insertNewline:", editing, "New paragraph"},
    {"insertTab:", editing, "Tab"},
    {"insertBacktab:", editing, "Back tab"},
    {"cancelOperation:", selecting, "Back to the main selection alone"},
};

// Makes text fit to stand inside the XML: "<Control>d" becomes "&lt;Control&gt;d", which the
// parser turns back. The length is passed along because a string_view need not end in a null byte.
// GLib allocates the result, so it is copied and then freed here.
std::string escaped(std::string_view text) {
  gchar *e = g_markup_escape_text(text.data(), static_cast<gssize>(text.size()));
  std::string out = e;
  g_free(e);
  return out;
}

// Only the value is escaped. The name goes in as it is, so it has to be a plain property name.
std::string property(std::string_view name, std::string_view value) {
  return "<property name=\"" + std::string(name) + "\">" + escaped(value) + "</property>";
}

}  // namespace

std::vector<Shortcut_group> editing_shortcut_groups() {
  // Keys that yield the same selector share one row; rows keep the table's order.
  std::map<std::string, std::vector<std::string>> keys;
  // Accelerators of one selector stay in the order the binding table lists them, which is the
  // order the window shows them in.
  for (const Key_binding &b : key_bindings()) keys[b.selector].push_back(b.accelerator);
  std::vector<Shortcut_group> groups;
  // "Editing" has to stay last of the three: bindings without a description are added to
  // groups.back() further down. Every group used in the descriptions must be listed here too, or
  // its rows would be dropped.
  for (std::string_view name : {moving, selecting, editing}) groups.push_back({std::string(name), {}});
  for (const Described &d : descriptions) {
    auto it = keys.find(std::string(d.selector));
    // A described selector that no key yields gets no row.
    if (it == keys.end()) continue;
    for (Shortcut_group &g : groups)
      if (g.title == d.group) g.shortcuts.push_back({std::string(d.title), it->second});
    // What remains in the map after the loop is exactly the bindings without a description.
    keys.erase(it);
  }
  // A binding with no description is still listed, by its selector.
  for (auto &[selector, accels] : keys) groups.back().shortcuts.push_back({selector, accels});
  // Keys the editor answers itself, beside the table's.
  for (Shortcut_group &g : groups)
    if (g.title == editing) g.shortcuts.push_back({"Context menu", {"<Shift>F10", "Menu"}});
  // Several selections: keys the editor takes before the text input, and the mouse.
  groups.push_back({"Several carets",
                    {{"Select the word, then add its next occurrence", {"<Control>d"}},
                     {"Select every occurrence", {"<Control><Shift>l"}},
                     {"Add a caret on the line above", {"<Shift><Alt>Up"}},
                     {"Add a caret on the line below", {"<Shift><Alt>Down"}}}});
  // The search bar's own keys (its menu keys are the Edit menu's).
  groups.push_back({"Finding",
                    {{"Next match", {"F3", "Return"}},
                     {"Previous match", {"<Shift>F3", "<Shift>Return"}},
                     {"Case sensitive", {"<Alt>c"}},
                     {"Whole words", {"<Alt>w"}},
                     {"Regular expression", {"<Alt>r"}},
                     {"Close the search bar", {"Escape"}}}});
  // A group none of whose selectors is bound is still returned, with no rows.
  return groups;
}

// Writes the groups as GtkBuilder XML and lets GTK build the widgets from it. The window is
// returned without being shown, and the caller gets no reference of its own.
GtkWindow *shortcuts_window_new(const std::vector<Shortcut_group> &groups) {
  std::string ui = "<interface><object class=\"GtkShortcutsWindow\" id=\"window\">";
  ui += property("modal", "1");
  // All groups share one section. GTK flows them into further columns once a column would pass 12
  // lines.
  ui += "<child><object class=\"GtkShortcutsSection\">" + property("section-name", "shortcuts") +
        property("max-height", "12");
  for (const Shortcut_group &g : groups) {
    ui += "<child><object class=\"GtkShortcutsGroup\">" + property("title", g.title);
    for (const Shortcut &s : g.shortcuts) {
      std::string accels;
      // GTK reads accelerators separated by spaces as alternatives for one shortcut, so {"F3",
      // "Return"} becomes "F3 Return". The first gets no space before it.
      for (const std::string &a : s.accelerators) accels += (accels.empty() ? "" : " ") + a;
      ui += "<child><object class=\"GtkShortcutsShortcut\">" + property("title", s.title) +
            property("accelerator", accels) + "</object></child>";
    }
    ui += "</object></child>";
  }
  ui += "</object></child></object></interface>";
  // GTK ends the program when this XML does not parse, so titles and accelerators, which may hold
  // "<" or "&", must all go through property().
  GtkBuilder *builder = gtk_builder_new_from_string(ui.c_str(), static_cast<gssize>(ui.size()));
  // The window stays alive without the builder, as every toplevel does, until destroyed.
  auto *window = GTK_WINDOW(gtk_builder_get_object(builder, "window"));
  g_object_unref(builder);
  return window;
}

}  // namespace penlark::gtk

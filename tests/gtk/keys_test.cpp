// The key-binding table, modifier mapping, menu accelerators and cursor names.
#include <gtest/gtest.h>

#include "window/gtk/shell_internal.h"

namespace {

using penlark::gtk::key_binding_selector;

// Runs tables of inputs through four lookups: keys to editing selectors, GDK state to seam flags,
// menu keys to GTK accelerators, and cursor codes to names. The lookups are called directly with
// constants, so no widget or key event is built. The shorthands here keep each table row to a key,
// a state and the expected result.
constexpr auto none = GdkModifierType(0);
constexpr auto shift = GDK_SHIFT_MASK;
constexpr auto ctrl = GDK_CONTROL_MASK;
// Combining two of these enum values with a bitwise or gives an integer, which C++ does not turn
// back into the enum without a cast.
constexpr auto ctrl_shift = GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK);

// A null selector in a row means the key must stay unbound. Shift turns a movement into its
// selecting form, but leaves BackSpace deleting backward as before. Control widens the step: Left
// goes from a character to a word, and Home from the line to the document.
TEST(Key_bindings, LinuxConventionsGiveTheEditingSelectors) {
  struct Case {
    guint keyval;
    GdkModifierType state;
    const char *selector;
  } cases[] = {
      {GDK_KEY_Left, none, "moveLeft:"},
      {GDK_KEY_Right, none, "moveRight:"},
      {GDK_KEY_Up, none, "moveUp:"},
      {GDK_KEY_Down, none, "moveDown:"},
      {GDK_KEY_Left, shift, "moveLeftAndModifySelection:"},
      {GDK_KEY_Down, shift, "moveDownAndModifySelection:"},
      {GDK_KEY_Left, ctrl, "moveWordLeft:"},
      {GDK_KEY_Right, ctrl, "moveWordRight:"},
      {GDK_KEY_Right, ctrl_shift, "moveWordRightAndModifySelection:"},
      {GDK_KEY_Up, ctrl, "moveToBeginningOfParagraph:"},
      {GDK_KEY_Down, ctrl_shift, "moveToEndOfParagraphAndModifySelection:"},
      {GDK_KEY_Home, none, "moveToBeginningOfLine:"},
      {GDK_KEY_End, none, "moveToEndOfLine:"},
      {GDK_KEY_End, shift, "moveToEndOfLineAndModifySelection:"},
      {GDK_KEY_Home, ctrl, "moveToBeginningOfDocument:"},
      {GDK_KEY_End, ctrl, "moveToEndOfDocument:"},
      {GDK_KEY_Home, ctrl_shift, "moveToBeginningOfDocumentAndModifySelection:"},
      {GDK_KEY_Page_Up, none, "pageUp:"},
      {GDK_KEY_Page_Down, none, "pageDown:"},
      {GDK_KEY_Page_Down, shift, "pageDownAndModifySelection:"},
      {GDK_KEY_BackSpace, none, "deleteBackward:"},
      {GDK_KEY_BackSpace, shift, "deleteBackward:"},
      {GDK_KEY_Delete, none, "deleteForward:"},
      {GDK_KEY_BackSpace, ctrl, "deleteWordBackward:"},
      {GDK_KEY_Delete, ctrl, "deleteWordForward:"},
      {GDK_KEY_Return, none, "insertNewline:"},
      {GDK_KEY_KP_Enter, none, "insertNewline:"},
      {GDK_KEY_Tab, none, "insertTab:"},
      {GDK_KEY_ISO_Left_Tab, shift, "insertBacktab:"},
      {GDK_KEY_a, ctrl, "selectAll:"},
      {GDK_KEY_A, ctrl, "selectAll:"},  // with Caps Lock
      {GDK_KEY_Escape, none, "cancelOperation:"},
      // Keypad navigation keys behave as their main-block twins.
      {GDK_KEY_KP_Left, none, "moveLeft:"},
      {GDK_KEY_KP_Home, ctrl, "moveToBeginningOfDocument:"},
      {GDK_KEY_KP_Delete, none, "deleteForward:"},
      // Lock and NumLock do not change a binding.
      {GDK_KEY_Left, GdkModifierType(GDK_LOCK_MASK), "moveLeft:"},
      // Unbound: typing, menu accelerators, Alt and Super combinations.
      {GDK_KEY_a, none, nullptr},
      {GDK_KEY_q, ctrl, nullptr},
      {GDK_KEY_z, ctrl, nullptr},
      {GDK_KEY_Left, GDK_ALT_MASK, nullptr},
      {GDK_KEY_Left, GDK_SUPER_MASK, nullptr},
      {GDK_KEY_BackSpace, GDK_ALT_MASK, nullptr},
      {GDK_KEY_Shift_L, shift, nullptr},
      {GDK_KEY_F1, none, nullptr},
  };
  for (const Case &c : cases) {
    const char *got = key_binding_selector(c.keyval, c.state);
    // Bound keys compare the characters, since equal selectors need not share an address. Unbound
    // keys compare the pointer itself, so an empty string would not pass for no binding.
    if (c.selector)
      EXPECT_STREQ(got, c.selector) << gdk_keyval_name(c.keyval) << " state " << c.state;
    else
      EXPECT_EQ(got, nullptr) << gdk_keyval_name(c.keyval) << " gives " << got;
  }
}

// The flags depend on the key as well as the state: a keypad key adds PL_MOD_NUMERIC_PAD even with
// no modifier held. Super and Meta both give PL_MOD_COMMAND, and several modifiers held together
// are combined with a bitwise or.
TEST(Key_bindings, ModifiersMapToTheSeamFlags) {
  struct Case {
    GdkModifierType state;
    guint keyval;
    uint32_t flags;
  } cases[] = {
      {none, GDK_KEY_a, 0},
      {GDK_LOCK_MASK, GDK_KEY_A, PL_MOD_CAPS_LOCK},
      {shift, GDK_KEY_A, PL_MOD_SHIFT},
      {ctrl, GDK_KEY_a, PL_MOD_CONTROL},
      {GDK_ALT_MASK, GDK_KEY_a, PL_MOD_OPTION},
      {GDK_SUPER_MASK, GDK_KEY_a, PL_MOD_COMMAND},
      {GDK_META_MASK, GDK_KEY_a, PL_MOD_COMMAND},
      {none, GDK_KEY_KP_1, PL_MOD_NUMERIC_PAD},
      {none, GDK_KEY_KP_Enter, PL_MOD_NUMERIC_PAD},
      {GdkModifierType(GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_ALT_MASK), GDK_KEY_Left,
       PL_MOD_SHIFT | PL_MOD_CONTROL | PL_MOD_OPTION},
      // Mouse buttons held and NumLock (Mod2) are not key modifiers.
      {GdkModifierType(GDK_BUTTON1_MASK), GDK_KEY_a, 0},
  };
  // The comparison is exact, so a state bit that leaks through unmapped fails as surely as a
  // missing flag.
  for (const Case &c : cases)
    EXPECT_EQ(penlark::gtk::modifier_flags(c.state, c.keyval), c.flags) << gdk_keyval_name(c.keyval) << " " << c.state;
}

// An upper-case menu key means Shift: "Z" becomes Control and Shift with a lower-case z.
// Punctuation is spelled by its key name, as in comma, because that is the form GTK's accelerator
// parser reads.
TEST(Key_bindings, MenuKeysBecomeControlAccelerators) {
  struct Case {
    const char *key;
    const char *accel;
  } cases[] = {
      {"q", "<Control>q"}, {"h", "<Control>h"}, {"Z", "<Control><Shift>z"}, {",", "<Control>comma"}, {"", ""},
  };
  for (const Case &c : cases) {
    std::string accel = penlark::gtk::accelerator_of_key(c.key);
    EXPECT_EQ(accel, c.accel) << c.key;
    // The expected text alone could hold a spelling GTK rejects, so each accelerator present is
    // also parsed. Just the parser's acceptance is checked, not the key and modifiers it returns.
    if (*c.accel) {
      guint key = 0;
      GdkModifierType mods{};
      EXPECT_TRUE(gtk_accelerator_parse(accel.c_str(), &key, &mods)) << accel;
    }
  }
}

// The position in the table is the cursor code, so the loop bound must match the table's length.
// Codes 6, 7 and -1 check that values on either side of the named ones fall back to "default".
TEST(Cursors, CodesNameTheirCursors) {
  const char *expected[] = {"default", "text", "crosshair", "grabbing", "grab", "pointer", "default", "default"};
  for (int code = 0; code < 8; ++code) EXPECT_STREQ(penlark::gtk::cursor_name(code), expected[code]) << code;
  EXPECT_STREQ(penlark::gtk::cursor_name(-1), "default");
}

}  // namespace

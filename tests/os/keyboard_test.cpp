// Physical keys, their layout-independent meanings and valid character keys.
#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

#include <string>

#include "os/keyboard.h"

namespace penlark::os {
namespace {

// Checks three mappings: which strings count as a character key, which Code a platform's key
// number gives, and which layout-independent key a Code gives. The macOS and Linux numbers go
// through separate parsers that end in the same Code values, and those are what key_of_code takes.
// A number without a mapping gives Unidentified, and a Code without a fixed meaning gives nullopt,
// so neither is an error. The tests are tables of cases and share no state.
TEST(Is_valid_key, OneByteAtOrAboveSpaceExceptDelete) {
  EXPECT_TRUE(is_valid_key("a"));
  EXPECT_TRUE(is_valid_key(" "));
  EXPECT_TRUE(is_valid_key("~"));
  EXPECT_FALSE(is_valid_key(""));
  EXPECT_FALSE(is_valid_key("ab"));
  // 0x7f is the delete character and 0x1f the last control character, just below space at 0x20.
  // Together with the accepted "~" at 0x7e they mark both edges of the ASCII range.
  EXPECT_FALSE(is_valid_key("\x7f"));
  EXPECT_FALSE(is_valid_key("\x1f"));
  EXPECT_FALSE(is_valid_key("\xC3\xA9"));  // "é"
  // The length is given explicitly because a view built from the bare literal would stop at the
  // zero byte and repeat the empty case.
  EXPECT_FALSE(is_valid_key(std::string_view("\0", 1)));
}

// The numbers follow no order that could be computed: 22 is Digit6 while 23 is Digit5. The mapping
// is not one to one either, as 52 and 76 both give NumpadEnter, so a Code cannot be turned back
// into a single number. Gaps, a negative number and one far past the end must all give
// Unidentified.
TEST(Parse_key_code, MacVirtualKeyTable) {
  const std::pair<int, const char *> cases[] = {
      {0, "KeyA"},
      {1, "KeyS"},
      {10, "IntlBackslash"},
      {18, "Digit1"},
      {22, "Digit6"},
      {23, "Digit5"},
      {29, "Digit0"},
      {36, "Enter"},
      {48, "Tab"},
      {49, "Space"},
      {50, "Backquote"},
      {51, "Backspace"},
      {53, "Escape"},
      {54, "MetaRight"},
      {55, "MetaLeft"},
      {57, "CapsLock"},
      {63, "Fn"},
      {64, "F17"},
      {117, "Delete"},
      {123, "ArrowLeft"},
      {124, "ArrowRight"},
      {125, "ArrowDown"},
      {126, "ArrowUp"},
      {122, "F1"},
      {111, "F12"},
      {110, "ContextMenu"},
      {93, "IntlYen"},
      {94, "IntlRo"},
      {102, "Lang2"},
      {104, "Lang1"},
      // The particular choices.
      {71, "NumLock"},
      {114, "Insert"},
      {52, "NumpadEnter"},
      {76, "NumpadEnter"},
      {66, "Unidentified"},
      {68, "Unidentified"},
      {70, "Unidentified"},
      {77, "Unidentified"},
      {108, "Unidentified"},
      {112, "Unidentified"},
      {127, "Unidentified"},
      {500, "Unidentified"},
      {-1, "Unidentified"},
  };
  for (auto [code, name] : cases) EXPECT_EQ(to_string(parse_key_code(code)), name) << code;
}

// Linux numbers letters by keyboard row and not by alphabet, so Q, A and Z sample the three rows.
// The function keys lie in separate runs, F1 to F10, F11 to F12 and F13 to F24, which is why the
// ends of each run are listed.
TEST(Parse_linux_key_code, CommonKeys) {
  const std::pair<int, const char *> cases[] = {
      {KEY_A, "KeyA"},
      {KEY_Z, "KeyZ"},
      {KEY_Q, "KeyQ"},
      {KEY_M, "KeyM"},
      {KEY_1, "Digit1"},
      {KEY_0, "Digit0"},
      {KEY_ENTER, "Enter"},
      {KEY_KPENTER, "NumpadEnter"},
      {KEY_TAB, "Tab"},
      {KEY_SPACE, "Space"},
      {KEY_BACKSPACE, "Backspace"},
      {KEY_ESC, "Escape"},
      {KEY_DELETE, "Delete"},
      {KEY_INSERT, "Insert"},
      {KEY_HOME, "Home"},
      {KEY_END, "End"},
      {KEY_PAGEUP, "PageUp"},
      {KEY_PAGEDOWN, "PageDown"},
      {KEY_LEFT, "ArrowLeft"},
      {KEY_RIGHT, "ArrowRight"},
      {KEY_UP, "ArrowUp"},
      {KEY_DOWN, "ArrowDown"},
      {KEY_LEFTSHIFT, "ShiftLeft"},
      {KEY_RIGHTSHIFT, "ShiftRight"},
      {KEY_LEFTCTRL, "ControlLeft"},
      {KEY_RIGHTCTRL, "ControlRight"},
      {KEY_LEFTALT, "AltLeft"},
      {KEY_RIGHTALT, "AltRight"},
      {KEY_LEFTMETA, "MetaLeft"},
      {KEY_RIGHTMETA, "MetaRight"},
      {KEY_CAPSLOCK, "CapsLock"},
      {KEY_NUMLOCK, "NumLock"},
      {KEY_F1, "F1"},
      {KEY_F10, "F10"},
      {KEY_F11, "F11"},
      {KEY_F12, "F12"},
      {KEY_F13, "F13"},
      {KEY_F24, "F24"},
      {KEY_GRAVE, "Backquote"},
      {KEY_APOSTROPHE, "Quote"},
      {KEY_DOT, "Period"},
      {KEY_102ND, "IntlBackslash"},
      {KEY_KP7, "Numpad7"},
      {KEY_KPASTERISK, "NumpadMultiply"},
      {KEY_COMPOSE, "ContextMenu"},
      {KEY_RESERVED, "Unidentified"},
      {84, "Unidentified"},
      {9999, "Unidentified"},
      {-3, "Unidentified"},
  };
  for (auto [code, name] : cases) EXPECT_EQ(to_string(parse_linux_key_code(code)), name) << code;
}

// Left and right modifiers fall together, as do the two Enter keys, so the side is lost here and
// must be read from the Code. Letters, digits, Space, punctuation and keypad digits give nullopt
// because they are character keys.
TEST(Key_of_code, LayoutIndependentKeysOnly) {
  const std::pair<Code, std::optional<std::string>> cases[] = {
      {Code::AltLeft, "Alt"},
      {Code::AltRight, "Alt"},
      {Code::ControlLeft, "Control"},
      {Code::ControlRight, "Control"},
      {Code::MetaLeft, "Meta"},
      {Code::MetaRight, "Meta"},
      {Code::ShiftLeft, "Shift"},
      {Code::ShiftRight, "Shift"},
      {Code::Enter, "Enter"},
      {Code::NumpadEnter, "Enter"},
      {Code::NumLock, "Clear"},
      {Code::Backspace, "Backspace"},
      {Code::Tab, "Tab"},
      {Code::Escape, "Escape"},
      {Code::ArrowLeft, "ArrowLeft"},
      {Code::PageDown, "PageDown"},
      {Code::F5, "F5"},
      {Code::CapsLock, "CapsLock"},
      {Code::Delete, "Delete"},
      {Code::Insert, "Insert"},
      {Code::Fn, "Fn"},
      {Code::KeyA, std::nullopt},
      {Code::Digit1, std::nullopt},
      {Code::Space, std::nullopt},
      {Code::Comma, std::nullopt},
      {Code::Numpad5, std::nullopt},
      {Code::Unidentified, std::nullopt},
  };
  for (const auto &[code, key] : cases) EXPECT_EQ(key_of_code(code), key) << to_string(code);
}

// The tables above compare through to_string after parsing. These cases start from the enumerator
// itself, so a wrong name cannot be mistaken for a wrong parse.
TEST(Key_code, NamesAreTheCodeStrings) {
  EXPECT_EQ(to_string(Code::Unidentified), "Unidentified");
  EXPECT_EQ(to_string(Code::NumpadSubtract), "NumpadSubtract");
  EXPECT_EQ(to_string(Code::Katakana), "Katakana");
}

}  // namespace
}  // namespace penlark::os

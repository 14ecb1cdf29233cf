/*
 * Turns a platform's numeric key codes into Code values, and Code values into the strings that
 * describe a key press. A raw number goes through the decoder for its own numbering, macOS or
 * Linux evdev; the resulting Code is the common form from which to_string gives the physical key's
 * name and key_of_code its layout-independent meaning. Numbers without an entry become
 * Unidentified, for which key_of_code answers nothing. is_valid_key stands apart: it examines a
 * string, not a Code. The functions share no mutable state and may be called in any order.
 */
#include "os/keyboard.h"

#include <array>

namespace penlark::os {

// The names come from the same macro list as the enum, in the same order, so an enumerator's value
// is its index here and adding a key to the list updates both. The index is not checked: code must
// be one of the enumerators. The view points at a string literal and stays valid for the whole
// run.
std::string_view to_string(Code code) {
  static constexpr std::string_view names[] = {
#define PENLARK_KEY_CODE_NAME(name) #name,
      PENLARK_KEY_CODES(PENLARK_KEY_CODE_NAME)
#undef PENLARK_KEY_CODE_NAME
  };
  return names[static_cast<int>(code)];
}

// The two decoders are not interchangeable, and a mix-up gives a plausible wrong key instead of an
// error: 30 is BracketRight here but KeyA in parse_linux_key_code, and 0 is KeyA here but
// Unidentified there.
Code parse_key_code(int c) {
  using C = Code;
  // The position in the table is the key code, so an entry left out or added shifts all that
  // follow. Codes without a key hold an explicit Unidentified, as at 66. The number ending a row
  // is the index of the row's first entry: KeyH, marked 0, is code 4. Two codes may give one key,
  // as 52 and 76 both give NumpadEnter, so the mapping cannot be reversed.
  static constexpr std::array<Code, 127> table = {
      C::KeyA,
      C::KeyS,
      C::KeyD,
      C::KeyF,
      C::KeyH,  // 0
      C::KeyG,
      C::KeyZ,
      C::KeyX,
      C::KeyC,
      C::KeyV,  // 5
      C::IntlBackslash,
      C::KeyB,
      C::KeyQ,
      C::KeyW,
      C::KeyE,  // 10
      C::KeyR,
      C::KeyY,
      C::KeyT,
      C::Digit1,
      C::Digit2,  // 15
      C::Digit3,
      C::Digit4,
      C::Digit6,
      C::Digit5,
      C::Equal,  // 20
      C::Digit9,
      C::Digit7,
      C::Minus,
      C::Digit8,
      C::Digit0,  // 25
      C::BracketRight,
      C::KeyO,
      C::KeyU,
      C::BracketLeft,
      C::KeyI,  // 30
      C::KeyP,
      C::Enter,
      C::KeyL,
      C::KeyJ,
      C::Quote,  // 35
      C::KeyK,
      C::Semicolon,
      C::Backslash,
      C::Comma,
      C::Slash,  // 40
      C::KeyN,
      C::KeyM,
      C::Period,
      C::Tab,
      C::Space,  // 45
      C::Backquote,
      C::Backspace,
      C::NumpadEnter,
      C::Escape,
      C::MetaRight,  // 50
      C::MetaLeft,
      C::ShiftLeft,
      C::CapsLock,
      C::AltLeft,
      C::ControlLeft,  // 55
      C::ShiftRight,
      C::AltRight,
      C::ControlRight,
      C::Fn,
      C::F17,  // 60
      C::NumpadDecimal,
      C::Unidentified,
      C::NumpadMultiply,
      C::Unidentified,
      C::NumpadAdd,  // 65
      C::Unidentified,
      C::NumLock,
      C::AudioVolumeUp,
      C::AudioVolumeDown,
      C::AudioVolumeMute,  // 70
      C::NumpadDivide,
      C::NumpadEnter,
      C::Unidentified,
      C::NumpadSubtract,
      C::F18,  // 75
      C::F19,
      C::NumpadEqual,
      C::Numpad0,
      C::Numpad1,
      C::Numpad2,  // 80
      C::Numpad3,
      C::Numpad4,
      C::Numpad5,
      C::Numpad6,
      C::Numpad7,  // 85
      C::F20,
      C::Numpad8,
      C::Numpad9,
      C::IntlYen,
      C::IntlRo,  // 90
      C::NumpadComma,
      C::F5,
      C::F6,
      C::F7,
      C::F3,  // 95
      C::F8,
      C::F9,
      C::Lang2,
      C::F11,
      C::Lang1,  // 100
      C::F13,
      C::F16,
      C::F14,
      C::Unidentified,
      C::F10,  // 105
      C::ContextMenu,
      C::F12,
      C::Unidentified,
      C::F15,
      C::Insert,  // 110
      C::Home,
      C::PageUp,
      C::Delete,
      C::F4,
      C::End,  // 115
      C::F2,
      C::PageDown,
      C::F1,
      C::ArrowLeft,
      C::ArrowRight,  // 120
      C::ArrowDown,
      C::ArrowUp,  // 125
  };
  // The size is cast to int so that the comparison stays signed. Both ends need the check, since
  // the table has no entry for -1 or for 127.
  if (c < 0 || c >= static_cast<int>(table.size())) return C::Unidentified;
  return table[static_cast<std::size_t>(c)];
}

// Decodes in three steps: a table for the dense low codes, a switch for the scattered higher ones,
// then arithmetic for one run of function keys. A code that none of them knows, such as 132, ends
// as Unidentified.
Code parse_linux_key_code(int c) {
  using C = Code;
  // Codes 0..127 of linux/input-event-codes.h.
  static constexpr std::array<Code, 128> low = {
      C::Unidentified,
      C::Escape,
      C::Digit1,
      C::Digit2,
      C::Digit3,  // 0
      C::Digit4,
      C::Digit5,
      C::Digit6,
      C::Digit7,
      C::Digit8,  // 5
      C::Digit9,
      C::Digit0,
      C::Minus,
      C::Equal,
      C::Backspace,  // 10
      C::Tab,
      C::KeyQ,
      C::KeyW,
      C::KeyE,
      C::KeyR,  // 15
      C::KeyT,
      C::KeyY,
      C::KeyU,
      C::KeyI,
      C::KeyO,  // 20
      C::KeyP,
      C::BracketLeft,
      C::BracketRight,
      C::Enter,
      C::ControlLeft,  // 25
      C::KeyA,
      C::KeyS,
      C::KeyD,
      C::KeyF,
      C::KeyG,  // 30
      C::KeyH,
      C::KeyJ,
      C::KeyK,
      C::KeyL,
      C::Semicolon,  // 35
      C::Quote,
      C::Backquote,
      C::ShiftLeft,
      C::Backslash,
      C::KeyZ,  // 40
      C::KeyX,
      C::KeyC,
      C::KeyV,
      C::KeyB,
      C::KeyN,  // 45
      C::KeyM,
      C::Comma,
      C::Period,
      C::Slash,
      C::ShiftRight,  // 50
      C::NumpadMultiply,
      C::AltLeft,
      C::Space,
      C::CapsLock,
      C::F1,  // 55
      C::F2,
      C::F3,
      C::F4,
      C::F5,
      C::F6,  // 60
      C::F7,
      C::F8,
      C::F9,
      C::F10,
      C::NumLock,  // 65
      C::ScrollLock,
      C::Numpad7,
      C::Numpad8,
      C::Numpad9,
      C::NumpadSubtract,  // 70
      C::Numpad4,
      C::Numpad5,
      C::Numpad6,
      C::NumpadAdd,
      C::Numpad1,  // 75
      C::Numpad2,
      C::Numpad3,
      C::Numpad0,
      C::NumpadDecimal,
      C::Unidentified,  // 80
      C::Lang5,
      C::IntlBackslash,
      C::F11,
      C::F12,
      C::IntlRo,  // 85
      C::Lang3,
      C::Lang4,
      C::Convert,
      C::KanaMode,
      C::NonConvert,  // 90
      C::NumpadComma,
      C::NumpadEnter,
      C::ControlRight,
      C::NumpadDivide,
      C::PrintScreen,  // 95
      C::AltRight,
      C::Unidentified,
      C::Home,
      C::ArrowUp,
      C::PageUp,  // 100
      C::ArrowLeft,
      C::ArrowRight,
      C::End,
      C::ArrowDown,
      C::PageDown,  // 105
      C::Insert,
      C::Delete,
      C::Unidentified,
      C::AudioVolumeMute,
      C::AudioVolumeDown,  // 110
      C::AudioVolumeUp,
      C::Power,
      C::NumpadEqual,
      C::Unidentified,
      C::Pause,  // 115
      C::Unidentified,
      C::NumpadComma,
      C::Lang1,
      C::Lang2,
      C::IntlYen,  // 120
      C::MetaLeft,
      C::MetaRight,
      C::ContextMenu,  // 125
  };
  // This returns even when the entry is Unidentified, so a case below 128 in the switch would
  // never be reached; such keys belong in the table.
  if (c >= 0 && c < static_cast<int>(low.size())) return low[static_cast<std::size_t>(c)];
  switch (c) {
    case 128:
      return C::BrowserStop;  // KEY_STOP
    case 129:
      return C::Again;
    case 130:
      return C::Props;
    case 131:
      return C::Undo;
    case 133:
      return C::Copy;
    case 134:
      return C::Open;
    case 135:
      return C::Paste;
    case 136:
      return C::Find;
    case 137:
      return C::Cut;
    case 138:
      return C::Help;
    case 139:
      // Code 127 in the table also gives ContextMenu, so callers cannot tell these two keys apart.
      return C::ContextMenu;  // KEY_MENU
    case 140:
      return C::LaunchApp2;  // KEY_CALC
    case 142:
      return C::Sleep;
    case 143:
      return C::WakeUp;
    case 155:
      return C::LaunchMail;
    case 156:
      return C::BrowserFavorites;
    case 157:
      return C::LaunchApp1;  // KEY_COMPUTER
    case 158:
      return C::BrowserBack;
    case 159:
      return C::BrowserForward;
    case 161:
      return C::Eject;  // KEY_EJECTCD
    case 163:
      return C::MediaTrackNext;
    case 164:
      return C::MediaPlayPause;
    case 165:
      return C::MediaTrackPrevious;
    case 166:
      return C::MediaStop;  // KEY_STOPCD
    case 172:
      return C::BrowserHome;
    case 173:
      return C::BrowserRefresh;
    case 179:
      return C::NumpadParenLeft;
    case 180:
      return C::NumpadParenRight;
    case 217:
      return C::BrowserSearch;
    case 226:
      return C::MediaSelect;
    case 464:
      return C::Fn;
    default:
      break;
  }
  // Relies on F13 to F24 standing next to each other in PENLARK_KEY_CODES; a key inserted among
  // them would shift the results. For example, 185 is 2 past 183, so it gives the enumerator 2
  // after F13, which is F15. The bounds keep the cast within the enum.
  if (c >= 183 && c <= 194) return static_cast<Code>(static_cast<int>(C::F13) + (c - 183));  // KEY_F13..KEY_F24
  return C::Unidentified;
}

// Left and right modifiers fold into one meaning, and so do the two Enter keys; a caller that must
// tell the sides apart has to keep the Code. Different codes can share an answer: Lang3 and
// Katakana both give "Katakana".
std::optional<std::string> key_of_code(Code code) {
  using C = Code;
  switch (code) {
    case C::AltLeft:
    case C::AltRight:
      return "Alt";
    case C::ControlLeft:
    case C::ControlRight:
      return "Control";
    case C::MetaLeft:
    case C::MetaRight:
      return "Meta";
    case C::ShiftLeft:
    case C::ShiftRight:
      return "Shift";
    case C::Enter:
    case C::NumpadEnter:
      return "Enter";
    // The key at the num-lock position is Clear on the keyboards this table follows.
    case C::NumLock:
      return "Clear";
    case C::NumpadClear:
    case C::NumpadClearEntry:
      return "Clear";
    case C::NumpadBackspace:
      return "Backspace";
    case C::CapsLock:
    case C::Fn:
    case C::FnLock:
    case C::Hyper:
    case C::Super:
    case C::ScrollLock:
    case C::Backspace:
    case C::Tab:
    case C::ContextMenu:
    case C::Delete:
    case C::End:
    case C::Help:
    case C::Home:
    case C::Insert:
    case C::PageDown:
    case C::PageUp:
    case C::ArrowDown:
    case C::ArrowLeft:
    case C::ArrowRight:
    case C::ArrowUp:
    case C::Escape:
    case C::PrintScreen:
    case C::Pause:
    case C::Convert:
    case C::NonConvert:
    case C::KanaMode:
    case C::F1:
    case C::F2:
    case C::F3:
    case C::F4:
    case C::F5:
    case C::F6:
    case C::F7:
    case C::F8:
    case C::F9:
    case C::F10:
    case C::F11:
    case C::F12:
    case C::F13:
    case C::F14:
    case C::F15:
    case C::F16:
    case C::F17:
    case C::F18:
    case C::F19:
    case C::F20:
    case C::F21:
    case C::F22:
    case C::F23:
    case C::F24:
    case C::BrowserBack:
    case C::BrowserFavorites:
    case C::BrowserForward:
    case C::BrowserHome:
    case C::BrowserRefresh:
    case C::BrowserSearch:
    case C::BrowserStop:
    case C::Eject:
    case C::LaunchMail:
    case C::MediaPlayPause:
    case C::MediaStop:
    case C::MediaTrackNext:
    case C::MediaTrackPrevious:
    case C::Power:
    case C::AudioVolumeDown:
    case C::AudioVolumeMute:
    case C::AudioVolumeUp:
    case C::WakeUp:
    case C::Again:
    case C::Copy:
    case C::Cut:
    case C::Find:
    case C::Open:
    case C::Paste:
    case C::Props:
    case C::Select:
    case C::Undo:
    case C::Hiragana:
    case C::Katakana:
      // For the keys in this group the key value is spelled like the code, so the name table
      // serves for both. A key whose two spellings differ needs its own case, as those below have.
      return std::string(to_string(code));
    case C::Lang1:
      return "KanaMode";
    case C::Lang2:
      return "Eisu";
    case C::Lang3:
      return "Katakana";
    case C::Lang4:
      return "Hiragana";
    case C::Lang5:
      return "ZenkakuHankaku";
    case C::LaunchApp1:
      return "LaunchApplication1";
    case C::LaunchApp2:
      return "LaunchApplication2";
    case C::MediaSelect:
      return "LaunchMediaPlayer";
    case C::Sleep:
      return "Standby";
    case C::Abort:
      return "Cancel";
    default:
      // Besides Unidentified and the letter, digit and punctuation keys, this takes in Space, the
      // numpad digits and operators, and a few named keys without a case, such as Turbo and
      // Suspend. A key added to the list lands here too until it gets a case.
      return std::nullopt;
  }
}

bool is_valid_key(std::string_view s) {
  // The size is in bytes, so a character that UTF-8 encodes in two or more bytes fails here, as
  // does the empty string.
  if (s.size() != 1) return false;
  // Where char is signed, a byte of 128 or above would be negative and fail the test against 32;
  // the cast makes such bytes pass on every platform.
  const auto b = static_cast<unsigned char>(s[0]);
  // Control bytes fail, such as 13 for a carriage return, while 97, the letter a, passes.
  return b >= 32 && b != 127;
}

}  // namespace penlark::os

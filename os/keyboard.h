// Describing a key press: the physical key as a W3C KeyboardEvent `code` value, and the
// meaning of a non-character key as a KeyboardEvent `key` value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace penlark::os {

// The KeyboardEvent `code` values. Each enumerator's name is its code string.
#define PENLARK_KEY_CODES(X)                                                                                           \
  X(Unidentified)                                                                                                      \
  X(Backquote)                                                                                                         \
  X(Backslash) X(BracketLeft) X(BracketRight) X(Comma) X(Digit0) X(Digit1) X(Digit2) X(Digit3) X(Digit4) X(Digit5) X(  \
      Digit6) X(Digit7) X(Digit8) X(Digit9) X(Equal) X(IntlBackslash) X(IntlRo) X(IntlYen) X(KeyA) X(KeyB) X(KeyC)     \
      X(KeyD) X(KeyE) X(KeyF) X(KeyG) X(KeyH) X(KeyI) X(KeyJ) X(KeyK) X(KeyL) X(KeyM) X(KeyN) X(KeyO) X(KeyP) X(KeyQ)  \
          X(KeyR) X(KeyS) X(KeyT) X(KeyU) X(KeyV) X(KeyW) X(KeyX) X(KeyY) X(KeyZ) X(Minus) X(Period) X(Quote) X(       \
              Semicolon) X(Slash) X(AltLeft) X(AltRight) X(Backspace) X(CapsLock) X(ContextMenu) X(ControlLeft)        \
              X(ControlRight) X(Enter) X(MetaLeft) X(MetaRight) X(ShiftLeft) X(ShiftRight) X(Space) X(Tab) X(          \
                  Convert) X(KanaMode) X(Lang1) X(Lang2) X(Lang3) X(Lang4) X(Lang5) X(NonConvert) X(Delete)            \
                  X(End) X(Help) X(Home) X(Insert) X(PageDown) X(PageUp) X(ArrowDown) X(ArrowLeft) X(ArrowRight) X(    \
                      ArrowUp) X(NumLock) X(Numpad0) X(Numpad1) X(Numpad2) X(Numpad3) X(Numpad4) X(Numpad5) X(Numpad6) \
                      X(Numpad7) X(Numpad8) X(Numpad9) X(NumpadAdd) X(NumpadBackspace) X(                              \
                          NumpadClear) X(NumpadClearEntry) X(NumpadComma) X(NumpadDecimal) X(NumpadDivide)             \
                          X(NumpadEnter) X(NumpadEqual) X(                                                             \
                              NumpadHash) X(NumpadMemoryAdd) X(NumpadMemoryClear) X(NumpadMemoryRecall)                \
                              X(NumpadMemoryStore) X(NumpadMemorySubtract) X(NumpadMultiply) X(                        \
                                  NumpadParenLeft) X(NumpadParenRight) X(NumpadStar) X(NumpadSubtract) X(Escape) X(F1) \
                                  X(F2) X(                                                                             \
                                      F3) X(F4) X(F5)                                                                  \
                                      X(F6) X(                                                                         \
                                          F7) X(F8) X(F9)                                                              \
                                          X(F10) X(F11) X(F12) X(F13)                                                  \
                                              X(F14) X(F15) X(F16) X(F17)                                              \
                                                  X(F18) X(F19) X(F20) X(F21)                                          \
                                                      X(F22) X(F23) X(F24) X(Fn) X(FnLock) X(PrintScreen) X(           \
                                                          ScrollLock) X(Pause) X(BrowserBack) X(BrowserFavorites)      \
                                                          X(BrowserForward) X(BrowserHome) X(BrowserRefresh) X(        \
                                                              BrowserSearch) X(BrowserStop)                            \
                                                              X(Eject) X(LaunchApp1) X(LaunchApp2) X(LaunchMail) X(    \
                                                                  MediaPlayPause) X(MediaSelect) X(MediaStop)          \
                                                                  X(MediaTrackNext) X(MediaTrackPrevious) X(Power) X(  \
                                                                      Sleep) X(AudioVolumeDown) X(AudioVolumeMute)     \
                                                                      X(AudioVolumeUp) X(WakeUp) X(Hyper)              \
                                                                          X(Super) X(Turbo) X(Abort)                   \
                                                                              X(Resume) X(Suspend) X(Again) X(Copy)    \
                                                                                  X(Cut) X(Find) X(Open) X(Paste)      \
                                                                                      X(Props) X(Select) X(Undo)       \
                                                                                          X(Hiragana) X(Katakana)

enum class Code {
#define PENLARK_KEY_CODE_ENUM(name) name,
  PENLARK_KEY_CODES(PENLARK_KEY_CODE_ENUM)
#undef PENLARK_KEY_CODE_ENUM
};

// The code string, e.g. "KeyA".
std::string_view to_string(Code code);

// A macOS virtual key code (0..126; anything else is the unidentified key).
Code parse_key_code(int mac_virtual_key_code);
// A Linux evdev key code (KEY_* of linux/input-event-codes.h), as the Linux shells report.
Code parse_linux_key_code(int evdev_code);
// The `key` value of a key whose meaning does not depend on the keyboard layout; nothing for
// the keys that type characters and for the unidentified key.
std::optional<std::string> key_of_code(Code code);
// True exactly for a one-byte string whose byte is 32 or above and not 127.
bool is_valid_key(std::string_view characters);

}  // namespace penlark::os

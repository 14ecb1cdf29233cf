// The program as a screen reader sees it over AT-SPI, on a session bus of its own (which starts
// the accessibility bus and its registry): the document is the focused text of the "Penlark"
// window; its text around the caret, the caret and the selection follow typing, moves and
// selecting; the reader is told of each change and each caret move, also where the caret goes
// into another paragraph and in a paragraph of 10 MB; an edit the reader makes is the
// document's. Skipped without python3-pyatspi.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/harness.h"

namespace penlark::e2e {
namespace {

std::string unhex(const std::string &hex) {
  if (hex == "-") return "";
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

std::string hexed(std::string_view text) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out.empty() ? "-" : out;
}

// Characters (AT-SPI's offsets) in UTF-8 bytes.
std::int64_t chars(std::string_view text) {
  return std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}

// The byte at which character `n` starts.
std::size_t byte_of_char(const std::string &text, std::int64_t n) {
  std::size_t i = 0;
  for (; i < text.size() && n > 0; --n)
    do ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80);
  return i;
}

// What the reader finds focused.
struct Focused {
  std::string role, name, window, text;
  std::set<std::string> states, interfaces;
  std::int64_t caret = -1;
  std::vector<std::pair<std::int64_t, std::int64_t>> selections;
};

struct Event {
  std::string type;
  std::int64_t detail1 = 0, detail2 = 0;
  std::string text;
};

// The text the changes among `events` make of `text`. An insertion's place is its first detail
// plus its length: GTK 4.8 counts it from the end of the inserted text.
std::string changed(std::string text, const std::vector<Event> &events) {
  for (const Event &e : events) {
    if (e.type == "object:text-changed:insert") {
      text.insert(byte_of_char(text, e.detail1 + e.detail2), e.text);
    } else if (e.type == "object:text-changed:delete") {
      const std::size_t from = byte_of_char(text, e.detail1);
      text.erase(from, byte_of_char(text, e.detail1 + e.detail2) - from);
    }
  }
  return text;
}

class Accessibility_e2e : public E2e_test {
 protected:
  void SetUp() override {
    E2e_test::SetUp();
    if (IsSkipped()) return;
    if (shell("/usr/bin/python3 -c 'import pyatspi'").status != 0) GTEST_SKIP() << "no python3-pyatspi";
    bus_ = std::make_unique<Session_bus>(scratch("bus-address"));
    if (!bus_->ok()) GTEST_SKIP() << "no dbus-daemon";
  }

  // The program on the bus, with accessibility on as in a desktop session.
  Program *start_reading(const Persist::Document &document) {
    write_file(store(), Persist::to_string(document));
    Program_options options;
    options.environment = {"DBUS_SESSION_BUS_ADDRESS=" + bus_->address(), "GTK_A11Y=", "NO_AT_BRIDGE="};
    Program *p = start(options);
    if (!p) return nullptr;
    listener_ = std::make_unique<Child>(std::vector<std::string>{"/usr/bin/python3", PENLARK_ATSPI_CLIENT, "listen"},
                                        std::vector<std::string>{"DBUS_SESSION_BUS_ADDRESS=" + bus_->address()},
                                        scratch("events"), scratch("events.stderr"));
    if (!poll_until([&] { return read_file(scratch("events")).value_or("").find("ready\n") != std::string::npos; },
                    Millis(20000))) {
      ADD_FAILURE() << "the listener did not start: " << read_file(scratch("events.stderr")).value_or("");
      return nullptr;
    }
    return p;
  }

  std::string client(const std::string &args) {
    const Command_result r = shell("DBUS_SESSION_BUS_ADDRESS=" + quote(bus_->address()) + " /usr/bin/python3 " +
                                       quote(PENLARK_ATSPI_CLIENT) + " " + args + " 2>&1",
                                   30);
    EXPECT_EQ(r.status, 0) << args << ": " << r.out;
    return r.out;
  }

  Focused focused() {
    Focused f;
    std::istringstream lines(client("describe"));
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream words(line);
      std::string key, word;
      words >> key;
      if (key == "role") words >> f.role;
      if (key == "name") words >> f.name, f.name = unhex(f.name);
      if (key == "window") words >> f.window, f.window = unhex(f.window);
      if (key == "text") words >> f.text, f.text = unhex(f.text);
      if (key == "caret") words >> f.caret;
      while (key == "states" && words >> word) f.states.insert(word);
      while (key == "interfaces" && words >> word) f.interfaces.insert(word);
      if (key == "selection") {
        std::int64_t a = 0, b = 0;
        words >> a >> b;
        f.selections.push_back({a, b});
      }
    }
    return f;
  }

  // Role and name of every object of the editor's windows.
  std::vector<std::pair<std::string, std::string>> objects() {
    std::vector<std::pair<std::string, std::string>> out;
    std::istringstream lines(client("objects"));
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream words(line);
      std::string key, role, name;
      if (words >> key >> role >> name && key == "object") out.emplace_back(role, unhex(name));
    }
    return out;
  }

  // The events since the last call.
  std::vector<Event> events() {
    std::vector<Event> out;
    std::istringstream lines(read_file(scratch("events")).value_or(""));
    std::string line;
    std::size_t n = 0;
    while (std::getline(lines, line)) {
      std::istringstream words(line);
      std::string key, text;
      Event e;
      if (!(words >> key) || key != "event") continue;
      words >> e.type >> e.detail1 >> e.detail2 >> text;
      e.text = unhex(text);
      if (n++ >= seen_) out.push_back(std::move(e));
    }
    seen_ = n;
    return out;
  }

  // Waits for the caret to be reported at `caret`; the events up to then.
  std::vector<Event> events_until_caret(std::int64_t caret) {
    std::vector<Event> got;
    poll_until(
        [&] {
          for (Event &e : events()) got.push_back(std::move(e));
          return !got.empty() && got.back().type == "object:text-caret-moved" && got.back().detail1 == caret;
        },
        Millis(10000), Millis(50));
    return got;
  }

  // Keys, then the events they bring once the caret is reported at `caret`; the text they
  // leave is checked to be the reader's.
  std::vector<Event> after(const std::string &key_names, std::int64_t caret, std::string &text) {
    EXPECT_TRUE(keys(key_names));
    std::vector<Event> got = events_until_caret(caret);
    EXPECT_FALSE(got.empty() || got.back().type != "object:text-caret-moved" || got.back().detail1 != caret)
        << key_names << ": no caret move to " << caret;
    // The text is whole before the caret is told.
    const auto first_move =
        std::find_if(got.begin(), got.end(), [](const Event &e) { return e.type == "object:text-caret-moved"; });
    EXPECT_TRUE(std::none_of(first_move, got.end(), [](const Event &e) { return e.type != "object:text-caret-moved"; }))
        << key_names << ": the text changed after the caret moved";
    text = changed(text, got);
    const Focused now = focused();
    EXPECT_EQ(now.text, text) << key_names;
    EXPECT_EQ(now.caret, caret) << key_names;
    return got;
  }

  // Closing the window ends the program, and GTK complained of nothing the program asked of it
  // meanwhile.
  void close_without_complaints(Program *p) {
    ASSERT_TRUE(close_window(p->window()));
    EXPECT_TRUE(p->wait_exit(Millis(15000))) << p->state();
    for (const char *word : {"CRITICAL", "WARNING"})
      EXPECT_EQ(p->errors().find(word), std::string::npos) << p->errors();
  }

  std::unique_ptr<Session_bus> bus_;
  std::unique_ptr<Child> listener_;
  std::size_t seen_ = 0;
};

bool has(const std::vector<Event> &events, const std::string &type, const std::string &text) {
  return std::any_of(events.begin(), events.end(), [&](const Event &e) { return e.type == type && e.text == text; });
}

TEST_F(Accessibility_e2e, TheDocumentIsTheFocusedTextAndTellsOfTypingMovesAndSelections) {
  Program *p = start_reading(Persist::Document{"alpha\nbeta gamma\ndelta", {{10, 10}}});
  ASSERT_NE(p, nullptr);
  const Focused f = focused();
  EXPECT_EQ(f.role, "text");
  EXPECT_EQ(f.name, "Document");
  EXPECT_EQ(f.window, "Penlark");
  for (const char *state : {"focused", "editable", "multi-line", "focusable"}) EXPECT_TRUE(f.states.count(state)) << state;
  for (const char *interface : {"Text", "EditableText"}) EXPECT_TRUE(f.interfaces.count(interface)) << interface;
  EXPECT_EQ(f.text, "alpha\nbeta gamma\ndelta");
  EXPECT_EQ(f.caret, 10);
  EXPECT_TRUE(f.selections.empty());

  std::string text = f.text;
  // A character of two bytes: offsets are characters.
  ASSERT_TRUE(type_text("é"));
  std::vector<Event> e = events_until_caret(11);
  EXPECT_TRUE(has(e, "object:text-changed:insert", "é"));
  text = changed(text, e);
  EXPECT_EQ(focused().text, text);
  EXPECT_EQ(text, "alpha\nbetaé gamma\ndelta");

  e = after("BackSpace", 10, text);
  EXPECT_TRUE(has(e, "object:text-changed:delete", "é"));
  e = after("Return", 11, text);
  EXPECT_TRUE(has(e, "object:text-changed:insert", "\n"));
  EXPECT_EQ(text, "alpha\nbeta\n gamma\ndelta");
  e = after("ctrl+z", 10, text);
  EXPECT_TRUE(has(e, "object:text-changed:delete", "\n"));
  EXPECT_EQ(text, "alpha\nbeta gamma\ndelta");

  // Moves and a selection: the caret, and the selection in characters.
  after("ctrl+Home", 0, text);
  after("shift+End", 5, text);
  EXPECT_EQ(focused().selections, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 5}}));

  // A paste replaces the selection: what it removed and what it put in.
  ASSERT_EQ(shell("printf 'one\\ntwo' | xclip -i -selection clipboard >/dev/null 2>&1").status, 0);
  e = after("ctrl+v", 7, text);
  EXPECT_TRUE(has(e, "object:text-changed:delete", "alpha"));
  EXPECT_EQ(text, "one\ntwo\nbeta gamma\ndelta");
  close_without_complaints(p);
}

TEST_F(Accessibility_e2e, MovingIntoAnotherParagraphBringsItsTextBeforeTheCaret) {
  std::string contents;
  for (int i = 0; i < 9; ++i) contents += (i ? "\nline " : "line ") + std::to_string(i);
  // At the start of line 2: the window holds lines 0 to 4.
  ASSERT_NE(start_reading(Persist::Document{contents, {{14, 14}}}), nullptr);
  Focused f = focused();
  EXPECT_EQ(f.text, "line 0\nline 1\nline 2\nline 3\nline 4");
  EXPECT_EQ(f.caret, 14);

  // Everything selected: the PRIMARY selection is the document's, not the window's.
  std::string text = f.text;
  after("ctrl+a", 20, text);
  EXPECT_TRUE(poll_until([&] { return shell("xclip -o -selection primary", 5).out == contents; }, Millis(5000)))
      << shell("xclip -o -selection primary", 5).out;
  after("ctrl+Home", 0, text);
  after("Down", 7, text);
  after("Down", 14, text);
  EXPECT_EQ(text, f.text);

  // Down into line 3: line 0 leaves the window and line 5 comes into it, both before the caret
  // moves, which lands at line 3 in the new text.
  std::vector<Event> e = after("Down", 14, text);
  ASSERT_GE(e.size(), 3u);
  EXPECT_TRUE(has(e, "object:text-changed:delete", "line 0\n"));
  EXPECT_TRUE(has(e, "object:text-changed:insert", "\nline 5"));
  EXPECT_EQ(e.back().type, "object:text-caret-moved");
  EXPECT_EQ(text, "line 1\nline 2\nline 3\nline 4\nline 5");
  EXPECT_EQ(text.substr(14, 6), "line 3");

  // BackSpace at a paragraph's start joins it to the one before: the break goes, and the window
  // is centred on the joined paragraph.
  e = after("BackSpace", 20, text);
  EXPECT_TRUE(has(e, "object:text-changed:delete", "\n"));
  EXPECT_EQ(text, "line 0\nline 1\nline 2line 3\nline 4\nline 5");
  ASSERT_TRUE(wait_for_document(store(), [](const Persist::Document &d) {
    return d.contents.find("line 2line 3") != std::string::npos;
  }));

  // The reader's own edit is the document's: saved, and shown to the reader as the document has it.
  EXPECT_EQ(client("insert 7 " + hexed("> ")), "ok\n");
  EXPECT_TRUE(wait_for_document(store(), [](const Persist::Document &d) {
    return d.contents.find("\n> line 1\n") != std::string::npos;
  }));
  EXPECT_EQ(client("delete 7 9"), "ok\n");
  EXPECT_TRUE(wait_for_document(store(), [](const Persist::Document &d) {
    return d.contents.find("\nline 1\n") != std::string::npos;
  }));
  e = events_until_caret(20);
  EXPECT_TRUE(has(e, "object:text-changed:insert", "> "));
  EXPECT_TRUE(has(e, "object:text-changed:delete", "> "));
  EXPECT_EQ(changed(text, e), text);
  EXPECT_EQ(focused().text, text);
}

TEST_F(Accessibility_e2e, ATenMegabyteParagraphGivesAPieceAroundTheCaret) {
  // Numbered words, so that every piece of the paragraph is found in one place only.
  std::string para;
  for (int i = 0; para.size() < 10'000'000; ++i) para += "w" + std::to_string(i) + " ";
  const std::int64_t middle = static_cast<std::int64_t>(para.rfind(' ', para.size() / 2)) + 1;
  ASSERT_NE(start_reading(Persist::Document{para, {{middle, middle}}}), nullptr);
  Focused f = focused();
  EXPECT_GT(f.text.size(), 1000u);
  EXPECT_LE(f.text.size(), 8192u);
  EXPECT_EQ(para.substr(static_cast<std::size_t>(middle - f.caret), f.text.size()), f.text);

  std::string text = f.text;
  ASSERT_TRUE(type_text("x"));
  std::vector<Event> e = events_until_caret(f.caret + 1);
  EXPECT_TRUE(has(e, "object:text-changed:insert", "x"));
  EXPECT_EQ(changed(text, e), focused().text);

  // At the paragraph's end, the piece ends there too.
  ASSERT_TRUE(keys("ctrl+End"));
  poll_until(
      [&] {
        f = focused();
        return !f.text.empty() && f.caret == chars(f.text);
      },
      Millis(10000));
  EXPECT_EQ(f.caret, chars(f.text));
  ASSERT_GT(f.text.size(), 100u);
  EXPECT_EQ(para.substr(para.size() - f.text.size()), f.text);
}

// The find bar is there for a reader only while it shows, and every control in it says what it
// is (an icon or a sign alone says nothing).
TEST_F(Accessibility_e2e, TheFindBarIsReadWhileItShowsAndItsControlsHaveNames) {
  ASSERT_NE(start_reading(Persist::Document{"alpha beta alpha", {{0, 0}}}), nullptr);
  const std::vector<std::pair<std::string, std::string>> named = {
      {"entry", "Find"},
      {"push-button", "Previous match"},
      {"push-button", "Next match"},
      {"push-button", "Case sensitive"},
      {"push-button", "Whole words"},
      {"push-button", "Regular expression"},
      {"push-button", "Close"},
      {"text", "Replace with"},
      {"push-button", "Replace"},
      {"push-button", "Replace All"},
  };
  auto held = [](const std::vector<std::pair<std::string, std::string>> &all, const std::pair<std::string, std::string> &o) {
    return std::find(all.begin(), all.end(), o) != all.end();
  };
  auto bar_objects = [&] {
    std::vector<std::pair<std::string, std::string>> in;
    for (const auto &o : objects()) {
      if (o.first == "entry" || o.first == "push-button" || (o.first == "text" && o.second != "Document"))
        in.push_back(o);
    }
    return in;
  };
  EXPECT_EQ(bar_objects(), (std::vector<std::pair<std::string, std::string>>{})) << "before the bar shows";

  ASSERT_TRUE(keys("ctrl+h"));
  ASSERT_TRUE(poll_until([&] { return focused().name == "Find"; }, Millis(10000)));
  const std::vector<std::pair<std::string, std::string>> shown = bar_objects();
  for (const auto &o : named) EXPECT_TRUE(held(shown, o)) << o.first << " " << o.second;
  EXPECT_EQ(shown.size(), named.size());

  ASSERT_TRUE(keys("Escape"));
  ASSERT_TRUE(poll_until([&] { return focused().name == "Document"; }, Millis(10000)));
  EXPECT_TRUE(poll_until([&] { return bar_objects().empty(); }, Millis(10000))) << "after the bar went";
}

}  // namespace
}  // namespace penlark::e2e

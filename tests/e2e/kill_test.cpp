// The real program killed with SIGKILL at random moments while xdotool types into it, then
// started again, over and over, on an empty document and at the end of documents of 10 MB and
// 100 MB (saved through the journal beside "v1.data"). After every kill "v1.data" must be one
// whole frame and, with its journal, hold valid UTF-8: what was there before and a prefix of the
// text typed so far (keys arrive in order and each action is saved whole), keep every save that
// was seen finished before the kill, and open on the next start. Killed 50 ms after the last
// key, nothing typed is lost.
//
//   PENLARK_KILL_COUNT  kills in the run on the empty document (default 100, about a minute and
//                       a half on an idle two-core machine; 2000 makes a soak of about half an
//                       hour); the large documents take a few each
//   PENLARK_KILL_SEED   the random seed (printed, so that a failing run can be replayed)
//
// Termination signals (SIGTERM, SIGINT, SIGHUP) end the program as Quit does: the save of the
// last keystroke, still being written when the signal comes, is finished first, and further
// termination signals meanwhile do not cut it short.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>

#include "persist/journal.h"
#include "std/diag.h"
#include "std/error.h"
#include "std/sexp.h"
#include "tests/e2e/harness.h"

namespace penlark::e2e {
namespace {

using Persist::Document;

long env_number(const char *name, long fallback) {
  const char *v = std::getenv(name);
  if (!v || !*v) return fallback;
  char *end = nullptr;
  long n = std::strtol(v, &end, 10);
  return (end && *end == '\0' && n > 0) ? n : fallback;
}

// The text typed across all runs: lowercase words with a paragraph break now and then. Generated
// from a fixed seed and not periodic, so a lost, repeated or reordered key shows as a mismatch.
std::string typed_text(std::size_t size) {
  std::mt19937 rng(20240601);
  std::string s;
  int since_break = 0;
  while (s.size() < size) {
    const int word = 2 + static_cast<int>(rng() % 7);
    for (int i = 0; i < word; ++i) s += static_cast<char>('a' + rng() % 26);
    since_break += word + 1;
    if (since_break > 40 && rng() % 3 == 0) {
      s += '\n';
      since_break = 0;
    } else {
      s += ' ';
    }
  }
  s.resize(size);
  return s;
}

// Lines of filler making `size` bytes (none for 0), each ending with a break: the typing goes
// after them.
std::string filler(std::size_t size) {
  std::string s;
  s.reserve(size + 64);
  for (std::size_t k = 0; s.size() < size; ++k) s += "filler line " + std::to_string(k) + " of the document before\n";
  s.resize(size);
  if (size > 0) s.back() = '\n';
  return s;
}

// The document after the first `n` bytes of `text` were typed after `base`: the caret after them.
Document typed_document(const std::string &base, const std::string &text, std::size_t n) {
  const auto end = static_cast<std::int64_t>(base.size() + n);
  return Document{base + text.substr(0, n), {{end, end}}};
}

// What the next start reads from the data directory: "v1.data" and its journal.
Stored held(const std::string &path) {
  Stored s;
  if (!read_file(path)) {
    s.problem = "no file";
    return s;
  }
  Diag_capture quiet([](std::string_view) {});
  try {
    s.document = Persist::get(Persist::create(path));
  } catch (const Error &e) {
    s.problem = e.what();
  }
  return s;
}

// The start-up line for a document: its text only when short.
std::string start_line(const Document &d) {
  if (d.contents.size() <= Persist::document_line_text_limit) return doc_line(d);
  return Persist::document_line(d, false).to_string_hum();
}

std::string key_name(char c) { return c == ' ' ? "space" : c == '\n' ? "Return" : std::string(1, c); }

std::vector<std::string> leftovers(const std::string &dir) {
  std::vector<std::string> names;
  if (DIR *d = ::opendir(dir.c_str())) {
    while (dirent *e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != ".." && n != "v1.data" && n != "v1.data-journal") names.push_back(n);
    }
    ::closedir(d);
  }
  return names;
}

struct Kill_case {
  const char *name;
  std::size_t base_bytes;  // of the document before the typing
  long kills;
};
void PrintTo(const Kill_case &c, std::ostream *os) { *os << c.name; }

class Kill_e2e : public E2e_test, public ::testing::WithParamInterface<Kill_case> {};

TEST_P(Kill_e2e, SigkillWhileTypingNeverLosesAFinishedSave) {
  const Kill_case &c = GetParam();
  const long kills = c.base_bytes == 0 ? env_number("PENLARK_KILL_COUNT", c.kills) : c.kills;
  const auto seed =
      static_cast<unsigned>(env_number("PENLARK_KILL_SEED", static_cast<long>(std::random_device{}() % 1000000 + 1)));
  std::cout << "kill test (" << c.name << "): " << kills << " kills, seed " << seed << "\n";
  RecordProperty("seed", static_cast<int>(seed));
  std::mt19937 rng(seed);
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };

  const std::string base = filler(c.base_bytes);
  if (!base.empty()) {
    const auto end = static_cast<std::int64_t>(base.size());
    write_file(store(), Persist::to_string(Document{base, {{end, end}}}));
  }
  const std::string text = typed_text(200000);
  const int chunk = 60;         // keys handed to xdotool per run
  const int key_delay_ms = 10;  // between keys
  std::string all_keys = "space Return";
  for (char letter = 'a'; letter <= 'z'; ++letter) all_keys += std::string(" ") + letter;
  const auto started = std::chrono::steady_clock::now();

  // Whether `held` is the base and a prefix of the typed text: how much of it, or why not.
  const auto typed_in = [&](const Document &d) -> std::optional<std::size_t> {
    const std::string &contents = d.contents;
    if (contents.compare(0, base.size(), base) != 0 || contents.size() < base.size()) {
      ADD_FAILURE() << "the document before the typing was changed";
      return std::nullopt;
    }
    const std::string typed = contents.substr(base.size());
    EXPECT_TRUE(valid_utf8(typed));
    if (text.compare(0, typed.size(), typed) != 0) {
      ADD_FAILURE() << "stored text is not what was typed, in order:\nstored: " << sexp::of_string(typed).to_string()
                    << "\ntyped:  " << sexp::of_string(text.substr(0, typed.size())).to_string();
      return std::nullopt;
    }
    return typed.size();
  };

  std::size_t saved = 0;  // length typed into the document after the previous kill
  long survived = 0, during_start_up = 0, runs_with_progress = 0, full_starts = 0;
  double start_up_seconds = 0;  // from spawn to a focused window, over the runs that typed
  for (long k = 0; k < kills; ++k) {
    SCOPED_TRACE("kill " + std::to_string(k + 1) + " of " + std::to_string(kills) + ", seed " + std::to_string(seed));
    const std::string out = scratch("out.txt");
    const auto spawned = std::chrono::steady_clock::now();
    Program program(data_home(), out);
    std::size_t seen_before_kill = saved;

    if (uniform(1, 100) <= 15) {
      // Some kills land while the program starts: reading the file, opening the window. Starting
      // writes nothing, so the file and its journal stay as they were, byte for byte (or absent).
      const auto bytes_before = read_file(store());
      const auto journal_before = read_file(store() + "-journal");
      sleep_for(Millis(uniform(0, 700)));
      program.kill_now();
      ++during_start_up;
      ASSERT_EQ(read_file(store()), bytes_before) << "a start that was killed changed v1.data";
      ASSERT_EQ(read_file(store() + "-journal"), journal_before) << "a start that was killed changed the journal";
    } else {
      ASSERT_TRUE(program.wait_for_output("(doc", Millis(30000))) << "program " << program.state() << "\nprinted:\n"
                                                                  << program.output() << program.errors();
      // The program opened exactly what the previous run left.
      if (saved > 0 || !base.empty()) {
        ASSERT_TRUE(program.wait_for_output(start_line(typed_document(base, text, saved)), Millis(5000)))
            << "start-up printed:\n"
            << program.output();
      }
      ASSERT_FALSE(program.wait_for_window(Millis(30000)).empty()) << "program " << program.state() << "\nprinted:\n"
                                                                   << program.output() << program.errors();
      start_up_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - spawned).count();
      ++full_starts;

      std::vector<std::string> argv = {"xdotool", "key", "--delay", std::to_string(key_delay_ms)};
      for (char ch : text.substr(saved, static_cast<std::size_t>(chunk))) argv.push_back(key_name(ch));
      Child typist(argv, {}, "", "");
      sleep_for(Millis(uniform(0, chunk * key_delay_ms)));
      // A save seen finished now must survive the kill.
      Stored seen = held(store());
      if (seen.document) {
        if (auto n = typed_in(*seen.document)) seen_before_kill = *n;
      } else if (saved > 0 || !base.empty()) {
        ADD_FAILURE() << "while the program ran, the file and its journal were not a whole document: " << seen.problem;
      }
      program.kill_now();
      typist.kill_now();
      // The typist may have died between pressing a key and releasing it; a key left down in the
      // server would swallow the next run's first press of it.
      EXPECT_TRUE(xdotool("keyup " + all_keys));
    }

    Stored after = held(store());
    if (!after.document) {
      // Killed before the first save: no file yet is the right answer.
      ASSERT_TRUE(saved == 0 && base.empty()) << "v1.data after the kill: " << after.problem;
      ++survived;
      continue;
    }
    const std::optional<std::size_t> typed = typed_in(*after.document);
    ASSERT_TRUE(typed);
    ASSERT_GE(*typed, seen_before_kill) << "a save seen finished before the kill was lost";
    ASSERT_GE(*typed, saved) << "the document went back";
    EXPECT_EQ(after.document->selections, typed_document(base, text, *typed).selections);
    if (*typed > saved) ++runs_with_progress;
    saved = *typed;
    ++survived;
  }

  // Killed 50 ms after the last key of a run that typed to the end, the program lost none of it.
  {
    Program quiet(data_home(), scratch("out.txt"));
    ASSERT_TRUE(quiet.wait_for_output("(doc", Millis(30000))) << quiet.errors();
    ASSERT_FALSE(quiet.wait_for_window(Millis(30000)).empty());
    const std::size_t keys_now = 25;
    std::vector<std::string> argv = {"xdotool", "key", "--delay", "20"};
    for (char ch : text.substr(saved, keys_now)) argv.push_back(key_name(ch));
    Child typist(argv, {}, "", "");
    ASSERT_TRUE(typist.wait_exit(Millis(20000)));
    sleep_for(Millis(50));
    quiet.kill_now();
    Stored after = held(store());
    ASSERT_TRUE(after.document) << after.problem;
    EXPECT_EQ(*after.document, typed_document(base, text, saved + keys_now)) << "keys were lost at the kill";
    saved += keys_now;
  }

  // A last start opens what the last kill left, and quits normally: the journal is folded into
  // the file.
  Program last(data_home(), scratch("out.txt"));
  ASSERT_TRUE(last.wait_for_output("(doc", Millis(30000))) << last.errors();
  EXPECT_TRUE(last.wait_for_output(start_line(typed_document(base, text, saved)), Millis(5000))) << last.output();
  ASSERT_FALSE(last.wait_for_window(Millis(30000)).empty());
  ASSERT_TRUE(keys("ctrl+q"));
  auto status = last.wait_exit(Millis(30000));
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  Stored whole = read_stored(store());
  ASSERT_TRUE(whole.document) << whole.problem;
  EXPECT_EQ(*whole.document, typed_document(base, text, saved));

  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const auto temps = leftovers(data_home());
  std::cout << "kill test (" << c.name << "): survived " << survived << " SIGKILLs (" << during_start_up
            << " during start-up) in " << seconds << " s (start-up to a focused window "
            << (full_starts ? start_up_seconds / full_starts : 0) << " s on average); " << saved
            << " bytes typed and kept; " << runs_with_progress << " runs saved new text; " << temps.size()
            << " files left beside v1.data\n";
  RecordProperty("kills_survived", static_cast<int>(survived));
  RecordProperty("bytes_kept", static_cast<int>(saved));
  // The last start cleared what saves cut short by kills had left, and its end the journal.
  EXPECT_TRUE(temps.empty()) << temps.size() << " files beside v1.data, the first " << temps.front();
  EXPECT_FALSE(read_file(store() + "-journal")) << "the journal outlived the end";
  // The typing reached the program: most runs that typed saved something.
  EXPECT_GE(runs_with_progress, (kills - during_start_up) / 2);
}

INSTANTIATE_TEST_SUITE_P(Sizes, Kill_e2e,
                         ::testing::Values(Kill_case{"empty", 0, 100}, Kill_case{"10MB", std::size_t{10} << 20, 10},
                                           Kill_case{"100MB", std::size_t{100} << 20, 5}),
                         [](const auto &param_info) { return std::string(param_info.param.name); });

// The file's inode: every save renames a new file over it.
ino_t inode_of(const std::string &path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Whether a save is being written in `dir`: a temporary file of "v1.data" is there.
bool saving_in(const std::string &dir) {
  for (const std::string &name : leftovers(dir))
    if (name.rfind("v1.data.tmp.", 0) == 0) return true;
  return false;
}

// Termination signals while the save of the last keystroke is pending or being written.
class Saving_e2e : public E2e_test {
 protected:
  // Starts the program on a document of `size` bytes, large enough that its save takes a while
  // (write and sync), types one key, and waits until the program has taken it: the save of it
  // has begun (its temporary file appears) or is done. Null (the test failed) otherwise.
  Program *start_saving_a_keystroke(std::size_t size) {
    text_ = typed_text(size);
    write_file(store(), Persist::to_string(Document{text_, {{0, 0}}}));
    Program *p = start();
    if (!p) return nullptr;
    const ino_t before = inode_of(store());
    EXPECT_TRUE(keys("x"));
    // Saved whole (a temporary file, then a new file) or recorded in the journal.
    const bool taken = poll_until(
        [&] { return saving_in(data_home()) || inode_of(store()) != before || read_file(store() + "-journal"); },
        Millis(10000), Millis(1));
    EXPECT_TRUE(taken) << "the keystroke was never saved";
    return taken ? p : nullptr;
  }
  // The program ended with status 0, the keystroke saved and nothing left beside the file.
  void expect_saved_and_ended(Program &p, const std::optional<int> &status) {
    ASSERT_TRUE(status) << "still running after the signal";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << p.state();
    Stored after = read_stored(store());
    ASSERT_TRUE(after.document) << after.problem;
    EXPECT_TRUE(*after.document == (Document{"x" + text_, {{1, 1}}})) << "the keystroke was not saved";
    EXPECT_TRUE(leftovers(data_home()).empty());
    EXPECT_FALSE(read_file(store() + "-journal")) << "the journal was not folded into the file";
  }

 private:
  std::string text_;
};

class Signal_e2e : public Saving_e2e, public ::testing::WithParamInterface<int> {};

TEST_P(Signal_e2e, ATerminationSignalRightAfterAKeystrokeKeepsIt) {
  Program *p = start_saving_a_keystroke(1 << 20);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(::kill(p->pid(), GetParam()), 0);
  expect_saved_and_ended(*p, p->wait_exit(Millis(15000)));
}

INSTANTIATE_TEST_SUITE_P(Signals, Signal_e2e, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto &param_info) { return std::string(sigabbrev_np(param_info.param)); });

// Once a termination signal has ended the event loop, further ones (a user pressing Ctrl+C
// again, a session manager that repeats its SIGTERM) are absorbed until the final save is
// written: here a signal every 2 ms, of each kind in turn, until the program ends.
using Signals_during_the_final_save_e2e = Saving_e2e;

TEST_F(Signals_during_the_final_save_e2e, AreAbsorbedAndTheSaveFinishes) {
  Program *p = start_saving_a_keystroke(std::size_t{16} << 20);
  ASSERT_NE(p, nullptr);
  const int signals[] = {SIGTERM, SIGINT, SIGHUP};
  int sent = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (p->running() && std::chrono::steady_clock::now() < until) {
    ::kill(p->pid(), signals[sent++ % 3]);
    sleep_for(Millis(2));
  }
  std::cout << sent << " termination signals sent before the program ended\n";
  EXPECT_GT(sent, 1);
  expect_saved_and_ended(*p, p->wait_exit(Millis(0)));
}

}  // namespace
}  // namespace penlark::e2e

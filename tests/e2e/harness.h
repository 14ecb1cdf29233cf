// Driving the real editor program: an X server of its own (Xvfb), the program as a child
// process with its own data directory, xdotool for keys and the mouse, ImageMagick's import for
// screenshots, and "v1.data" read back and checked byte by byte.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "persist/persist.h"
#include "tests/support/temp_dir.h"

namespace penlark::e2e {

using Millis = std::chrono::milliseconds;

// The program under test: $PENLARK_PROGRAM when set, else the binary this test was built with.
std::string program_path();

// Names of the tools these tests need that are not on PATH (empty when all are there).
std::vector<std::string> missing_tools();

// Calls `done` every `interval` until it answers true or the time is up; answers its last answer.
bool poll_until(const std::function<bool()> &done, Millis timeout, Millis interval = Millis(20));

void sleep_for(Millis duration);

using penlark::testing::Temp_dir;

// An X server of its own on a free display number. While it lives, DISPLAY names it in this
// process, so xdotool, import and the program started from here all talk to it.
class Xvfb {
 public:
  Xvfb();
  ~Xvfb();
  Xvfb(const Xvfb &) = delete;
  Xvfb &operator=(const Xvfb &) = delete;
  bool ok() const { return !display_.empty(); }
  const std::string &display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
  std::optional<std::string> previous_display_;
};

// A child process started with fork and exec; killed (SIGKILL) and reaped when dropped.
class Child {
 public:
  // `env` entries "NAME=value" replace or add to this process's environment; "NAME=" with
  // nothing after the sign removes NAME. Standard output and error go to the given files
  // (/dev/null when empty); with `output_through_pipe`, standard output is a pipe whose reader
  // copies it into its file, as when the output of a program started from a terminal goes
  // into another program.
  Child(const std::vector<std::string> &argv, const std::vector<std::string> &env, const std::string &out_path,
        const std::string &err_path, bool output_through_pipe = false);
  ~Child();
  Child(const Child &) = delete;
  Child &operator=(const Child &) = delete;

  pid_t pid() const { return pid_; }
  bool running();
  // The wait status once the child has ended within `timeout`.
  std::optional<int> wait_exit(Millis timeout);
  // SIGKILL, then reap.
  void kill_now();

 private:
  // Once the child has ended: the copier has copied what it wrote, or is ended.
  void finish_copier();

  pid_t pid_ = -1;
  pid_t copier_ = -1;  // copies the pipe into the output file
  std::optional<int> status_;
};

// A session bus of its own (dbus-daemon), as a desktop session has; stopped when dropped. The
// programs get it through DBUS_SESSION_BUS_ADDRESS=address() in their environment.
class Session_bus {
 public:
  explicit Session_bus(const std::string &address_file);
  bool ok() const { return !address_.empty(); }
  const std::string &address() const { return address_; }

 private:
  std::unique_ptr<Child> daemon_;
  std::string address_;
};

// A shell command's exit status (-1 when it could not run) and standard output. The command
// runs under timeout(1), so a hung tool cannot hang the test.
struct Command_result {
  int status = -1;
  std::string out;
};
Command_result shell(const std::string &command, int timeout_seconds = 20);
// Single-quoted for /bin/sh.
std::string quote(std::string_view text);

// xdotool with the given arguments (already quoted where needed); true when it succeeded.
bool xdotool(const std::string &args);
// Key names as xdotool spells them ("Return", "shift+Left", "ctrl+a"), pressed in order.
bool keys(const std::string &names);
// Types `text` with `delay_ms` between keys; each "\n" presses Return.
bool type_text(std::string_view text, int delay_ms = 20);
// Asks the X window (its id, as xdotool gives it) to close, as a window manager's close button
// does: the WM_DELETE_WINDOW message. True when the message was sent.
bool close_window(const std::string &window);

// The editor program running on the current display with its own data directory.
struct Program_options {
  // Draw with Cairo and leave OpenGL alone: the same pixels from the program's drawing calls at a
  // fraction of the start-up cost of GL on a software rasteriser. The look test turns it off.
  bool software_rendering = true;
  // Lines of the [Settings] group of the program's own GTK settings file (its XDG_CONFIG_HOME).
  // By default the caret does not blink, so that a picture shows it whenever it is there.
  std::string gtk_settings = "gtk-cursor-blink = false\n";
  // More NAME=VALUE settings of the program's environment (they win over the ones above).
  std::vector<std::string> environment;
};

class Program {
 public:
  // Standard output goes to `out_path` (emptied first) through a pipe, standard error beside it.
  Program(std::string data_home, std::string out_path, Program_options options = {});
  ~Program() = default;

  pid_t pid() const { return child_->pid(); }
  bool running() { return child_->running(); }
  std::optional<int> wait_exit(Millis timeout) { return child_->wait_exit(timeout); }
  void kill_now() { child_->kill_now(); }

  std::string output() const;
  std::string errors() const;
  // "running", "exited with status N" or "killed by signal N (NAME)", for failure messages.
  std::string state();
  // Waits until standard output holds `text`; false when the time is up or the program ended
  // without printing it.
  bool wait_for_output(std::string_view text, Millis timeout);
  // Waits for the program's visible "Penlark" window and gives it the keyboard focus; the X
  // window id, or "" when none showed in time.
  std::string wait_for_window(Millis timeout);
  const std::string &window() const { return window_; }

 private:
  std::string out_path_, err_path_;
  std::unique_ptr<Child> child_;
  std::string window_;
};

// ---- The stored document ---------------------------------------------------------------------

std::optional<std::string> read_file(const std::string &path);
void write_file(const std::string &path, std::string_view bytes);

// The Cap'n Proto reference tool, as an independent reader and writer of "v1.data": true when
// `capnp` is installed.
bool have_capnp_tool();
// `capnp decode --short` of the file: the document in the tool's text form ("" on failure).
std::string capnp_decode(const std::string &path);
// Writes `document` to `path` with `capnp encode`; false when the tool failed.
bool capnp_encode(const Persist::Document &document, const std::string &path);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool valid_utf8(std::string_view bytes);

// What "v1.data" holds: the document when the bytes are exactly one complete frame (segment table
// and segments filling the file, nothing after them) that decodes; otherwise why not.
struct Stored {
  std::optional<Persist::Document> document;
  std::string problem;
};
Stored decode_stored(std::string_view bytes);
// Reads and decodes the file; a missing file is a problem too.
Stored read_stored(const std::string &path);

// The line the program prints at start-up for the document it opened.
std::string doc_line(const Persist::Document &document);

// Polls the file until its document satisfies `wanted`; the last document read (if any).
std::optional<Persist::Document> wait_for_document(const std::string &path,
                                                   const std::function<bool(const Persist::Document &)> &wanted,
                                                   Millis timeout = Millis(5000));
// Polls until the file holds exactly `expected`.
bool wait_for_document_equal(const std::string &path, const Persist::Document &expected, Millis timeout = Millis(5000));

// ---- Screenshots -----------------------------------------------------------------------------

struct Rgb {
  int r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb &, const Rgb &) = default;
};

struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  Rgb at(int x, int y) const {
    const std::uint8_t *p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
    return {p[0], p[1], p[2]};
  }
  bool save_ppm(const std::string &path) const;
};

// The window's pixels (its X id), or nothing when import failed.
std::optional<Image> screenshot(const std::string &window);
// The window's pixels once they stop changing (two equal screenshots in a row).
std::optional<Image> settled_shot(const std::string &window, Millis timeout = Millis(8000));
// The strip at the content's right edge where the overlay scrollbar shows while the view scrolls
// or the pointer moves over it; the page's right margin is wider, so no text reaches into it.
inline constexpr int scrollbar_strip = 20;
// Whether the two pictures are the same but perhaps in the scrollbar's strip.
bool same_page(const Image &a, const Image &b);
// The share of the content area's rows [top, top + 400) of `after` that equal the rows of
// `before` `shift` rows further down (but for the scrollbar's strip): 1 when the page moved up
// by `shift` rows and changed nowhere else.
double rows_matching_shift(const Image &before, const Image &after, int top, int shift);
// The first row of the editor's content area: the top edge of the white area under the menu bar
// (found near the right edge, where neither text nor caret ever reaches, left of the scrollbar);
// -1 when not found.
int content_top(const Image &image);

// A box of pixels: x, y, width, height.
struct Box {
  int x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return width <= 0; }
  int right() const { return x + width - 1; }
  int bottom() const { return y + height - 1; }
};
// The bounding box of the page's pixels in the rows [y0, y1) that satisfy `match` (the
// scrollbar's strip is no part of the page).
Box bounding_box(const Image &image, int y0, int y1, const std::function<bool(Rgb)> &match);
// Close to a colour within `tolerance` on every channel.
bool near(Rgb a, Rgb b, int tolerance);
// The columns holding text in the rows [y0, y1), split into words at gaps of at least `min_gap`
// blank columns (letters of one word stand closer): each word's first and last column.
std::vector<std::pair<int, int>> words_on_line(const Image &img, int y0, int y1, int min_gap);

// ---- The fixture -----------------------------------------------------------------------------

// Every test: its own X server, its own data directory ($XDG_DATA_HOME), the programs it starts
// killed when it ends. Skips when Xvfb, xdotool or import is missing. After a failure (or always
// with PENLARK_E2E_KEEP=1) the directory, with screenshots and the program's output, is kept and
// its path printed.
class E2e_test : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  const std::string &data_home() const { return data_home_; }
  std::string store() const { return data_home_ + "/v1.data"; }
  std::string scratch(std::string_view name) const { return *dir_ / name; }

  // Starts the program; with `wait`, waits for its document line and its window (the test fails
  // and nullptr comes back when either is missing).
  Program *start(Program_options options = {}, bool wait = true);
  // Screenshot of the program's window, also written to the scratch directory as `name`.ppm.
  std::optional<Image> shot(const Program &program, const std::string &name);

 private:
  std::unique_ptr<Temp_dir> dir_;
  std::unique_ptr<Xvfb> xvfb_;
  std::string data_home_;
  std::vector<std::unique_ptr<Program>> programs_;
  int starts_ = 0;
};

}  // namespace penlark::e2e

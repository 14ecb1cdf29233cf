// The real program on Wayland: weston runs as a compositor inside the test's X server (its X11
// backend), the program talks Wayland to it, and xdotool's keys and clicks reach the program
// through weston. Skips when weston is not installed.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/e2e/harness.h"

namespace penlark::e2e {
namespace {

const Rgb white{255, 255, 255};

bool dark(Rgb c) { return c.r + c.g + c.b < 3 * 110; }

// The editor's page in a picture of weston's output: the tallest block of rows whose longest
// run of white pixels is the same, at least 300 wide, in the same columns, grown over the
// rows where text interrupts the run.
Box page_in(const Image &img) {
  Box best{}, current{};
  for (int y = 0; y < img.height; ++y) {
    int run_x = 0, run = 0, best_x = 0, best_run = 0;
    for (int x = 0; x < img.width; ++x) {
      if (img.at(x, y) == white) {
        if (run++ == 0) run_x = x;
        if (run > best_run) best_run = run, best_x = run_x;
      } else {
        run = 0;
      }
    }
    if (best_run >= 300 && current.height > 0 && best_x == current.x && best_run == current.width) {
      ++current.height;
    } else {
      current = best_run >= 300 ? Box{best_x, y, best_run, 1} : Box{};
    }
    if (current.height > best.height) best = current;
  }
  if (best.height == 0) return best;
  // Rows with text or the caret break the run; the page's right part and its edges do not.
  auto page_row = [&](int y) {
    if (y < 0 || y >= img.height) return false;
    for (int x = best.right() - 100; x <= best.right(); ++x)
      if (img.at(x, y) != white) return false;
    return (best.x == 0 || img.at(best.x - 1, y) != white) &&
           (best.right() + 1 >= img.width || img.at(best.right() + 1, y) != white);
  };
  int top = best.y, bottom = best.bottom();
  while (page_row(top - 1)) --top;
  while (page_row(bottom + 1)) ++bottom;
  return {best.x, top, best.width, bottom - top + 1};
}

// weston on the test's X server, with its own runtime directory and socket.
class Weston {
 public:
  explicit Weston(const std::string &runtime_dir) : runtime_dir_(runtime_dir) {
    ::mkdir(runtime_dir.c_str(), 0700);
    socket_ = "penlark-wayland-" + std::to_string(::getpid());
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setenv("XDG_RUNTIME_DIR", runtime_dir.c_str(), 1);
      const std::string log = "--log=" + runtime_dir + "/weston.log";
      const std::string socket = "--socket=" + socket_;
      const std::string config = "--config=" + write_config(runtime_dir);
      ::execlp("weston", "weston", "--backend=x11-backend.so", socket.c_str(), "--width=1024", "--height=768",
               log.c_str(), config.c_str(), static_cast<char *>(nullptr));
      ::_exit(127);
    }
    ok_ = poll_until([&] { return std::filesystem::exists(runtime_dir + "/" + socket_); }, Millis(15000));
  }
  ~Weston() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool ok() const { return ok_; }

  // No panel (its launcher would start a terminal on a stray click), no animations (windows
  // show at once at their final place), no screen locking.
  static std::string write_config(const std::string &dir) {
    const std::string path = dir + "/weston.ini";
    std::FILE *f = std::fopen(path.c_str(), "w");
    if (!f) return path;
    std::fputs(
        "[core]\nidle-time=0\n"
        "[shell]\npanel-position=none\nlocking=false\nanimation=none\nclose-animation=none\n"
        "startup-animation=none\nfocus-animation=none\n",
        f);
    std::fclose(f);
    return path;
  }
  // The program's environment for talking Wayland to this compositor.
  std::vector<std::string> environment() const {
    return {"GDK_BACKEND=wayland", "WAYLAND_DISPLAY=" + socket_, "XDG_RUNTIME_DIR=" + runtime_dir_, "DISPLAY="};
  }

 private:
  std::string runtime_dir_, socket_;
  pid_t pid_ = -1;
  bool ok_ = false;
};

class Wayland_e2e : public E2e_test {
 protected:
  void SetUp() override {
    E2e_test::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (shell("command -v weston").status != 0) GTEST_SKIP() << "weston is not installed";
    weston_ = std::make_unique<Weston>(scratch("runtime"));
    ASSERT_TRUE(weston_->ok()) << "weston did not start";
  }
  void TearDown() override {
    weston_.reset();
    E2e_test::TearDown();
  }

  // Starts the program on Wayland and waits for its window, a 600 x 400 white page, in
  // weston's output; clicks into it so that it has the keyboard. The page's box in the output.
  Program *start_on_wayland(Box &page) {
    // The client's side of the protocol on standard error: what the compositor was told.
    std::vector<std::string> environment = weston_->environment();
    environment.push_back("WAYLAND_DEBUG=client");
    Program *p = start(Program_options{.software_rendering = true, .environment = environment}, false);
    if (!p->wait_for_output("(keyboard_enabled", Millis(30000))) {
      ADD_FAILURE() << "did not start; stdout:\n" << p->output() << "\nstderr:\n" << p->errors();
      return nullptr;
    }
    // weston draws its pointer into its output: keep it off the page while looking for it.
    if (!xdotool("mousemove 1010 750")) return nullptr;
    // No window manager: weston's own X window is given the X keyboard focus, from which weston
    // hands keys to its focused client (the page just clicked).
    const Command_result under = shell("xdotool getmouselocation --shell");
    const std::size_t at = under.out.find("WINDOW=");
    if (at == std::string::npos) return nullptr;
    const std::string window = under.out.substr(at + 7, under.out.find('\n', at) - at - 7);
    if (!xdotool("windowfocus --sync " + window)) return nullptr;
    const bool shown = poll_until(
        [&] {
          auto img = screenshot("root");
          if (!img) return false;
          img->save_ppm(scratch("weston.ppm"));  // the last one is kept after a failure
          page = page_in(*img);
          return page.width == 600 && page.height >= 400;
        },
        Millis(15000), Millis(100));
    if (!shown) {
      ADD_FAILURE() << "no 600 x 400 page in weston's output (last: " << page.width << " x " << page.height << ")";
      return nullptr;
    }
    // The page is the content's white area; clicking below the text keeps the caret at the end.
    if (!xdotool("mousemove " + std::to_string(page.x + 300) + " " + std::to_string(page.bottom() - 20) + " click 1"))
      return nullptr;
    if (!xdotool("mousemove 1010 750")) return nullptr;
    return p;
  }

  std::unique_ptr<Weston> weston_;
};

// Start-up, typing (keys and Return through the compositor), saving, Quit, reopening with the
// text in place, a refused second start, and Quit again.
TEST_F(Wayland_e2e, TypeSaveQuitReopenAndRefuseASecondStartUnderAWaylandCompositor) {
  Box page;
  Program *first = start_on_wayland(page);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(page.width, 600);
  EXPECT_EQ(page.height, 400) << "the content below the menu bar is 600 x 400";
  // The compositor knows the window by the desktop entry's name.
  EXPECT_NE(first->errors().find("set_app_id(\"org.penlark.Penlark\")"), std::string::npos);
  EXPECT_EQ(first->errors().find("set_app_id(\"penlark\")"), std::string::npos);
  ASSERT_TRUE(type_text("Hello\nWayland"));
  const bool typed = wait_for_document_equal(store(), Persist::Document{"Hello\nWayland", {{13, 13}}}, Millis(8000));
  if (!typed)
    if (auto i = screenshot("root")) i->save_ppm(scratch("after-typing.ppm"));
  ASSERT_TRUE(typed);

  // The text is drawn at the page's padding.
  auto img = screenshot("root");
  ASSERT_TRUE(img);
  Box text{};
  {
    int x_min = img->width, y_min = img->height, x_max = -1, y_max = -1;
    for (int y = page.y; y <= page.bottom(); ++y)
      for (int x = page.x; x <= page.right(); ++x)
        if (dark(img->at(x, y))) {
          x_min = std::min(x_min, x), x_max = std::max(x_max, x);
          y_min = std::min(y_min, y), y_max = std::max(y_max, y);
        }
    ASSERT_GE(x_max, 0) << "no text on the page";
    text = {x_min, y_min, x_max - x_min + 1, y_max - y_min + 1};
  }
  EXPECT_GE(text.x - page.x, 30);
  EXPECT_LE(text.x - page.x, 34);

  ASSERT_TRUE(keys("ctrl+q"));
  auto status = first->wait_exit(Millis(15000));
  ASSERT_TRUE(status) << "still running after Ctrl+Q";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;

  Program *second = start_on_wayland(page);
  ASSERT_NE(second, nullptr);
  const Persist::Document expected{"Hello\nWayland", {{13, 13}}};
  EXPECT_NE(second->output().find(doc_line(expected)), std::string::npos) << second->output();
  ASSERT_TRUE(type_text("!"));
  ASSERT_TRUE(wait_for_document_equal(store(), Persist::Document{"Hello\nWayland!", {{14, 14}}}, Millis(8000)));

  // A second start for the same document, with no session bus to reach the first: refused,
  // the file untouched.
  const std::string before = read_file(store()).value_or("");
  Program *third = start(Program_options{.software_rendering = true, .environment = weston_->environment()}, false);
  status = third->wait_exit(Millis(15000));
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "wait status " << *status;
  EXPECT_NE(third->errors().find("another Penlark"), std::string::npos) << third->errors();
  EXPECT_EQ(read_file(store()).value_or(""), before);

  // Quit ends the second editor too, and leaves the file as it was.
  ASSERT_TRUE(keys("ctrl+q"));
  status = second->wait_exit(Millis(15000));
  ASSERT_TRUE(status) << "still running after Ctrl+Q";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
  EXPECT_EQ(read_file(store()).value_or(""), before);
}

// The clipboard between the program and another Wayland client (wl-clipboard): a large selection
// copied is read whole by wl-paste, and text holding NUL offered by wl-copy is pasted whole (NUL
// as U+FFFD). Each wl-clipboard call shows a surface of its own, which takes the keyboard: a
// click on the page gives it back. (weston has no primary selection, so PRIMARY is tried on X11
// alone.)
TEST_F(Wayland_e2e, TheClipboardIsReadAndPastedWholeWithAnotherWaylandClient) {
  if (shell("command -v wl-paste && command -v wl-copy").status != 0) GTEST_SKIP() << "not installed: wl-clipboard";
  std::string contents;
  for (int i = 0; contents.size() < 10'000'000; ++i) contents += "line " + std::to_string(i) + " caf\xC3\xA9\n";
  write_file(store(), Persist::to_string(Persist::Document{contents, {{0, 0}}}));
  Box page;
  Program *p = start_on_wayland(page);
  ASSERT_NE(p, nullptr);
  const std::vector<std::string> env = weston_->environment();
  std::string prefix;
  for (const std::string &e : env) prefix += quote(e) + " ";
  auto click_page = [&] {
    return xdotool("mousemove " + std::to_string(page.x + 300) + " " + std::to_string(page.bottom() - 20) +
                   " click 1 mousemove 1010 750");
  };
  ASSERT_TRUE(keys("ctrl+a ctrl+c"));
  std::string read;
  poll_until(
      [&] {
        read = shell("env " + prefix + "wl-paste -n", 10).out;
        return read == contents;
      },
      Millis(8000), Millis(200));
  EXPECT_TRUE(read == contents) << read.size() << " bytes read";

  ASSERT_EQ(shell("printf 'a\\000b' | env " + prefix + "wl-copy >/dev/null 2>&1").status, 0);
  ASSERT_TRUE(click_page());
  // The click may land on the page (moving the caret) or on wl-copy's surface: select
  // everything again, so that the paste replaces the whole document either way.
  ASSERT_TRUE(keys("ctrl+a ctrl+v"));
  const std::string pasted = std::string("a") + "\xEF\xBF\xBD" + "b";
  EXPECT_TRUE(wait_for_document_equal(store(), Persist::Document{pasted, {{5, 5}}}, Millis(8000)));
}

}  // namespace
}  // namespace penlark::e2e

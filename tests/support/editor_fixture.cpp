/*
 * Runs the editor on a headless window for tests, and holds the text helpers they share. SetUp()
 * prepares a scratch data directory and captures diagnostic lines; a test may then store() a
 * document before start() launches the editor. Input goes in through the headless window, while
 * what is shown is read from the view tree that root() returns. saved() reads the document file
 * back from disk.
 */
#include "tests/support/editor_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bin/document.h"
#include "bin/save_hand_over.h"
#include "os/app.h"
#include "std/error.h"
#include "tests/support/files.h"

namespace penlark::editor::testing {

namespace fs = std::filesystem;

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte's top bits give the length: 0xE2 is 1110 0010, so 3 bytes. A stray
    // continuation byte such as 0x80 gives 0 and fails.
    std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

Persist::Document doc(std::string contents, std::vector<Pair> selections) {
  Persist::Document d;
  d.contents = std::move(contents);
  for (auto [a, e] : selections) d.selections.push_back({a, e});
  return d;
}

// Paragraphs "p00", "p01" and so on, with no newline at the end. Two digits hold for counts up to
// 100, and paragraph i then starts at byte 4 * i.
std::string numbered(int count) {
  std::string s;
  for (int i = 0; i < count; ++i) {
    if (i) s += "\n";
    s += "p";
    s += static_cast<char>('0' + i / 10);
    s += static_cast<char>('0' + i % 10);
  }
  return s;
}

// The anchor comes first, as in doc(), so a selection made backwards from 5 to 2 stays {5, 2}.
std::vector<Pair> pairs_of(const std::vector<ui::Selection> &ss) {
  std::vector<Pair> out;
  for (const auto &s : ss) out.push_back({s.anchor.index, s.extent.index});
  return out;
}

std::string read_file(const std::string &path) { return penlark::testing::read_bytes(path); }

void write_file(const std::string &path, std::string_view bytes) { penlark::testing::write_bytes(path, bytes); }

bool file_exists(const std::string &path) { return fs::exists(path); }

// ---- The fixture -------------------------------------------------------------------------------

void Editor_test::SetUp() {
  // Set before start() asks for the application support directory, so that the scratch directory
  // is already in place.
  setenv("XDG_DATA_HOME", dir_.path().c_str(), 1);
  headless::reset();
  capture_.emplace([this](std::string_view line) { diag_lines_.emplace_back(line); });
}

void Editor_test::TearDown() {
  // The editor goes first, while the capture and the environment variable it ran with are still
  // there.
  stop();
  capture_.reset();
  unsetenv("XDG_DATA_HOME");
}

void Editor_test::store(const Persist::Document &document) const {
  write_file(dir_.file(), Persist::to_string(document));
}

void Editor_test::start() {
  Startup startup = start_up(os::App::application_support_directory());
  run_returning(std::move(startup), [this](const App_state &state) { app_ = state; });
  // A failed assertion returns from start() only; the calling test carries on unless it checks for
  // the failure.
  ASSERT_NE(window(), nullptr);
  draw();
}

// A test may call this itself and start() again; the second call from TearDown() finds app_
// already empty.
void Editor_test::stop() {
  app_.reset();
  headless::reset();
}

pl_window *Editor_test::window() const { return headless::window(); }

headless::Frame Editor_test::draw() const { return headless::frame(window()); }

void Editor_test::type(std::string_view text) const { headless::type_text(window(), text); }

void Editor_test::press(std::string_view selector) const { headless::press(window(), 0, selector); }

void Editor_test::mouse(headless::Mouse kind, Point top_left) const { headless::mouse_at(window(), kind, top_left); }

// A point for mouse() at a text position: finds the paragraph, then the line within it, then the
// place along that line.
Point Editor_test::point_of(std::int64_t index) const {
  const ui::Root r = root();
  const ui::Visited_view field = ui::Visited::of_root(r);
  const ui::Id pid = ui::Text_field::lookup_by_text_position(ui::text_field_val_exn(r.view), index);
  const ui::Visited_view para = value_exn(ui::Visited::descendant(field, pid));
  // Where a line wraps, one index is both the end of a line and the start of the next; downstream
  // picks the next.
  const ui::Position pos{index, Affinity::Downstream};
  const auto line_no = ui::Visited::text_line_index(para, pos);
  const auto lines = ui::Visited::typeset_layout_data(ui::text_val_exn(para.view))->lines();
  const os::Line &line = lines.at(static_cast<std::size_t>(line_no));
  const Point origin = ui::Visited::origin_from_root(para);
  // The line counts from its paragraph's start: with 4 positions before the paragraph, index 6
  // becomes 2.
  const Point at = line.point(index - ui::Visited::prefix(para).text_positions);
  // The small shifts move the point off the character's edge and down from the line's top, into
  // the line.
  return {origin.x + at.x + 1.0, origin.y + line.layout_frame().y + 5.0};
}

// Usable only after start() and before stop(), as app_ must hold a state.
ui::Root Editor_test::root() const {
  auto tree = app_->tree();
  if (!tree) throw Error("no window is open");
  return tree->root();
}

Persist::Document Editor_test::shown() const { return root_to_document(root()); }

std::vector<std::string> Editor_test::paragraphs() const {
  const ui::Root r = root();
  const auto &scroll = ui::scroll_val_exn(ui::text_field_val_exn(r.view).child);
  std::vector<std::string> out;
  for (const auto &c : ui::stack_val_exn(scroll.child).children) out.push_back(ui::text_val_exn(c.view).text.str());
  return out;
}

std::vector<ui::Selection> Editor_test::selections() const {
  std::vector<ui::Selection> out;
  for (const auto &[id, s] : ui::text_field_val_exn(root().view).selections) out.push_back(s);
  return out;
}

double Editor_test::scroll_offset() const {
  return ui::scroll_val_exn(ui::text_field_val_exn(root().view).child).offset;
}

void Editor_test::finish_saving() const {
  // Qualified because the plain name would find this member instead of the free function.
  if (app_) editor::finish_saving(*app_->session);
}

std::optional<Persist::Document> Editor_test::saved() const {
  // A save still under way must end first, or the file read below could be an older one.
  finish_saving();
  if (!file_exists(dir_.file())) return std::nullopt;
  // Lines captured here during parsing are dropped, so they do not reach the list printed()
  // searches.
  Diag_capture quiet([](std::string_view) {});
  return Persist::of_string(read_file(dir_.file()));
}

// Matches a whole line, not a part of one, among those captured since SetUp(), including any from
// before a restart.
bool Editor_test::printed(std::string_view line) const {
  return std::find(diag_lines_.begin(), diag_lines_.end(), line) != diag_lines_.end();
}

}  // namespace penlark::editor::testing

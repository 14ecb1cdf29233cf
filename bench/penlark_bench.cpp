// What a user feels, measured through the real typesetter (Pango on the embedded font) and
// Cairo drawing into an image surface: one keystroke (edit + layout, with and without the
// save), the next frame's paint, caret moves, a wheel notch, start-up, an unchanged frame.
//
// Every case runs twice: "literal" re-typesets every paragraph and paints everything, as the
// plain passes do; "optimised" keeps what did not change (ui::Reuse::On). No window
// is opened: the benchmark holds the root itself and does what the root tree's update and draw
// do (the unchanged-frame check is the one Tree::draw makes).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <unistd.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bin/clipboard_text.h"
#include "bin/document.h"
#include "bin/editing.h"
#include "bin/free_memory.h"
#include "bin/go_to_line.h"
#include "bin/history.h"
#include "bin/save_hand_over.h"
#include "bin/saving.h"
#include "bin/session.h"
#include "bin/spell_checker.h"
#include "bin/spelling.h"
#include "bin/spelling_cache.h"
#include "bin/start_up.h"
#include "bin/zoom.h"
#include "os/spelling.h"
#include "persist/journal.h"
#include "persist/persist.h"
#include "std/diag.h"
#include "ui/accessible_text.h"
#include "ui/follow_caret.h"
#include "ui/gesture.h"
#include "ui/layout.h"
#include "ui/paint.h"
#include "ui/parent_map.h"
#include "ui/scroll_position.h"
#include "ui/text_field_handler.h"
#include "ui/view_for_tree.h"
#include "window/gtk/shaping_cache.h"
#include "window/gtk/shell_internal.h"

namespace {

using namespace penlark;

constexpr Size window_size{600, 400};

// Paragraphs of 20..400 bytes of words, some with non-ASCII letters, until `bytes` is reached.
// Without `cjk`, the one word the embedded font lacks ("日本語") is left out.
std::string generate(std::size_t bytes, bool cjk = true) {
  static const char *words[] = {"lorem", "ipsum", "dolor", "sit",    "amet",     "penlark", "paragraph",   "wrap",
                                "café",  "naïve", "Größe", "日本語", "ελληνικά", "x",       "typesetting", "a"};
  constexpr int japanese = 11;
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> length(20, 400), word(0, 15);
  std::string out;
  while (out.size() < bytes) {
    const std::size_t target = static_cast<std::size_t>(length(rng));
    std::string p;
    while (p.size() < target) {
      int w = word(rng);
      while (!cjk && w == japanese) w = word(rng);
      if (!p.empty()) p += ' ';
      p += words[w];
    }
    if (!out.empty()) out += '\n';
    out += p;
  }
  return out;
}

struct Temp_dir {
  std::string path;
  Temp_dir() {
    char t[] = "/tmp/penlark-bench-XXXXXX";
    path = mkdtemp(t);
  }
  ~Temp_dir() { std::filesystem::remove_all(path); }
};

// A document of that size stored in its own data directory (bytes 0: 200,000 empty paragraphs),
// with one caret in its middle or `carets` carets spread evenly over it.
struct Stored {
  Temp_dir dir;
  explicit Stored(std::size_t bytes, bool one_paragraph = false, int carets = 1)
      : Stored(document_of(bytes, one_paragraph, carets)) {}
  explicit Stored(const Persist::Document &d) {
    auto store = Persist::create(editor::store_path(dir.path));
    Persist::save(store, d);
  }

 private:
  static Persist::Document document_of(std::size_t bytes, bool one_paragraph, int carets) {
    Persist::Document d;
    d.contents = bytes == 0 ? std::string(199999, '\n') : generate(bytes, !one_paragraph);
    if (one_paragraph) std::replace(d.contents.begin(), d.contents.end(), '\n', ' ');
    for (int i = 0; i < carets; ++i) {
      std::size_t at = d.contents.size() * static_cast<std::size_t>(2 * i + 1) / static_cast<std::size_t>(2 * carets);
      // Several carets stand past a space, so that each is on a character boundary.
      if (carets > 1) {
        const std::size_t space = d.contents.find(' ', at);
        at = space == std::string::npos ? d.contents.size() : space + 1;
      }
      d.selections.push_back({static_cast<std::int64_t>(at), static_cast<std::int64_t>(at)});
    }
    return d;
  }
};

// A cairo image surface of the window's size at the layer's 2x scale.
struct Surface {
  cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1200, 800);
  cairo_t *cr = cairo_create(surface);
  Surface() { cairo_scale(cr, 2, 2); }
  ~Surface() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  void paint(const ui::Root &root, ui::Reuse reuse, const ui::Paint::Look &look = {}) {
    pl_draw_context context{cr};
    ui::Paint::draw_frame(ui::Visited::of_root(root), Rect{0, 0, root.ctx.size.width, root.ctx.size.height},
                          os::Draw_context(&context), reuse, look);
    cairo_surface_flush(surface);
  }
};

// Standard output on the null device while it lives, as when a launcher starts the program.
struct Stdout_to_null {
  int saved = ::dup(1);
  Stdout_to_null() {
    std::fflush(stdout);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ::dup2(null, 1);
    ::close(null);
  }
  ~Stdout_to_null() {
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
  }
  Stdout_to_null(const Stdout_to_null &) = delete;
  Stdout_to_null &operator=(const Stdout_to_null &) = delete;
};

// Resident memory in MB now, and at its peak since reset_peak (Linux: /proc/self/status).
struct Memory {
  double resident = 0;
  double peak = 0;
};
Memory memory() {
  Memory m;
  std::FILE *f = std::fopen("/proc/self/status", "r");
  if (!f) return m;
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    long kb = 0;
    if (std::sscanf(line, "VmRSS: %ld kB", &kb) == 1) m.resident = double(kb) / 1024.0;
    if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) m.peak = double(kb) / 1024.0;
  }
  std::fclose(f);
  return m;
}
void reset_peak() {
  if (std::FILE *f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

// Where the store's start-up lines go: nowhere, as when a launcher starts the program (the
// document line is then not made; a journal is given the document's size alone), or to a
// terminal, which is given the whole document up to 64 KiB and its size beyond.
enum class Started { By_launcher, From_terminal };

// The window's tree as the root tree keeps it, without a window; with saving, the end of every
// action hands the tree to the saver as the application does.
struct Editor {
  std::shared_ptr<editor::Session> session = std::make_shared<editor::Session>();
  std::optional<editor::Startup> startup;
  ui::Root root;
  std::optional<ui::Root> painted;
  ui::Reuse reuse;

  Editor(const std::string &dir, bool save, ui::Reuse passes, Started started = Started::By_launcher)
      : reuse(passes) {
    if (started == Started::By_launcher) {
      Stdout_to_null launcher;
      session->startup = editor::start_up(dir);
    } else {
      // The lines are made and written, but not to the benchmark's own output.
      Diag_capture terminal([](std::string_view line) { benchmark::DoNotOptimize(line.data()); });
      session->startup = editor::start_up(dir);
    }
    startup = session->startup;
    // The window takes the template, as the application's first window does: nothing else keeps it.
    ui::View t = std::exchange(startup->initial_template, nullptr);
    session->startup.initial_template = nullptr;
    if (!save) {
      ui::With::Text_field_args args;
      args.edit_handler = std::make_shared<const ui::Edit_handler>(
          [](const ui::Edit &e, const ui::Root &r) { return editor::apply_edit(e, r); });
      t = ui::make_view(ui::With::text_field(ui::text_field_val_exn(t), std::move(args)));
    }
    // Tree::create: laid out at the window's size.
    root = ui::For_tree::update_root_context(ui::For_tree::create_root(std::move(t)), [](ui::Root_context c) {
      c.size = window_size;
      return c;
    });
    root = ui::Layout::apply_root(root, reuse);
    update([](ui::Root r) {  // the window opens with the focus in the document
      return ui::apply_root([](ui::Visited_view field) { return ui::Text_field::focus(field); }, r);
    });
    resize(window_size);
  }
  void update(const std::function<ui::Root(ui::Root)> &f) { root = ui::Layout::apply_root(f(root), reuse); }
  void resize(Size size) {
    if (size == root.ctx.size) return;
    root = ui::For_tree::update_root_context(root, [&](ui::Root_context c) {
      c.size = size;
      return c;
    });
    root = ui::Layout::apply_root(root, reuse);
  }
  // The end of a user action.
  void end_action() { editor::hand_over(*session, root); }
  // Waits for the saver; the saves it made so far.
  std::uint64_t saves() {
    startup->saver->flush();
    return startup->saver->written();
  }
  ui::Text_field_handler::State handler() {
    return ui::Text_field_handler::create([this](const std::function<ui::Root(ui::Root)> &f) { update(f); },
                                          ui::id(root.view));
  }
  // What Tree::draw does: lay out at the window's size, then paint unless this very tree was
  // painted at this size already.
  void draw(Surface &s) {
    resize(window_size);
    if (reuse == ui::Reuse::On && painted && painted->view == root.view && painted->ctx == root.ctx) return;
    painted = root;
    s.paint(root, reuse);
  }
};

std::size_t size_of(int kb) { return static_cast<std::size_t>(kb) * 1024; }

// The passes a case runs with, from its second argument.
ui::Reuse mode(benchmark::State &state) {
  const bool optimised = state.range(1) != 0;
  state.SetLabel(optimised ? "optimised" : "literal");
  return optimised ? ui::Reuse::On : ui::Reuse::Off;
}

std::map<std::size_t, std::unique_ptr<Stored>> &stored_docs() {
  static std::map<std::size_t, std::unique_ptr<Stored>> docs;
  return docs;
}

Stored &stored(std::size_t bytes) {
  auto &p = stored_docs()[bytes];
  if (!p) p = std::make_unique<Stored>(bytes);
  return *p;
}

// The stored document a case runs on, from its first argument: its size in KB, or 0 for
// 200,000 empty paragraphs.
const std::string &document(benchmark::State &state) { return stored(size_of(state.range(0))).dir.path; }

// Types "x" and takes it back in turn, one per iteration, so the paragraph being edited (and its
// typesetting cost) stays the same however many iterations run.
// With saving, each keystroke ends with the hand-over to the saver, which writes on its own
// thread; the counter `saves` is what it wrote per keystroke (snapshots superseded while it was
// writing are skipped).
// "x" typed, or taken back when `typed`, which then changes.
void type_or_take_back(const ui::Text_field_handler::State &h, bool &typed) {
  if (typed)
    ui::Text_field_handler::action(h, command::Delete{Movement{movement::Grapheme{Direction::Upstream}}});
  else
    ui::Text_field_handler::replace(h, "x", std::nullopt);
  typed = !typed;
}

// `after` runs after each keystroke, as part of it.
void type_and_take_back(benchmark::State &state, Editor &e, bool save, const std::function<void()> &after = {}) {
  const auto h = e.handler();
  const std::uint64_t saves_before = save ? e.saves() : 0;
  bool typed = false;
  for (auto _ : state) {
    type_or_take_back(h, typed);
    if (save) e.end_action();
    if (after) after();
  }
  if (save)
    state.counters["saves"] =
        benchmark::Counter(static_cast<double>(e.saves() - saves_before) / static_cast<double>(state.iterations()));
}

// One typed character in the middle of the document: the edit, the layout and (with saving)
// the hand-over to the saver.
void BM_type(benchmark::State &state, bool save) {
  Editor e(document(state), save, mode(state));
  type_and_take_back(state, e, save);
}

// One typed character at each of 1,000 carets spread over a 1 MB document: one action, so one
// snapshot for the saver.
void BM_type_1000_carets(benchmark::State &state) {
  static Stored doc(size_of(1024), false, 1000);
  Editor e(doc.dir.path, true, ui::Reuse::On);
  if (ui::text_field_val_exn(e.root.view).selections.size() != 1000) state.SkipWithError("not 1,000 carets");
  type_and_take_back(state, e, true);
}

// The same at each of 10,000 carets spread over a 10 MB document.
void BM_type_10000_carets(benchmark::State &state) {
  static Stored doc(size_of(10240), false, 10000);
  Editor e(doc.dir.path, true, ui::Reuse::On);
  if (ui::text_field_val_exn(e.root.view).selections.size() != 10000) state.SkipWithError("not 10,000 carets");
  type_and_take_back(state, e, true);
}

// What the saver does for one snapshot, off the key path: the document out of the tree, its
// message, the file written and synced. `joined`: through one joined string, as the stored
// document record holds it.
void BM_save(benchmark::State &state) {
  const bool joined = state.range(1) != 0;
  state.SetLabel(joined ? "joined" : "paragraphs");
  Editor e(stored(size_of(state.range(0))).dir.path, false, ui::Reuse::On);
  Persist::Store &store = *e.startup->store;
  for (auto _ : state) {
    if (joined)
      Persist::save(store, editor::root_to_document(e.root));
    else
      Persist::save(store, editor::root_to_parts(e.root));
  }
}
// Bytes this process has handed to write() so far.
std::uint64_t bytes_written() {
  std::FILE *f = std::fopen("/proc/self/io", "r");
  if (!f) return 0;
  char line[128];
  std::uint64_t wchar = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "wchar: %lu", &wchar) == 1) break;
  std::fclose(f);
  return wchar;
}

// A typed character (then its removal, in turn) saved the two ways a document can be: whole
// (the file written, synced and renamed into place, the directory synced) and as a record in
// the journal (appended and synced). The time and bytes of both at small sizes set the size up
// to which documents are saved whole (Saving_policy::whole_up_to).
void BM_save_typed(benchmark::State &state, bool record) {
  Editor e(stored(size_of(state.range(0))).dir.path, false, ui::Reuse::On);
  editor::Saving_policy policy;
  policy.whole_up_to = record ? 0 : ~std::uint64_t{0};
  policy.journal_floor = ~std::uint64_t{0} / 2;  // no fold while measuring
  Persist::Store &store = *e.startup->store;
  const auto h = e.handler();
  ui::Root previous = e.root;
  bool typed = false;
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    type_or_take_back(h, typed);
    const std::uint64_t before = bytes_written();
    state.ResumeTiming();
    editor::save_state(store, policy, e.root, &previous);
    state.PauseTiming();
    bytes += bytes_written() - before;
    previous = e.root;
    state.ResumeTiming();
  }
  state.counters["bytes_per_save"] = double(bytes) / double(state.iterations());
  editor::fold_journal(store, previous);
}
void BM_save_whole(benchmark::State &state) { BM_save_typed(state, false); }
void BM_save_record(benchmark::State &state) { BM_save_typed(state, true); }

// A stored document with a journal of `records` records beside it, each a typed character (words
// of five letters and a space, a break after every tenth word) as typing at one place in the
// middle makes them; with `folded`, the same document with the journal folded into the file.
struct Journaled {
  Temp_dir dir;
  Journaled(std::size_t bytes, int records, bool folded) {
    Persist::Document d{generate(bytes), {}};
    std::uint64_t at = d.contents.find('\n', d.contents.size() / 2);
    d.selections = {{static_cast<std::int64_t>(at), static_cast<std::int64_t>(at)}};
    Diag_capture quiet([](std::string_view) {});
    auto store = Persist::create(editor::store_path(dir.path));
    if (!folded) Persist::save(store, d);
    const std::uint64_t first = at;
    std::string typed;
    for (int i = 0; i < records; ++i, ++at) {
      const auto caret = static_cast<std::int64_t>(at + 1);
      const std::string key = i % 60 == 59 ? "\n" : i % 6 == 5 ? " " : std::string(1, static_cast<char>('a' + i % 26));
      const Persist::Record r{{{at, at, key}}, {{caret, caret}}};
      typed += key;
      d.selections = r.selections;
      if (!folded && !Persist::append(store, r, [] { return Persist::Document_parts{}; })) std::abort();
    }
    if (folded) {
      d.contents.insert(first, typed);
      Persist::save(store, d);
    }
  }
};

// Start-up (as BM_startup) beside a journal of range(1) records (0: none): 10,000 records, and
// 200,000 (a journal of typing at its bound, an eighth of the document); with range(2), the
// same documents with their journals folded into the file, to compare with.
void BM_startup_with_journal(benchmark::State &state) {
  static std::map<std::vector<std::int64_t>, std::unique_ptr<Journaled>> made;
  auto &j = made[{state.range(0), state.range(1), state.range(2)}];
  if (!j)
    j = std::make_unique<Journaled>(size_of(state.range(0)), static_cast<int>(state.range(1)), state.range(2) != 0);
  for (auto _ : state) {
    Surface s;
    std::optional<Editor> e;
    e.emplace(j->dir.path, true, ui::Reuse::On);
    e->draw(s);
    state.PauseTiming();
    e.reset();
    state.ResumeTiming();
  }
}

void BM_type_and_save(benchmark::State &state) { BM_type(state, true); }
void BM_type_no_save(benchmark::State &state) { BM_type(state, false); }

// The frame after a typed character.
void BM_paint_after_type(benchmark::State &state) {
  Editor e(document(state), false, mode(state));
  auto h = e.handler();
  Surface s;
  bool typed = false;
  for (auto _ : state) {
    state.PauseTiming();
    type_or_take_back(h, typed);
    state.ResumeTiming();
    e.draw(s);
  }
}

void BM_move(benchmark::State &state, Command c) {
  Editor e(document(state), false, mode(state));
  auto h = e.handler();
  for (auto _ : state) ui::Text_field_handler::action(h, c);
}
void BM_move_right(benchmark::State &state) {
  BM_move(state, command::Move{Movement{movement::Grapheme{Direction::Right}}});
}
void BM_move_down(benchmark::State &state) {
  BM_move(state, command::Move{Movement{movement::Vertical{Vertical_direction::Line_down}}});
}
// Two moves each way in turn, so the caret stays in the same place however many iterations run.
void BM_move_back_and_forth(benchmark::State &state, Command there, Command back) {
  Editor e(document(state), false, mode(state));
  auto h = e.handler();
  bool forth = true;
  for (auto _ : state) {
    ui::Text_field_handler::action(h, forth ? there : back);
    forth = !forth;
  }
}
void BM_move_word(benchmark::State &state) {
  BM_move_back_and_forth(state, command::Move{Movement{movement::Word{Direction::Right}}},
                         command::Move{Movement{movement::Word{Direction::Left}}});
}
// A page down and back up: the caret and the view move a window's height each time.
void BM_move_page(benchmark::State &state) {
  BM_move_back_and_forth(state, command::Move{Movement{movement::Vertical{Vertical_direction::Page_down}}},
                         command::Move{Movement{movement::Vertical{Vertical_direction::Page_up}}});
}

// One wheel notch down (then up, alternately, so the offset keeps changing) and its layout.
void BM_scroll(benchmark::State &state) {
  Editor e(document(state), false, mode(state));
  double sign = 1;
  for (auto _ : state) {
    const ui::Id target = ui::id(ui::text_field_val_exn(e.root.view).child);
    e.update([&](ui::Root r) {
      return ui::apply_root(
          [&](ui::Visited_view v) {
            auto moved = ui::update_descendant(v, target, [&](ui::Visited_view s) {
              return ui::Scroll::update(ui::scroll_val_exn(s.view).offset + sign * ui::Tree::line_height, nullptr, s);
            });
            return moved ? std::move(*moved) : v;
          },
          r);
    });
    sign = ui::scroll_val_exn(ui::text_field_val_exn(e.root.view).child).offset > 1000 ? -1 : 1;
  }
}

// The scrollbar's thumb dragged through the document: each step the view goes to another place
// (spread over the whole document, as a drag there and back passes through it), is laid out and
// the frame is painted. A display refresh must hold it.
void BM_scrollbar_drag(benchmark::State &state) {
  Editor e(document(state), false, mode(state));
  Surface s;
  e.draw(s);
  double at = 0;
  for (auto _ : state) {
    at = std::fmod(at + 0.618034, 1.0);  // the golden ratio's steps cover [0, 1) evenly
    const double overflow = ui::main_scroll(e.root)->overflow();
    e.update([&](const ui::Root &r) { return ui::scrolled_to(r, at * overflow); });
    e.draw(s);
  }
}

// A zoom step in, then out, in turn: the whole document laid out anew in the new size (what the
// window does not show estimated), the caret's paragraph kept in place, and the frame painted.
// Two display refreshes must hold it.
void BM_zoom_step(benchmark::State &state) {
  Editor e(document(state), false, mode(state));
  Surface s;
  e.draw(s);
  bool in = true;
  const auto update = [&e](const std::function<ui::Root(ui::Root)> &f) { e.update(f); };
  for (auto _ : state) {
    editor::zoom::apply(update, editor::zoom::style(editor::zoom::default_level + (in ? 1 : 0)));
    e.draw(s);
    in = !in;
  }
}

// Go to line: a line far away (spread over the document), the caret there and the view around it,
// and the frame painted.
void BM_go_to_line(benchmark::State &state) {
  Editor e(document(state), false, mode(state));
  Surface s;
  e.draw(s);
  const auto update = [&e](const std::function<ui::Root(ui::Root)> &f) { e.update(f); };
  const std::int64_t lines = editor::line_of_caret(e.root).count;
  double at = 0;
  for (auto _ : state) {
    at = std::fmod(at + 0.618034, 1.0);
    editor::go_to_line(update, 1 + static_cast<std::int64_t>(at * static_cast<double>(lines - 1)));
    e.draw(s);
  }
}

// Store open, template, the first layouts and the first paint.
void BM_startup(benchmark::State &state, Started started) {
  const ui::Reuse reuse = mode(state);
  const std::string &dir = document(state);
  for (auto _ : state) {
    Surface s;
    std::optional<Editor> e;
    e.emplace(dir, true, reuse, started);
    e->draw(s);
    // Closing the window is not part of starting.
    state.PauseTiming();
    e.reset();
    state.ResumeTiming();
  }
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  state.counters["maxrss_MB"] = double(u.ru_maxrss) / 1024.0;
}

void BM_startup(benchmark::State &state) { BM_startup(state, Started::By_launcher); }

// Start-up (as BM_startup, from a launcher) of a document (1 MB or 10 MB) with that many carets
// stored, spread over it: reading and checking them, the text field's map, the first layout and
// paint. The memory counter is the resident memory over that of the same document's start-up
// with one caret (each with its free memory given back); it holds the typesetting of every
// paragraph that a caret stands in (all of them, for a million carets).
void BM_startup_with_selections(benchmark::State &state) {
  const std::size_t bytes = size_of(state.range(0));
  const int carets = static_cast<int>(state.range(1));
  static std::map<std::pair<std::size_t, int>, std::unique_ptr<Stored>> docs;
  auto &doc = docs[{bytes, carets}];
  if (!doc) doc = std::make_unique<Stored>(bytes, false, carets);
  auto resident_after_startup = [&](const std::string &dir) {
    Surface s;
    std::optional<Editor> e;
    e.emplace(dir, true, ui::Reuse::On);
    e->draw(s);
    editor::return_free_memory();
    return memory().resident;
  };
  // Twice: the first start-up fills the caches that every later one keeps (shaped words).
  resident_after_startup(stored(bytes).dir.path);
  const double one = resident_after_startup(stored(bytes).dir.path);
  double resident = 0;
  for (auto _ : state) resident = resident_after_startup(doc->dir.path);
  state.counters["selections_MB"] = resident - one;
}

// Start-up (as BM_startup, optimised) on `abc` pieces of arg 0 KB in all, each ended by a
// carriage return alone (arg 1: 0; the whole document one paragraph), a line feed (1), both
// (2) or a paragraph separator (3: U+2029, one paragraph too), the caret in the middle.
void BM_startup_line_ends(benchmark::State &state) {
  static const char *ends[] = {"\r", "\n", "\r\n", "\xE2\x80\xA9"};
  static const char *names[] = {"lone CR", "LF", "CRLF", "U+2029"};
  const std::string piece = std::string("abc") + ends[state.range(1)];
  Persist::Document d;
  while (d.contents.size() < size_of(state.range(0))) d.contents += piece;
  const auto middle = static_cast<std::int64_t>(d.contents.size() / 2 / piece.size() * piece.size());
  d.selections.push_back({middle, middle});
  const Stored stored(d);
  state.SetLabel(names[state.range(1)]);
  for (auto _ : state) {
    Surface s;
    std::optional<Editor> e;
    e.emplace(stored.dir.path, true, ui::Reuse::On);
    e->draw(s);
    state.PauseTiming();
    e.reset();
    state.ResumeTiming();
  }
}
void BM_startup_from_terminal(benchmark::State &state) { BM_startup(state, Started::From_terminal); }

// A display refresh in which nothing changed.
void BM_idle_frame(benchmark::State &state) {
  Editor e(document(state), false, mode(state));
  Surface s;
  e.draw(s);
  for (auto _ : state) e.draw(s);
}

// ---- Typesetting alone: the fast path (cached word shapes) against Pango for everything ----

void set_path(benchmark::State &state, int arg) {
  const bool fast = state.range(arg) != 0;
  gtk::typesetting_set_fast_path(fast);
  state.SetLabel(fast ? "fast path" : "pango");
}

// Every paragraph of the 1 MB bench document typeset at the window's text width, from
// scratch (no word shaped yet); arg 1: with or without "日本語" (which only Pango can set).
void BM_typeset_document(benchmark::State &state) {
  set_path(state, 0);
  const std::string doc = generate(1 << 20, state.range(1) != 0);
  std::vector<std::string_view> paragraphs;
  for (std::size_t at = 0; at <= doc.size();) {
    std::size_t end = std::min(doc.find('\n', at), doc.size());
    paragraphs.emplace_back(doc.data() + at, end - at);
    at = end + 1;
  }
  for (auto _ : state) {
    state.PauseTiming();
    gtk::shaped_words_clear();
    state.ResumeTiming();
    for (std::string_view p : paragraphs) pl_release(typesetting_create({15, 20}, {540, 1e9}, 0, p.data(), p.size()));
  }
  gtk::typesetting_set_fast_path(true);
}

// One 200-byte Latin paragraph with every word already shaped.
void BM_typeset_paragraph_200B(benchmark::State &state) {
  set_path(state, 0);
  std::string p = generate(400, false);
  std::replace(p.begin(), p.end(), '\n', ' ');
  p.resize(200);
  if (p.back() == ' ') p.back() = 'x';
  pl_text *first = typesetting_create({15, 20}, {540, 1e9}, 0, p.data(), p.size());
  if (gtk::typesetting_is_fast(first) != (state.range(0) != 0)) state.SkipWithError("not on the path asked for");
  pl_release(first);
  for (auto _ : state) pl_release(typesetting_create({15, 20}, {540, 1e9}, 0, p.data(), p.size()));
  gtk::typesetting_set_fast_path(true);
}

// The typesetter's part of that keystroke: the paragraph with one character more in its
// middle (then less again), typeset at the window's text width.
void BM_typeset_1MB_paragraph_after_edit(benchmark::State &state) {
  set_path(state, 0);
  std::string p = generate(1 << 20, false);
  std::replace(p.begin(), p.end(), '\n', ' ');
  std::string edited = p;
  edited.insert(p.size() / 2, "x");
  pl_release(typesetting_create({15, 20}, {540, 1e9}, 0, p.data(), p.size()));
  bool typed = false;
  for (auto _ : state) {
    const std::string &s = typed ? p : edited;
    pl_release(typesetting_create({15, 20}, {540, 1e9}, 0, s.data(), s.size()));
    typed = !typed;
  }
  gtk::typesetting_set_fast_path(true);
}

// A keystroke in the middle of a document of one 1 MB paragraph: the edit and the layout
// (no save), in the optimised mode.
void BM_type_in_1MB_paragraph(benchmark::State &state) {
  set_path(state, 0);
  static Stored one(1 << 20, true);
  Editor e(one.dir.path, false, ui::Reuse::On);
  type_and_take_back(state, e, false);
  gtk::typesetting_set_fast_path(true);
}

// A keystroke in the middle of a document of one 1 MB paragraph that only Pango sets and that
// has no space: the edit and the layout, no save. Arg 0: pieces of "abc" and a carriage return;
// 1: emoji; 2: Hebrew letters (no break opportunity at all) — each one piece repeated, so that
// the lines after the keystroke may never start again where they started; 3: runs of those
// three, each piece drawn at random (and the letters of the Hebrew ones).
void BM_type_in_1MB_pango_paragraph(benchmark::State &state) {
  static const char *names[] = {"abc CR", "emoji", "Hebrew", "random runs"};
  static std::map<std::int64_t, std::unique_ptr<Stored>> docs;
  auto &stored = docs[state.range(0)];
  if (!stored) {
    static const std::vector<std::vector<std::string>> kinds = {
        {"abc\r", "ab\r", "c\r", "xyz\r"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x8C\x8D", "\xF0\x9F\x8E\x89", "\xF0\x9F\x90\xB1"},
        {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "\xD7\x90", "\xD7\x91", "\xD7\x92", "\xD7\x93"}};
    Persist::Document d;
    std::mt19937 rng(7);
    while (d.contents.size() < (1u << 20)) {
      if (state.range(0) < 3) {
        d.contents += kinds[static_cast<std::size_t>(state.range(0))][0];
        continue;
      }
      const auto &kind = kinds[rng() % kinds.size()];
      for (std::size_t n = rng() % 600 + 1; n > 0; --n) d.contents += kind[rng() % kind.size()];
    }
    // The middle, on a character's first byte.
    std::size_t middle = d.contents.size() / 2;
    while ((static_cast<unsigned char>(d.contents[middle]) & 0xC0) == 0x80) ++middle;
    d.selections.push_back({static_cast<std::int64_t>(middle), static_cast<std::int64_t>(middle)});
    stored = std::make_unique<Stored>(d);
  }
  state.SetLabel(names[state.range(0)]);
  Editor e(stored->dir.path, false, ui::Reuse::On);
  type_and_take_back(state, e, false);
}

// A keystroke in a document of one 10 MB paragraph, on the fast path, with the caret at its
// start (arg 0), middle (1) or end (2): the edit and the layout, no save. Opening it (the
// first layout) is not measured here (BM_startup's cases do that for the other documents).
void BM_type_in_10MB_paragraph(benchmark::State &state) {
  static Stored one(10 << 20, true);
  Editor e(one.dir.path, false, ui::Reuse::On);
  static const char *where[] = {"start", "middle", "end"};
  state.SetLabel(where[state.range(0)]);
  const auto h = e.handler();
  if (state.range(0) != 1)
    ui::Text_field_handler::action(
        h, command::Move{Movement{movement::Vertical{state.range(0) == 0 ? Vertical_direction::Document_start
                                                                         : Vertical_direction::Document_end}}});
  type_and_take_back(state, e, false);
}

// ---- What a screen reader is told --------------------------------------------------------------
// A keystroke and what the root tree then tells a screen reader: the window of text around the
// caret, the splices from the window told before, and its text. Beside BM_type_no_save (and
// BM_type_in_10MB_paragraph) the difference is the telling's cost; what the GTK shell then does
// with it is in the key-to-pixel figure.

struct Reader {
  std::optional<ui::Accessible_window> told;
  void tell(const ui::Root &root) {
    const ui::Accessible_window *before = told ? &*told : nullptr;
    std::optional<ui::Accessible_window> w = ui::accessible_window(root, ui::id(root.view), before);
    if (!w || w == told) return;
    const std::vector<ui::Accessible_splice> splices = ui::accessible_splices(before, *w);
    const std::string text = w->text();
    benchmark::DoNotOptimize(splices.data());
    benchmark::DoNotOptimize(text.data());
    told = std::move(w);
  }
};

void BM_type_and_tell_reader(benchmark::State &state) {
  Editor e(document(state), false, ui::Reuse::On);
  Reader reader;
  reader.tell(e.root);
  type_and_take_back(state, e, false, [&] { reader.tell(e.root); });
}

// In the middle of one 10 MB paragraph.
void BM_type_in_10MB_paragraph_and_tell_reader(benchmark::State &state) {
  static Stored one(10 << 20, true);
  Editor e(one.dir.path, false, ui::Reuse::On);
  Reader reader;
  reader.tell(e.root);
  type_and_take_back(state, e, false, [&] { reader.tell(e.root); });
}

// A caret move down and back up in turn: each brings a paragraph into the window and lets one go.
void BM_move_down_and_tell_reader(benchmark::State &state) {
  Editor e(document(state), false, ui::Reuse::On);
  const auto h = e.handler();
  Reader reader;
  reader.tell(e.root);
  bool down = true;
  for (auto _ : state) {
    ui::Text_field_handler::action(
        h, command::Move{Movement{movement::Vertical{down ? Vertical_direction::Line_down : Vertical_direction::Line_up}}});
    reader.tell(e.root);
    down = !down;
  }
}

// A word step right and back in the middle of a document of one 10 MB paragraph, and a
// double click there (which selects the word): each costs the words around the caret.
void BM_word_in_10MB_paragraph(benchmark::State &state) {
  static Stored one(10 << 20, true);
  Editor e(one.dir.path, false, ui::Reuse::On);
  const auto h = e.handler();
  for (auto _ : state) {
    ui::Text_field_handler::action(h, command::Move_selecting{Movement{movement::Word{Direction::Right}}});
    ui::Text_field_handler::action(h, command::Move{Movement{movement::Word{Direction::Left}}});
  }
}

// ---- Spell checking ----------------------------------------------------------------------------

// Spell checking's share of a keystroke on the window's thread, English dictionary (Enchant),
// every piece in and around the window answered: after the typed character (or its taking back),
// looking for the pieces not yet checked (what the window does after a frame) and the frame's
// paint with the misspelt words underlined. Arg 0: the document in KB; -1: one 10 MB paragraph.
// Arg 1 `checking`: 0 none (the same paint without spell checking, to compare with), 1 every
// piece answered, 2 the cache emptied before each keystroke but for the pieces around it, so
// that the paint meets the edited piece without an answer and marks the words known misspelt
// (what the frame after a keystroke does before the checker answers).
void BM_spelling_after_type(benchmark::State &state) {
  static Stored one(10 << 20, true);
  const bool paragraph = state.range(0) < 0;
  Editor e(paragraph ? one.dir.path : document(state), false, ui::Reuse::On);
  state.SetLabel(paragraph ? "one 10 MB paragraph" : "");
  const bool checking = state.range(1) != 0, provisional = state.range(1) == 2;
  auto h = e.handler();
  Surface s;
  auto cache = std::make_shared<editor::spelling::Cache>();
  editor::spelling::Checker checker;
  checker.set_language("en_US");
  auto answer_all = [&] {
    checker.check(editor::pieces_to_check(e.root, *cache));
    checker.wait_idle();
    for (auto &a : checker.take_checked()) cache->add(std::move(a));
  };
  ui::Paint::Look look;
  if (checking)
    look.misspelt = std::make_shared<const ui::Paint::Match_spans>(
        [cache](std::string_view text, std::int64_t from, std::int64_t to) { return cache->misspelt(text, from, to); });
  bool typed = false;
  for (int i = 0; i < 2; ++i) {
    type_or_take_back(h, typed);
    answer_all();
  }
  std::size_t pieces = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (provisional) {
      cache->clear();
      answer_all();
    }
    type_or_take_back(h, typed);
    state.ResumeTiming();
    s.paint(e.root, ui::Reuse::On, look);
    if (!checking) continue;
    pieces += editor::pieces_to_check(e.root, *cache).size();
    state.PauseTiming();
    answer_all();
    state.ResumeTiming();
  }
  state.counters["pieces"] = benchmark::Counter(static_cast<double>(pieces) / static_cast<double>(state.iterations()));
}

// The checker's work for what a keystroke hands it, on its own thread: the piece of one 200-byte
// paragraph and one of a long paragraph's pieces (about 1.5 KB), English dictionary.
void BM_spelling_check_piece(benchmark::State &state) {
  const std::string text = generate(static_cast<std::size_t>(state.range(0)));
  std::string piece = text.substr(0, text.find('\n'));
  while (piece.size() < static_cast<std::size_t>(state.range(0))) piece += " " + piece;
  piece.resize(static_cast<std::size_t>(state.range(0)));
  piece = piece.substr(0, piece.rfind(' '));
  const auto speller = os::Speller::create("en_US");
  if (!speller) {
    state.SkipWithError("no en_US dictionary");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(speller->check(piece));
  state.counters["bytes"] = static_cast<double>(piece.size());
}

// ---- Clipboard, undo and redo ---------------------------------------------------------------
// Each does what its command does to the window's tree (without the window, and without the
// save, like BM_type_no_save), through the same functions: the edit handler, the history, the
// clipboard texts.

// Undo (or redo) of one typed character: the history gives back the other state, the tree is
// restored to it and laid out, and the view follows the caret. The other direction runs between measurements, so every
// iteration measures the same step.
void BM_undo_redo(benchmark::State &state, bool measure_undo) {
  Editor e(stored(size_of(state.range(0))).dir.path, false, mode(state));
  const ui::Root before = e.root;
  ui::Text_field_handler::replace(e.handler(), "x", std::nullopt);
  editor::history::History h;
  h.undo.push_back(before);
  auto go = [&](bool undo) {
    e.update([&](ui::Root current) {
      auto step = undo ? editor::history::undo(std::move(h), current) : editor::history::redo(std::move(h), current);
      h = std::move(step->first);
      return editor::restore(step->second, current);
    });
    e.update([](ui::Root r) { return ui::follow_caret(r, ui::id(r.view)); });
  };
  for (auto _ : state) {
    if (!measure_undo) {
      state.PauseTiming();
      go(true);
      state.ResumeTiming();
    }
    go(measure_undo);
    if (measure_undo) {
      state.PauseTiming();
      go(false);
      state.ResumeTiming();
    }
  }
}
void BM_undo(benchmark::State &state) { BM_undo_redo(state, true); }
void BM_redo(benchmark::State &state) { BM_undo_redo(state, false); }

// Paste of text (paragraphs of words; 10 MB is the case that matters, 1 MB shows how the cost
// grows) at the caret in the middle of the document, as one edit: the clipboard's bytes made
// the document's text, the edit, the layout. The document goes back to what it was between
// measurements.
void BM_paste(benchmark::State &state) {
  Editor e(stored(size_of(state.range(0))).dir.path, false, mode(state));
  const std::string clipboard = generate(size_of(state.range(2)));
  const ui::Root before = e.root;
  for (auto _ : state) {
    e.update([&](ui::Root r) {
      const auto &field = ui::text_field_val_exn(r.view);
      std::vector<std::pair<ui::Position, ui::Position>> spans;
      for (const auto &[sid, sel] : field.selections) spans.push_back(ui::to_position_range(sel));
      return (*field.edit_handler)(ui::Edit{spans, editor::pasted_text(clipboard), {}}, r);
    });
    state.PauseTiming();
    e.root = before;
    state.ResumeTiming();
  }
}

// A paste of another program's text as the program makes it, through the functions it uses:
// the bytes arrive in pieces of 1 MiB (as the GTK shell reads them) and become the document's
// text as they come, then the edit with its step of the history, the view following the caret
// and the layout (wall time), then the save handed to the saver (written outside the timing).
// The memory counters are over the level before the paste, once the save is written: the peak,
// and what stays resident once the free memory is given back (as the program does after a
// paste that large).
void paste_pieces(Editor &e, std::string_view bytes) {
  editor::Pasted_text text;
  for (std::size_t at = 0; at < bytes.size(); at += 1 << 20) text.add(bytes.substr(at, 1 << 20));
  ui::Edit edit;
  edit.content = std::move(text).finish();
  e.update([&](ui::Root r) {
    const auto &field = ui::text_field_val_exn(r.view);
    for (const auto &[sid, sel] : field.selections) edit.ranges.push_back(ui::to_position_range(sel));
    return (*field.edit_handler)(edit, r);
  });
  e.update([](ui::Root r) { return ui::follow_caret(r, ui::id(r.view)); });
}

// Lines of the bench's paragraphs, ended by "\r\n" with `crlf`.
std::string clipboard_lines(std::size_t bytes, bool crlf) {
  std::string lines = generate(bytes);
  if (!crlf) return lines;
  std::string out;
  out.reserve(lines.size() + lines.size() / 100);
  for (char c : lines) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

void BM_paste_from_another_program(benchmark::State &state) {
  const bool crlf = state.range(1) != 0;
  state.SetLabel(crlf ? "CRLF" : "LF");
  const std::string bytes = clipboard_lines(size_of(state.range(0)), crlf);
  for (auto _ : state) {
    state.PauseTiming();
    std::optional<Editor> e;
    e.emplace(stored(size_of(1024)).dir.path, true, ui::Reuse::On);
    e->saves();
    editor::return_free_memory();
    const Memory before = memory();
    reset_peak();
    state.ResumeTiming();
    paste_pieces(*e, bytes);
    state.PauseTiming();
    e->end_action();
    e->saves();
    const Memory after = memory();
    editor::return_free_memory();
    state.counters["peak_MB"] = after.peak - before.resident;
    state.counters["kept_MB"] = memory().resident - before.resident;
    e.reset();
    state.ResumeTiming();
  }
  state.counters["pasted_MB"] = double(bytes.size()) / (1024.0 * 1024.0);
}

// Paste, undo, paste again, undo again ... (each paste lets go of the one undone before it), as
// when trying a large paste and taking it back: the resident memory after each undo, with the
// free memory given back, over the level before the first paste. Cycle 1's against cycle 5's
// says whether the cycles leave memory behind.
void BM_paste_undo_cycles(benchmark::State &state) {
  const std::string bytes = clipboard_lines(size_of(state.range(0)), false);
  for (auto _ : state) {
    Editor e(stored(size_of(1024)).dir.path, true, ui::Reuse::On);
    e.saves();
    editor::return_free_memory();
    const double before = memory().resident;
    editor::Editing &editing = *e.session->startup.editing;
    for (int cycle = 1; cycle <= 5; ++cycle) {
      ++editing.action;
      paste_pieces(e, bytes);
      e.end_action();
      e.update([&](ui::Root current) {
        auto step = editor::history::undo(std::move(editing.history), current);
        editing.history = std::move(step->first);
        return editor::restore(step->second, current);
      });
      editing.changed = true;
      e.end_action();
      e.saves();
      editor::return_free_memory();
      if (cycle == 1 || cycle == 5)
        state.counters["cycle" + std::to_string(cycle) + "_MB"] = memory().resident - before;
    }
  }
}

// The text Copy puts on the clipboard (the platform's write left out: it needs a display):
// one paragraph selected in the middle of the document, or all of it.
void BM_copy(benchmark::State &state, bool all) {
  Editor e(stored(size_of(state.range(0))).dir.path, false, mode(state));
  auto h = e.handler();
  if (all) {
    ui::Text_field_handler::action(h, command::Select_all{});
  } else {
    ui::Text_field_handler::action(h, command::Move{Movement{movement::Paragraph_end{}}});
    ui::Text_field_handler::action(h, command::Move_selecting{Movement{movement::Paragraph_start{}}});
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = editor::selected_text(e.root);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
void BM_copy_paragraph(benchmark::State &state) { BM_copy(state, false); }
void BM_copy_all(benchmark::State &state) { BM_copy(state, true); }

// ---- Drag and drop ---------------------------------------------------------------------------

// The caret's paragraph in the middle of the document (where the cases edit): its first index
// and its length.
std::pair<ui::Index, ui::Index> caret_paragraph(const ui::Root &root) {
  const auto &field = ui::text_field_val_exn(root.view);
  const ui::Index caret = field.selections.begin()->second.extent.index;
  const auto &stack = ui::stack_val_exn(ui::scroll_val_exn(field.child).child);
  const auto found = stack.children.find_text_position(caret);
  return {found->before.text_positions, static_cast<ui::Index>(ui::text_val_exn(stack.children[found->index].view).text.size())};
}

// A paragraph's text dragged within the window to the start of the paragraph 40 below (a few
// screens down) and back in turn, one drop per iteration: the text read from the document, the
// move's two edits, the caret after it, the layout.
void BM_drop_move(benchmark::State &state) {
  Editor e(document(state), false, mode(state));
  const auto [start, length] = caret_paragraph(e.root);
  // 40 paragraphs further: the start of the paragraph holding that index.
  const auto &stack = ui::stack_val_exn(ui::scroll_val_exn(ui::text_field_val_exn(e.root.view).child).child);
  const std::size_t k = stack.children.find_text_position(start)->index + 40;
  const ui::Index below = stack.children.prefix(k).text_positions;
  bool there = false;
  for (auto _ : state) {
    // Away: [start, start + length) to `below`; back: from just before `below` to `start`.
    const ui::Index lo = there ? below - length : start;
    const std::string text = editor::text_between(e.root, lo, lo + length);
    e.update([&](const ui::Root &r) {
      return editor::with_drop(r, there ? start : below, text, std::pair{lo, lo + length});
    });
    there = !there;
  }
}

// A drag of text over the window: the drop place following the pointer between two lines, one
// motion per iteration.
void BM_drag_hover(benchmark::State &state) {
  Editor e(document(state), false, mode(state));
  const auto [start, length] = caret_paragraph(e.root);
  e.update([&, start = start, length = length](ui::Root r) {
    r.ctx.mouse_action = ui::mouse_action::Text_drag{ui::id(r.view), start, start + length, {start, Affinity::Upstream},
                                                     Point{60, 60}, true, std::nullopt};
    return r;
  });
  bool down = false;
  for (auto _ : state) {
    const Point p{45, down ? 150.0 : 90.0};
    e.update([&](const ui::Root &r) { return ui::Gesture::hover(r, p); });
    down = !down;
  }
}

// A frame of a selection held past the window's bottom edge: the view scrolled by the frame's
// share, the selection extended to the text now under the pointer, the layout (then back up, so
// the offset stays within the document however many iterations run).
void BM_autoscroll_frame(benchmark::State &state) {
  Editor e(document(state), false, mode(state));
  e.update([](const ui::Root &r) { return ui::Gesture::handle(r, {40, 40}, os::Mouse_kind::Down); });
  const Point pointer{300, window_size.height + 20};
  const double step = ui::Tree::autoscroll_speed(20) / 60;  // one frame at 60 a second
  double sign = 1;
  for (auto _ : state) {
    const ui::Id target = ui::id(ui::text_field_val_exn(e.root.view).child);
    e.update([&](ui::Root r) {
      r = ui::apply_root(
          [&](ui::Visited_view v) {
            auto moved = ui::update_descendant(v, target, [&](ui::Visited_view s) {
              return ui::Scroll::update(ui::scroll_val_exn(s.view).offset + sign * step, nullptr, s);
            });
            return moved ? std::move(*moved) : v;
          },
          r);
      return ui::Gesture::handle(r, pointer, os::Mouse_kind::Drag);
    });
    sign = ui::scroll_val_exn(ui::text_field_val_exn(e.root.view).child).offset > 3000 ? -1 : 1;
  }
}

// Sizes in KB (1 KB, 100 KB, 1 MB, 10 MB) by mode (0 literal, 1 optimised).
void sizes(benchmark::internal::Benchmark *b) {
  for (int kb : {1, 100, 1024, 10240})
    for (int mode : {0, 1}) b->Args({kb, mode});
  b->ArgNames({"KB", "reuse"})->Unit(benchmark::kMillisecond);
}

// The large cases, optimised only: 100 MB, and 200,000 empty paragraphs (KB:0).
void large(benchmark::internal::Benchmark *b) {
  b->Args({102400, 1})->Args({0, 1})->ArgNames({"KB", "reuse"})->Unit(benchmark::kMillisecond);
}

// The editing commands' cases, optimised only: 1 MB and 10 MB.
void commands(benchmark::internal::Benchmark *b) {
  b->ArgsProduct({{1024, 10240}, {1}})->ArgNames({"KB", "reuse"})->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_type_no_save)->Apply(sizes)->MinTime(0.2);
BENCHMARK(BM_type_and_save)->Apply(sizes)->MinTime(0.2);
BENCHMARK(BM_type_1000_carets)->Unit(benchmark::kMillisecond)->MinTime(0.2);
BENCHMARK(BM_type_10000_carets)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_save)->ArgsProduct({{1024, 10240}, {0, 1}})->ArgNames({"KB", "joined"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_save_whole)->Arg(4)->Arg(16)->Arg(64)->Arg(256)->Arg(1024)->ArgName("KB")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_save_record)->Arg(4)->Arg(16)->Arg(64)->Arg(256)->Arg(1024)->ArgName("KB")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_paint_after_type)->Apply(sizes)->MinTime(0.2);
BENCHMARK(BM_move_right)->Apply(sizes)->MinTime(0.2);
BENCHMARK(BM_move_down)->Apply(sizes)->MinTime(0.2);
BENCHMARK(BM_move_word)->Apply(sizes)->MinTime(0.2);
BENCHMARK(BM_move_page)->Apply(sizes)->MinTime(0.2);
BENCHMARK(BM_scroll)->Apply(sizes)->MinTime(0.2);
BENCHMARK(BM_word_in_10MB_paragraph)->MinTime(0.2);
BENCHMARK(BM_undo)->Apply(commands)->MinTime(0.2);
BENCHMARK(BM_redo)->Apply(commands)->MinTime(0.2);
BENCHMARK(BM_paste)
    ->ArgsProduct({{1024, 10240}, {1}, {1024, 10240}})
    ->ArgNames({"KB", "reuse", "paste_KB"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_paste_from_another_program)
    ->ArgsProduct({{10240, 102400}, {0, 1}})
    ->ArgNames({"paste_KB", "crlf"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_paste_undo_cycles)->Arg(102400)->ArgName("paste_KB")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_copy_paragraph)->Apply(commands)->MinTime(0.2);
BENCHMARK(BM_copy_all)->Apply(commands)->MinTime(0.2);
BENCHMARK(BM_drop_move)->Apply(commands)->MinTime(0.2);
BENCHMARK(BM_drag_hover)->Apply(commands)->MinTime(0.2);
BENCHMARK(BM_autoscroll_frame)->Apply(commands)->MinTime(0.2);
BENCHMARK(BM_idle_frame)->Apply(sizes)->MinTime(0.2);
BENCHMARK(BM_startup)->Apply(sizes)->Iterations(3);
BENCHMARK(BM_startup_from_terminal)->Apply(commands)->Iterations(3);
BENCHMARK(BM_startup_with_selections)
    ->Args({10240, 1000})
    ->Args({1024, 1000000})
    ->Args({10240, 1000000})
    ->ArgNames({"KB", "selections"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_startup_line_ends)
    ->ArgsProduct({{40, 200, 1024}, {0, 1, 2, 3}})
    ->ArgNames({"KB", "ends"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_type_no_save)->Name("large/type_no_save")->Apply(large)->MinTime(0.2);
BENCHMARK(BM_paint_after_type)->Name("large/paint_after_type")->Apply(large)->MinTime(0.2);
BENCHMARK(BM_move_right)->Name("large/move_right")->Apply(large)->MinTime(0.2);
BENCHMARK(BM_scroll)->Name("large/scroll")->Apply(large)->MinTime(0.2);
BENCHMARK(BM_drop_move)->Name("large/drop_move")->Apply(large)->MinTime(0.2);
BENCHMARK(BM_drag_hover)->Name("large/drag_hover")->Apply(large)->MinTime(0.2);
BENCHMARK(BM_autoscroll_frame)->Name("large/autoscroll_frame")->Apply(large)->MinTime(0.2);
BENCHMARK(BM_startup)->Name("large/startup")->Apply(large)->Iterations(1);
BENCHMARK(BM_scrollbar_drag)->Apply(commands)->MinTime(0.2);
BENCHMARK(BM_scrollbar_drag)->Name("large/scrollbar_drag")->Apply(large)->MinTime(0.5);
BENCHMARK(BM_zoom_step)->Apply(commands)->MinTime(0.2);
BENCHMARK(BM_zoom_step)->Name("large/zoom_step")->Apply(large)->MinTime(0.5);
BENCHMARK(BM_go_to_line)->Apply(commands)->MinTime(0.2);
BENCHMARK(BM_go_to_line)->Name("large/go_to_line")->Apply(large)->MinTime(0.5);
BENCHMARK(BM_save)->Name("large/save")->Args({102400, 0})->ArgNames({"KB", "joined"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_startup_with_journal)
    ->Name("large/startup_with_journal")
    ->ArgsProduct({{102400}, {10000, 200000}, {0, 1}})
    ->ArgNames({"KB", "records", "folded"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_typeset_document)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"fast", "cjk"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_typeset_paragraph_200B)->Arg(0)->Arg(1)->ArgName("fast")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_typeset_1MB_paragraph_after_edit)->Arg(0)->Arg(1)->ArgName("fast")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_type_in_1MB_paragraph)->Arg(0)->Arg(1)->ArgName("fast")->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_type_in_1MB_pango_paragraph)->DenseRange(0, 3)->ArgName("text")->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_spelling_after_type)
    ->ArgsProduct({{1024, 10240, -1}, {0, 1, 2}})
    ->ArgNames({"KB", "checking"})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.2);
BENCHMARK(BM_spelling_after_type)
    ->Name("large/spelling_after_type")
    ->ArgsProduct({{102400}, {0, 1, 2}})
    ->ArgNames({"KB", "checking"})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.2);
BENCHMARK(BM_spelling_check_piece)->Arg(200)->Arg(1500)->ArgName("bytes")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_type_in_10MB_paragraph)->DenseRange(0, 2)->ArgName("at")->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_type_and_tell_reader)->Name("reader/type")->Apply(commands)->Apply(large)->MinTime(0.2);
BENCHMARK(BM_move_down_and_tell_reader)->Name("reader/move_down")->Apply(commands)->Apply(large)->MinTime(0.2);
BENCHMARK(BM_type_in_10MB_paragraph_and_tell_reader)
    ->Name("reader/type_in_10MB_paragraph")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);

// Return at each of 1,000 carets spread over a 1 MB document, then Backspace joining the
// paragraphs again, in turn: edits that split and join paragraphs, one action each.
void BM_newline_1000_carets(benchmark::State &state) {
  static Stored doc(size_of(1024), false, 1000);
  Editor e(doc.dir.path, true, ui::Reuse::On);
  const auto h = e.handler();
  bool split = false;
  for (auto _ : state) {
    if (split)
      ui::Text_field_handler::action(h, command::Delete{Movement{movement::Grapheme{Direction::Upstream}}});
    else
      ui::Text_field_handler::action(h, command::Insert_new_line{});
    e.end_action();
    split = !split;
  }
}
BENCHMARK(BM_newline_1000_carets)->Unit(benchmark::kMillisecond)->MinTime(0.2);

// The parent map a document of 500,000 paragraphs starts with: one entry per paragraph (as
// pairs) against one range of consecutive paragraph identifiers under their stack.
void BM_parent_map_500k_paragraphs(benchmark::State &state) {
  constexpr std::int64_t n = 500000;
  const bool as_range = state.range(0) != 0;
  std::vector<std::pair<ui::Id, ui::Id>> pairs;
  if (!as_range)
    for (std::int64_t c = 3; c < 3 + n; ++c) pairs.emplace_back(ui::Id{c}, ui::Id{2});
  for (auto _ : state) {
    const ui::Parent_map m = as_range ? ui::Parent_map::empty().with_parent_ranges({{ui::Id{3}, n, ui::Id{2}}})
                                      : ui::Parent_map::empty().with_parents(pairs);
    benchmark::DoNotOptimize(m.size());
  }
}
BENCHMARK(BM_parent_map_500k_paragraphs)->Arg(0)->Arg(1)->ArgName("range")->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

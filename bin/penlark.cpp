#include "bin/penlark.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "bin/context_menu.h"
#include "bin/document.h"
#include "bin/drag_and_drop.h"
#include "bin/free_memory.h"
#include "bin/go_to_line.h"
#include "os/clipboard.h"
#include "os/exceptions.h"
#include "os/menu.h"
#include "os/window.h"
#include "std/diag.h"
#include "ui/gesture.h"
#include "ui/paragraph_bytes.h"
#include "ui/text_field_handler.h"

namespace penlark::editor {

std::string store_path(std::string_view support_directory) {
  std::string path(support_directory);
  path += "/v1.data";
  return path;
}

namespace {
// A failed save ends the process as an error escaping a callback does, under the name of the
// callback whose action made the change (as when saves were made inside it).
[[noreturn]] void report(const Saver::Failure &failure) {
  os::Exceptions::uncaught(failure.origin.empty() ? "document save" : failure.origin, failure.error);
}
}  // namespace

Startup start_up(std::string_view support_directory, std::shared_ptr<Persist::Directory_lock> lock,
                 std::string aside_directory, Saving_policy policy) {
  Startup s;
  s.store_path = store_path(support_directory);
  s.store = std::make_shared<Persist::Store>(
      Persist::create(s.store_path, std::move(lock), std::move(aside_directory)));
  s.updater = os::Sparkle::create();
  s.editing = std::make_shared<Editing>();
  s.edit_handler = on_document_edit(s.editing);
  // The tree keeps the document from here on: the store does not keep a second copy.
  Persist::Document document = Persist::take(*s.store);
  const std::vector<ui::Selection> selections = selections_of_document(document);
  const auto paragraphs = ui::Paragraph_bytes::of_contents(std::move(document.contents));
  s.initial_template = template_of_paragraph_bytes(paragraphs, selections, s.edit_handler);
  // What the store holds, over the same bytes (no second copy): the first save finds what
  // changed by comparing with it.
  ui::Root held{template_of_paragraph_bytes(paragraphs, selections, nullptr), {}};
  // The saver's thread reads the snapshots it is given and nothing else; the store is its own
  // from now on.
  s.saver = std::make_shared<Saver>(
      [store = s.store, policy](const ui::Root &root, const ui::Root *previous) {
        save_state(*store, policy, root, previous);
      },
      Saver::default_hold,
      // Reported at once: the window's next frame or event may be long in coming (a hidden
      // window draws none, a paste from another program wakes none).
      [](const Saver::Failure &failure) { report(failure); }, std::move(held));
  return s;
}

std::optional<ui::Tree> App_state::tree() const {
  if (!session->window_open) return std::nullopt;
  return session->tree.lock();
}

App_state create(os::App app, Startup startup) {
  auto session = std::make_shared<Session>();
  session->startup = std::move(startup);
  return App_state{std::move(app), std::move(session)};
}

void focus_document(const ui::Tree &tree) {
  tree.update([](ui::Root root) {
    // The field takes the focus; its selections are kept as they are, not copied.
    return ui::apply_root([](ui::Visited_view field) { return ui::Text_field::focus(field); }, root);
  });
}

void on_window_closed(Session &session, const os::App &app) {
  session.window_open = false;
  finish_saving(session);
  app.quit();
}

void report_failed_save(const Session &session) {
  if (const auto failure = session.startup.saver->failure()) report(*failure);
}

void hand_over(Session &session, const ui::Root &root) {
  report_failed_save(session);
  Editing &editing = *session.startup.editing;
  if (!editing.changed) return;
  editing.changed = false;
  session.startup.saver->submit(root, std::string(os::Exceptions::running()));
}

void end_action(Session &session) {
  std::optional<ui::Tree> tree = session.window_open ? session.tree.lock() : std::nullopt;
  if (tree) {
    Editing &editing = *session.startup.editing;
    editing.history = history::settle(std::move(editing.history), ui::text_field_val_exn(tree->root().view).selections);
    hand_over(session, tree->root());
  } else
    report_failed_save(session);
}

void finish_saving(Session &session) {
  Saver &saver = *session.startup.saver;
  saver.flush();
  report_failed_save(session);
  // The saver is idle now, and nothing hands it more until this returns.
  if (const std::optional<ui::Root> held = saver.last_written()) {
    try {
      fold_journal(*session.startup.store, *held);
    } catch (...) {
      os::Exceptions::uncaught("document save", std::current_exception());
    }
  }
}

void open_window(App_state &state) {
  Session &session = *state.session;
  // The one window takes the start-up template (none is kept after it: a document's template
  // is as large as its tree). Once it has closed the application is ending: nothing opens.
  if (session.window_open || !session.startup.initial_template) return;
  ui::View template_ = std::exchange(session.startup.initial_template, nullptr);
  std::weak_ptr<Session> weak = state.session;
  auto handlers = ui::Tree::handlers([weak, app = state.app](ui::Tree &) {
    if (auto s = weak.lock()) on_window_closed(*s, app);
  });
  // The window opens with the keyboard focus in the document, where its caret is drawn, so
  // typing needs no click first.
  handlers.opened = [](ui::Tree &tree) { focus_document(tree); };
  handlers.zoom = [weak](ui::Tree &, double steps) {
    if (auto s = weak.lock()) zoom_by(*s, steps);
  };
  // Every key press is an action of its own; the editing commands' keys are taken here, before
  // the text input sees them.
  handlers.key_down = [weak, next = std::move(handlers.key_down)](ui::Tree &tree, const std::optional<std::string> &key,
                                                                  os::Code code, os::Modifiers modifiers) {
    auto s = weak.lock();
    if (s) ++s->startup.editing->action;
    if (s && opens_context_menu(code, modifiers)) {
      open_context_menu_at_caret(*s, tree);
      return os::Key_result::Prevent_default;
    }
    const auto command = edit_command_of_key(key, code, modifiers);
    if (s && command && *command != Edit_command::Select_all) {
      perform(*s, *command);
      return os::Key_result::Prevent_default;
    }
    const os::Key_result result = next ? next(tree, key, code, modifiers) : os::Key_result::Continue_propagation;
    if (s) end_action(*s);
    return result;
  };
  handlers.draw = [weak, next = std::move(handlers.draw)](ui::Tree &tree, double time) {
    if (auto s = weak.lock(); s && s->spelling) s->spelling->before_frame();
    if (next) next(tree, time);
    if (auto s = weak.lock()) {
      if (s->spelling) s->spelling->after_frame();
      after_frame(*s);
      report_failed_save(*s);
      if (!s->startup_memory_returned) {
        s->startup_memory_returned = true;
        return_free_memory();
      }
      // Frames keep coming while a save is waiting or being written, so that what waits for it
      // to end (a long paste's memory given back) is done in the frame after (the window's
      // clock stops once frames draw nothing).
      if (s->startup.saver->busy()) tree.window().request_frame();
      if (s->find) s->find->after_frame();
    }
  };
  handlers.middle_click = [weak](ui::Tree &, Point point) {
    if (auto s = weak.lock()) paste_primary_at(*s, point);
  };
  handlers.secondary_press = [weak](ui::Tree &tree, Point point) {
    if (auto s = weak.lock()) open_context_menu_at(*s, tree, point);
  };
  handlers.drop = [weak](ui::Tree &tree, const os::Drop &d) {
    if (auto s = weak.lock()) drop(*s, tree, d);
  };
  handlers.drag_end = [weak](ui::Tree &tree, os::Drag_outcome outcome) {
    if (auto s = weak.lock())
      drag_ended(*s, tree, outcome);
    else
      tree.drag_ended();
  };
  os::Window::create(std::move(handlers), state.app,
                     [held = std::make_shared<ui::View>(std::move(template_)), weak](os::Window window) {
                       // The tree is made from the template; the template is not kept.
                       ui::Tree tree = ui::Tree::create(std::move(window), std::exchange(*held, nullptr));
                       // Every text input, mouse and scroll event of the window ends an action.
                       tree.set_event_end([weak] {
                         if (auto s = weak.lock()) end_action(*s);
                       });
                       if (auto s = weak.lock()) {
                         s->tree = tree.weak();
                         s->find = std::make_shared<Find_session>(s->startup.editing, tree.weak(), [weak] {
                           if (auto live = weak.lock()) end_action(*live);
                         });
                         s->find->attach();
                         s->spelling = std::make_shared<Spelling>(s->startup.editing, tree.weak(), [weak] {
                           if (auto live = weak.lock()) end_action(*live);
                         });
                       }
                       tree.set_drag_start([weak, t = tree.weak()](ui::Index lo, ui::Index hi) {
                         auto s = weak.lock();
                         auto live = t.lock();
                         return s && live && begin_drag(*s, *live, lo, hi);
                       });
                       return tree;
                     });
  session.window_open = true;
}

void reopen(App_state &state) { open_window(state); }

void build_menus(const App_state &state) {
  const os::App app = state.app;
  const auto &updater = state.session->startup.updater;

  os::Menu main_menu = os::Menu::create();
  os::Menu app_menu = os::Menu::create();

  app_menu.add_item(os::Menu_item::create("About Penlark...", [app] { app.show_about(); }));
  if (updater)
    app_menu.add_item(os::Menu_item::create("Check for Updates", [u = *updater] { u.check_for_updates(); }));
  else
    app_menu.add_item(os::Menu_item::create("Automatic updates disabled", {}));
  app_menu.add_separator();
  os::Menu_item services_item = os::Menu_item::create("Services", {});
  os::Menu services = os::Menu::create();
  app.set_services_menu(services);
  services_item.add_submenu(services);
  app_menu.add_item(services_item);
  app_menu.add_separator();
  // No key: on Linux Ctrl+H is Replace's.
  app_menu.add_item(os::Menu_item::create("Hide Penlark", [app] { app.hide(); }));
  // Where the platform cannot hide other applications, the two items are shown inert.
  const bool others = app.can_hide_others();
  app_menu.add_item(os::Menu_item::create(
      "Hide Others", others ? std::function<void()>([app] { app.hide_others(); }) : std::function<void()>()));
  app_menu.add_item(os::Menu_item::create(
      "Show All", others ? std::function<void()>([app] { app.unhide_others(); }) : std::function<void()>()));
  app_menu.add_separator();
  app_menu.add_item(os::Menu_item::create(
      "Quit", [app] { app.quit(); }, "q"));

  os::Menu_item app_carrier = os::Menu_item::create_blank();
  app_carrier.add_submenu(app_menu);
  main_menu.add_item(app_carrier);

  os::Menu edit_menu = os::Menu::create("Edit");
  std::weak_ptr<Session> weak = state.session;
  auto command_item = [&](std::string_view title, Edit_command command, std::string_view key) {
    return os::Menu_item::create(
        title,
        [weak, command] {
          if (auto s = weak.lock()) perform(*s, command);
        },
        key);
  };
  Edit_menu_items items{command_item("Undo", Edit_command::Undo, "z"),
                        command_item("Redo", Edit_command::Redo, "Z"),
                        command_item("Cut", Edit_command::Cut, "x"),
                        command_item("Copy", Edit_command::Copy, "c"),
                        {}};
  edit_menu.add_item(items.undo);
  edit_menu.add_item(items.redo);
  edit_menu.add_separator();
  edit_menu.add_item(items.cut);
  edit_menu.add_item(items.copy);
  edit_menu.add_item(command_item("Paste", Edit_command::Paste, "v"));
  edit_menu.add_separator();
  edit_menu.add_item(command_item("Select All", Edit_command::Select_all, "a"));
  edit_menu.add_separator();
  edit_menu.add_item(command_item("Find…", Edit_command::Find, "f"));
  edit_menu.add_item(command_item("Find Next", Edit_command::Find_next, "g"));
  edit_menu.add_item(command_item("Find Previous", Edit_command::Find_previous, "G"));
  edit_menu.add_item(command_item("Replace…", Edit_command::Replace, "h"));
  edit_menu.add_item(command_item("Go to Line…", Edit_command::Go_to_line, "i"));
  edit_menu.add_separator();
  edit_menu.add_item(command_item("Zoom In", Edit_command::Zoom_in, "+"));
  edit_menu.add_item(command_item("Zoom Out", Edit_command::Zoom_out, "-"));
  edit_menu.add_item(command_item("Reset Zoom", Edit_command::Zoom_reset, "0"));
  if (const auto &spelling = state.session->spelling) {
    edit_menu.add_separator();
    spelling->add_menu_items(edit_menu);
  }
  state.session->edit_menu = std::move(items);
  after_frame(*state.session);
  os::Menu_item edit_carrier = os::Menu_item::create_blank();
  edit_carrier.add_submenu(edit_menu);
  main_menu.add_item(edit_carrier);

  os::Menu window_menu = os::Menu::create("Window");
  app.set_windows_menu(window_menu);
  os::Menu_item window_carrier = os::Menu_item::create_blank();
  window_carrier.add_submenu(window_menu);
  main_menu.add_item(window_carrier);

  os::Menu help_menu = os::Menu::create("Help");
  app.set_help_menu(help_menu);
  os::Menu_item help_carrier = os::Menu_item::create_blank();
  help_carrier.add_submenu(help_menu);
  main_menu.add_item(help_carrier);

  app.set_main_menu(main_menu);
}

namespace {
// Reads that clipboard and pastes its text over the selections when it arrives.
void paste(Session &session, os::Clipboard::Which which);

// The session's text goes to that zoom level.
void zoom_to(Session &session, const ui::Tree &tree, int level) {
  if (level == session.zoom_level) return;
  session.zoom_level = level;
  zoom::apply(tree, zoom::style(level));
}
}  // namespace

void perform(Session &session, Edit_command command) {
  if (!session.window_open) return;
  std::optional<ui::Tree> tree = session.tree.lock();
  if (!tree) return;
  Editing &editing = *session.startup.editing;
  switch (command) {
    case Edit_command::Undo:
      undo(editing, *tree);
      break;
    case Edit_command::Redo:
      redo(editing, *tree);
      break;
    case Edit_command::Cut:
      cut(editing, *tree);
      break;
    case Edit_command::Copy:
      copy(*tree);
      break;
    case Edit_command::Paste:
      paste(session, os::Clipboard::Which::Clipboard);
      break;
    case Edit_command::Delete:
      delete_selection(editing, *tree);
      break;
    case Edit_command::Find:
    case Edit_command::Replace:
      if (session.find) session.find->open(command == Edit_command::Replace);
      break;
    case Edit_command::Find_next:
    case Edit_command::Find_previous:
      if (session.find) session.find->step(command == Edit_command::Find_next);
      break;
    case Edit_command::Select_next_occurrence:
    case Edit_command::Select_all_occurrences:
      select_occurrences(editing, *tree, command == Edit_command::Select_all_occurrences);
      break;
    case Edit_command::Add_caret_above:
    case Edit_command::Add_caret_below:
      add_carets(*tree, command == Edit_command::Add_caret_above ? -1 : +1);
      break;
    case Edit_command::Select_all: {
      const ui::Id field = ui::id(tree->root().view);
      const auto handler = ui::Text_field_handler::create(
          [t = *tree](const std::function<ui::Root(ui::Root)> &f) { t.update(f); }, field);
      ui::Text_field_handler::action(handler, command::Select_all{});
      break;
    }
    case Edit_command::Zoom_in:
    case Edit_command::Zoom_out:
    case Edit_command::Zoom_reset:
      // A key starts the gesture's count afresh.
      session.zoom_steps = 0;
      zoom_to(session, *tree,
              command == Edit_command::Zoom_reset ? zoom::default_level
              : command == Edit_command::Zoom_in  ? zoom::stepped(session.zoom_level, 1)
                                                  : zoom::stepped(session.zoom_level, -1));
      break;
    case Edit_command::Go_to_line: {
      const Line_of_caret at = line_of_caret(tree->root());
      ui::Tree::Weak weak_tree = session.tree;
      tree->window().ask_line_number(at.current, at.count, [weak_tree](std::optional<std::string> text) {
        const std::optional<std::int64_t> line = text ? parse_line_number(*text) : std::nullopt;
        if (auto t = weak_tree.lock(); t && line) go_to_line(*t, *line);
      });
      break;
    }
  }
  end_action(session);
  after_frame(session);
}

void zoom_by(Session &session, double steps) {
  if (!session.window_open || !std::isfinite(steps)) return;
  session.zoom_steps += steps;
  // Whole steps are taken; what is left adds to the gesture's next steps.
  const double whole = std::trunc(session.zoom_steps);
  if (whole == 0) return;
  session.zoom_steps -= whole;
  if (std::optional<ui::Tree> tree = session.tree.lock())
    zoom_to(session, *tree, zoom::stepped(session.zoom_level, static_cast<int>(std::clamp(whole, -100.0, 100.0))));
}

namespace {
// A paste this long frees as much as it keeps (its text arrived, the text made of it, the
// message its save writes).
constexpr std::size_t long_paste = 1 << 20;

void paste(Session &session, os::Clipboard::Which which) {
  std::weak_ptr<Session> weak_session = session.shared_from_this();
  ui::Tree::Weak weak_tree = session.tree;
  // The text is made as its pieces arrive; the end may come later, when the window may be gone.
  auto text = std::make_shared<Pasted_text>();
  os::Clipboard::read(which, {[text](std::string_view piece) { text->add(piece); },
                              [text, weak_session, weak_tree](bool ok) {
                                auto s = weak_session.lock();
                                auto tree = weak_tree.lock();
                                if (!ok || !s || !tree) return;
                                std::string pasted = std::move(*text).finish();
                                s->paste_memory_to_return |= pasted.size() >= long_paste;
                                paste_text(*s->startup.editing, *tree, std::move(pasted));
                                end_action(*s);
                                // The text may come after the window's last event, when its
                                // frames have stopped: the next frame shows the paste.
                                tree->window().request_frame();
                              }});
}
}  // namespace

void paste_primary_at(Session &session, Point point) {
  if (!session.window_open) return;
  std::optional<ui::Tree> tree = session.tree.lock();
  if (!tree) return;
  ++session.startup.editing->action;
  tree->mouse(point, os::Mouse_kind::Down);
  tree->mouse(point, os::Mouse_kind::Up);
  paste(session, os::Clipboard::Which::Primary);
  end_action(session);
}

void after_frame(Session &session) {
  std::optional<ui::Tree> tree = session.window_open ? session.tree.lock() : std::nullopt;
  const ui::Root root = tree ? tree->root() : ui::Root{};
  // The spans change only with the field's selections (a million carets take a while to go over).
  const ui::Shared_selection_map *selections = tree ? &ui::text_field_val_exn(root.view).selections : nullptr;
  const bool same = selections && session.spans_found_in && &session.spans_found_in->get() == &selections->get();
  const auto spans = same   ? session.offered_primary
                     : tree ? selected_spans(root)
                            : std::vector<std::pair<ui::Index, ui::Index>>{};
  if (!spans.empty() && spans != session.offered_primary)
    os::Clipboard::offer(os::Clipboard::Which::Primary, selected_text_source(root));
  session.offered_primary = spans;
  session.spans_found_in = selections ? std::optional(*selections) : std::nullopt;
  if (session.paste_memory_to_return && !session.startup.saver->busy()) {
    session.paste_memory_to_return = false;
    return_free_memory();
  }

  if (!session.edit_menu) return;
  const Command_state can =
      tree ? command_state(*session.startup.editing, root, !spans.empty(), false) : Command_state{};
  const std::array<bool, 4> now{can.undo, can.redo, can.cut, can.copy};
  Edit_menu_items &m = *session.edit_menu;
  if (m.shown == now) return;
  m.shown = now;
  m.undo.set_enabled(now[0]);
  m.redo.set_enabled(now[1]);
  m.cut.set_enabled(now[2]);
  m.copy.set_enabled(now[3]);
}

void started(App_state &state) {
  const bool enabled = state.app.is_full_keyboard_access_enabled();
  diag(sexp::list({sexp::atom("keyboard_enabled"), sexp::of_bool(enabled)}));
  open_window(state);
  build_menus(state);
}

namespace {

void run_with(std::function<Startup()> start_up, std::function<void(const App_state &)> on_create) {
  os::App_handlers<App_state> handlers{started, reopen};
  // Kept past the loop, whose end may drop the application state: the pending save is
  // finished after it (Quit, a termination signal, the last window closed).
  std::shared_ptr<Session> session;
  os::App::run_returning(std::move(handlers), [start_up = std::move(start_up), on_create = std::move(on_create),
                                               &session](os::App app) mutable {
    App_state state = create(std::move(app), start_up());
    session = state.session;
    if (on_create) on_create(state);
    return state;
  });
  if (session) finish_saving(*session);
}

}  // namespace

void run_returning(Startup startup, std::function<void(const App_state &)> on_create) {
  auto held = std::make_shared<Startup>(std::move(startup));
  run_with([held] { return std::move(*held); }, std::move(on_create));
}

void run(std::function<Startup()> start_up) {
  run_with(std::move(start_up), {});
  os::App::exit_after_run();
}

}  // namespace penlark::editor

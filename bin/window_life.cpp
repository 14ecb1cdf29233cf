#include "bin/window_life.h"

#include <memory>
#include <optional>
#include <utility>

#include "bin/clipboard.h"
#include "bin/context_menu.h"
#include "bin/drag_and_drop.h"
#include "bin/free_memory.h"
#include "bin/key_press.h"
#include "bin/menu_bar.h"
#include "bin/penlark.h"
#include "bin/save_hand_over.h"
#include "bin/session.h"
#include "bin/zoom.h"
#include "os/window.h"

namespace penlark::editor {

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
  // Every key press is an action of its own.
  handlers.key_down = [weak, next = std::move(handlers.key_down)](ui::Tree &tree, const std::optional<std::string> &key,
                                                                  os::Code code, os::Modifiers modifiers) {
    if (auto s = weak.lock()) return key_press(*s, tree, key, code, modifiers, next);
    return next ? next(tree, key, code, modifiers) : os::Key_result::Continue_propagation;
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

void after_frame(Session &session) {
  std::optional<ui::Tree> tree = session.window_open ? session.tree.lock() : std::nullopt;
  const ui::Root root = tree ? tree->root() : ui::Root{};
  const bool selected = offer_primary(session, tree ? &root : nullptr);
  return_paste_memory(session);
  if (session.edit_menu)
    enable(*session.edit_menu, tree ? command_state(*session.startup.editing, root, selected, false) : Command_state{});
}

}  // namespace penlark::editor

#include "bin/start_up.h"

#include <utility>
#include <vector>

#include "bin/document.h"
#include "bin/save_hand_over.h"
#include "ui/paragraph_bytes.h"

namespace penlark::editor {

std::string store_path(std::string_view support_directory) {
  std::string path(support_directory);
  path += "/v1.data";
  return path;
}

Startup start_up(std::string_view support_directory, std::shared_ptr<Persist::Directory_lock> lock,
                 std::string aside_directory, Saving_policy policy) {
  Startup s;
  s.store_path = store_path(support_directory);
  s.store =
      std::make_shared<Persist::Store>(Persist::create(s.store_path, std::move(lock), std::move(aside_directory)));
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
      [](const Saver::Failure &failure) { report_save_failure(failure); }, std::move(held));
  return s;
}

}  // namespace penlark::editor

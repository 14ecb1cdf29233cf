#include "persist/storage.h"

namespace penlark::storage {

void write_document(StoredDocument::Builder root, const Persist::Document &document) {
  root.setContents(capnp::Text::Reader(document.contents.data(), document.contents.size()));
  auto list = root.initSelections(static_cast<capnp::uint>(document.selections.size()));
  for (capnp::uint i = 0; i < list.size(); ++i) {
    list[i].setAnchor(document.selections[i].anchor);
    list[i].setExtent(document.selections[i].extent);
  }
}

std::vector<Persist::Stored_selection> read_selections(StoredDocument::Reader root) {
  // Read the list pointer once: every getter call counts against the traversal limit.
  auto list = root.getSelections();
  std::vector<Persist::Stored_selection> out;
  out.reserve(list.size());
  for (auto element : list) out.push_back({element.getAnchor(), element.getExtent()});
  return out;
}

std::string read_contents(StoredDocument::Reader root) {
  capnp::Text::Reader text = root.getContents();
  return std::string(text.begin(), text.size());
}

}  // namespace penlark::storage

#include "persist/storage.h"

#include <cstring>

namespace penlark::storage {

void write_document(StoredDocument::Builder root, const Persist::Document &document) {
  write_document(root, {std::string_view(document.contents)}, document.selections);
}

void write_document(StoredDocument::Builder root, const std::vector<std::string_view> &paragraphs,
                    const std::vector<Persist::Stored_selection> &selections) {
  // The blob is allocated as setting a joined string would allocate it (the text, then the
  // list), so the message is the same word for word.
  std::size_t size = paragraphs.empty() ? 0 : paragraphs.size() - 1;
  for (std::string_view p : paragraphs) size += p.size();
  capnp::Text::Builder text = root.initContents(static_cast<capnp::uint>(size));
  char *out = text.begin();
  bool first = true;
  for (std::string_view p : paragraphs) {
    if (!first) *out++ = '\n';
    first = false;
    if (p.empty()) continue;
    std::memcpy(out, p.data(), p.size());
    out += p.size();
  }
  auto list = root.initSelections(static_cast<capnp::uint>(selections.size()));
  for (capnp::uint i = 0; i < list.size(); ++i) {
    list[i].setAnchor(selections[i].anchor);
    list[i].setExtent(selections[i].extent);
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

std::string_view read_contents(StoredDocument::Reader root) {
  capnp::Text::Reader text = root.getContents();
  return {text.begin(), text.size()};
}

}  // namespace penlark::storage

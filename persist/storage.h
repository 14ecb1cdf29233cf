// Accessors between the generated schema types (persist/storage.capnp) and the document
// record. Only persist/ and its tests include this header: it pulls in the Cap'n Proto headers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "persist/persist.h"
#include "persist/storage.capnp.h"

namespace penlark::storage {

// Largest `contents` a message can hold: a Text blob is at most 2^29 - 1 bytes including
// its terminating NUL.
inline constexpr std::size_t max_contents_bytes = capnp::MAX_TEXT_SIZE;

// Fills a freshly initialised root: `contents`, then `selections` as a composite list of
// n elements (2 data words, 0 pointers each), in order.
void write_document(StoredDocument::Builder root, const Persist::Document &document);
// The same for a document given by its paragraphs: they are copied once, straight into the
// contents blob, joined with "\n". The bytes are those of the joined document's message.
void write_document(StoredDocument::Builder root, const std::vector<std::string_view> &paragraphs,
                    const std::vector<Persist::Stored_selection> &selections);

// The selections in list order (an unset list reads as empty).
std::vector<Persist::Stored_selection> read_selections(StoredDocument::Reader root);

// The contents as they lie in the message ("" when the pointer is null): valid while the
// message's bytes are.
std::string_view read_contents(StoredDocument::Reader root);

}  // namespace penlark::storage

// The journal beside the stored document ("v1.data-journal" beside "v1.data"): what each user
// action changed since the document was last written whole, one record per action, appended and
// synced, so that saving a large document costs what the action costs. "v1.data" alone stays a
// complete document in the stored format; the journal only extends it, and only the very file
// its header names.
//
// The format (integers little-endian):
//
//   header, 32 bytes:
//     "PLJOURN1"                        8 bytes
//     size of the document file         u64  (the whole file "v1.data", in bytes)
//     hash of the document file         u64  (XXH3-64 of those bytes, seed 0)
//     check                             u64  (XXH3-64 of the 24 bytes before, seed 0)
//   then records, each:
//     body length                       u32
//     check                             u64  (XXH3-64 of the body, seed: the file's hash plus
//                                              the record's offset in the journal)
//     body:
//       splice count                    u32
//       per splice, in ascending order and apart, in the contents as the previous record left
//       them (all of a record's splices are applied at once):
//         start, end                    u64, u64  (bytes [start, end) of the contents)
//         length                        u32
//         replacement                   length bytes
//       selection count                 u32
//       per selection:                  anchor i64, extent i64  (after the action)
//
// A journal is read up to its last whole, valid record: a torn or damaged record ends it, and
// so does one whose splices or selections do not fit the contents they apply to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "persist/persist.h"

namespace penlark::Persist {

// A file named by its length and a hash of its bytes.
struct File_identity {
  std::uint64_t size = 0;
  std::uint64_t hash = 0;
  friend bool operator==(const File_identity &, const File_identity &) = default;
};
// Of the bytes `pieces` make one after the other.
File_identity identity_of(const std::vector<std::string_view> &pieces);
File_identity identity_of(std::string_view bytes);

// Bytes [start, end) of the contents replaced by `text`.
struct Splice {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::string text;
  friend bool operator==(const Splice &, const Splice &) = default;
};

// What one action (or several, written as one) changed: the splices, in ascending order, apart,
// in the contents before it; and the selections after it.
struct Record {
  std::vector<Splice> splices;
  std::vector<Stored_selection> selections;
  friend bool operator==(const Record &, const Record &) = default;
};

// Whether contents of this many bytes fit the stored format.
bool storable(std::uint64_t contents_bytes);

// "<name>-journal".
std::string journal_name(std::string_view file_name);

inline constexpr std::size_t journal_header_size = 32;
std::string journal_header(const File_identity &file);
// The file a journal's first bytes name, when they are a whole, valid header.
std::optional<File_identity> journal_header_names(std::string_view header);
// The record's bytes as they go at `offset` of a journal extending `file`.
std::string encode_record(const Record &record, const File_identity &file, std::uint64_t offset);

// What reading a journal found.
struct Replayed {
  bool names_file = false;      // its header names exactly the file given
  std::size_t records = 0;      // whole, valid records applied
  std::uint64_t valid_end = 0;  // where its valid part ends (0 when it names another file)
};

// Applies the records of `journal` (the journal's bytes) to `document`, read from the file
// `file`, when its header names exactly that file; otherwise leaves the document as it is.
// Linear in the journal and the contents; memory beyond the document and the journal's bytes
// is a few words per splice. The contents are changed within their own buffer (reserve room for
// what the journal adds to keep it from being copied).
Replayed replay(Document &document, const File_identity &file, std::string_view journal);

}  // namespace penlark::Persist

/*
 * Encodes edits as journal records and replays them onto the contents they were made for. A header
 * names those contents by size and XXH3 hash, and each record after it carries its body's length,
 * a checksum and the body. Replay checks the header, then takes records in order until one is
 * torn, damaged or does not fit, gathering their splices in a piece table. The document itself
 * changes only at the end, and only if some record was accepted.
 */
#include "persist/journal.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <optional>

#include "persist/piece_table.h"
#include "persist/storage.h"

namespace penlark::Persist {

namespace {

constexpr std::string_view magic = "PLJOURN1";
constexpr std::size_t record_head = 4 + 8;

// The low byte goes first whatever the machine's own order, so 0x0102 is stored as 02 01 00 00;
// get reads it back the same way.
void put32(std::string &out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void put64(std::string &out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

std::uint64_t get(const char *p, int bytes) {
  std::uint64_t v = 0;
  // Going through unsigned char keeps a byte such as 0xff from being sign-extended over the higher
  // bytes.
  for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  return v;
}

// Ties a record to its file and its place: the same bytes at another offset, or after a header for
// other contents, fail the checksum. Writer and replay must both pass the offset of the record's
// first byte, not of its body.
std::uint64_t record_seed(const File_identity &file, std::uint64_t offset) { return file.hash + offset; }

// Reads a record's body field by field, never past its end.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool u32(std::uint64_t &v) { return take(4, v); }
  bool u64(std::uint64_t &v) { return take(8, v); }
  bool bytes(std::uint64_t n, std::string_view &out) {
    // Compared with what is left, not as at_ + n, which could wrap for a huge n; at_ never passes
    // the end, so the subtraction cannot.
    if (n > bytes_.size() - at_) return false;
    out = bytes_.substr(at_, n);
    at_ += n;
    return true;
  }
  std::size_t left() const { return bytes_.size() - at_; }
  std::size_t at() const { return at_; }

 private:
  bool take(int n, std::uint64_t &v) {
    if (bytes_.size() - at_ < static_cast<std::size_t>(n)) return false;
    v = get(bytes_.data() + at_, n);
    at_ += n;
    return true;
  }
  std::string_view bytes_;
  std::size_t at_ = 0;
};

struct Parsed_splice {
  std::uint64_t start, end;
  std::uint64_t offset, length;  // of the replacement, in the journal
};

// A record's body checked against the contents' length before it: its splices and the length
// after them, and its selections; nothing when it does not hold together or does not fit.
struct Parsed_record {
  std::vector<Parsed_splice> splices;
  std::vector<Stored_selection> selections;
  std::uint64_t length_after = 0;
};

std::optional<Parsed_record> parse_body(std::string_view body, std::uint64_t body_offset, std::uint64_t length) {
  Reader r(body);
  Parsed_record out;
  std::uint64_t count = 0;
  // Every splice takes 20 bytes at least: a count beyond what the body holds is damage.
  if (!r.u32(count) || count > r.left() / 20) return std::nullopt;
  out.splices.reserve(count);
  std::uint64_t previous_end = 0;
  std::uint64_t after = length;
  for (std::uint64_t i = 0; i < count; ++i) {
    Parsed_splice s{};
    std::string_view text;
    if (!r.u64(s.start) || !r.u64(s.end) || !r.u32(s.length)) return std::nullopt;
    // The reader now stands at the replacement text. For a body at 44, the first splice's text
    // lies at 44 + 4 + 20 = 68.
    s.offset = body_offset + r.at();
    if (!r.bytes(s.length, text)) return std::nullopt;
    // In order, apart, and inside the contents as they were.
    if (s.start < previous_end || s.start > s.end || s.end > length) return std::nullopt;
    previous_end = s.end;
    // Cannot go below zero, as the removed ranges do not overlap and lie within length. From 10
    // bytes, replacing [2, 5) by 1 byte gives 8, then [5, 7) by 4 bytes gives 10; touching ranges
    // are accepted.
    after = after - (s.end - s.start) + s.length;
    if (!storable(after)) return std::nullopt;
    out.splices.push_back(s);
  }
  std::uint64_t selections = 0;
  // The selections must fill the rest of the body exactly, 16 bytes each: with 40 bytes left, a
  // count of 2 is still refused. The reads below therefore cannot fail.
  if (!r.u32(selections) || selections != r.left() / 16 || r.left() % 16 != 0) return std::nullopt;
  out.selections.reserve(selections);
  for (std::uint64_t i = 0; i < selections; ++i) {
    std::uint64_t anchor = 0, extent = 0;
    r.u64(anchor);
    r.u64(extent);
    // Selections are counted in the contents after the splices; the very end is a valid place, and
    // the anchor may lie after the extent.
    if (anchor > after || extent > after) return std::nullopt;
    out.selections.push_back({static_cast<std::int64_t>(anchor), static_cast<std::int64_t>(extent)});
  }
  out.length_after = after;
  return out;
}

}  // namespace

// Hashing piece by piece gives the same identity as hashing the joined bytes at once.
File_identity identity_of(const std::vector<std::string_view> &pieces) {
  XXH3_state_t state;
  XXH3_64bits_reset(&state);
  std::uint64_t size = 0;
  for (std::string_view p : pieces) {
    XXH3_64bits_update(&state, p.data(), p.size());
    size += p.size();
  }
  return File_identity{size, XXH3_64bits_digest(&state)};
}

File_identity identity_of(std::string_view bytes) { return File_identity{bytes.size(), XXH3_64bits(bytes.data(), bytes.size())}; }

bool storable(std::uint64_t contents_bytes) { return contents_bytes <= storage::max_contents_bytes; }

std::string journal_name(std::string_view file_name) {
  std::string name(file_name);
  name += "-journal";
  return name;
}

std::string journal_header(const File_identity &file) {
  std::string out(magic);
  put64(out, file.size);
  put64(out, file.hash);
  // The checksum covers the 24 bytes put so far and is computed before its own 8 are appended.
  put64(out, XXH3_64bits(out.data(), out.size()));
  return out;
}

// The splices must be in ascending order, without overlap, and placed in the contents before this
// record, or parse_body refuses them at replay.
std::string encode_record(const Record &record, const File_identity &file, std::uint64_t offset) {
  std::string body;
  put32(body, static_cast<std::uint32_t>(record.splices.size()));
  for (const Splice &s : record.splices) {
    put64(body, s.start);
    put64(body, s.end);
    put32(body, static_cast<std::uint32_t>(s.text.size()));
    body += s.text;
  }
  put32(body, static_cast<std::uint32_t>(record.selections.size()));
  for (const Stored_selection &s : record.selections) {
    put64(body, static_cast<std::uint64_t>(s.anchor));
    put64(body, static_cast<std::uint64_t>(s.extent));
  }
  std::string out;
  out.reserve(record_head + body.size());
  put32(out, static_cast<std::uint32_t>(body.size()));
  put64(out, XXH3_64bits_withSeed(body.data(), body.size(), record_seed(file, offset)));
  out += body;
  return out;
}

std::optional<File_identity> journal_header_names(std::string_view header) {
  if (header.size() < journal_header_size || header.substr(0, magic.size()) != magic) return std::nullopt;
  const char *h = header.data();
  if (get(h + 24, 8) != XXH3_64bits(h, 24)) return std::nullopt;
  return File_identity{get(h + 8, 8), get(h + 16, 8)};
}

Replayed replay(Document &document, const File_identity &file, std::string_view journal) {
  Replayed out;
  // An unreadable header compares unequal too, so either way the document stays as it was.
  if (journal_header_names(journal) != file) return out;
  out.names_file = true;
  out.valid_end = journal_header_size;

  Piece_table table(document.contents.size());
  std::optional<std::vector<Stored_selection>> selections;
  std::uint64_t at = journal_header_size;
  while (journal.size() - at >= record_head) {
    const std::uint64_t length = get(journal.data() + at, 4);
    const std::uint64_t check = get(journal.data() + at + 4, 8);
    if (length > journal.size() - at - record_head) break;  // torn
    const std::string_view body = journal.substr(at + record_head, length);
    if (XXH3_64bits_withSeed(body.data(), body.size(), record_seed(file, at)) != check) break;
    // The table's size is the length left by the records before, which is what this record's
    // splices were placed in.
    std::optional<Parsed_record> record = parse_body(body, at + record_head, table.size());
    if (!record) break;
    // Each splice's place is counted in the contents before the record: the last goes first.
    for (auto it = record->splices.rbegin(); it != record->splices.rend(); ++it)
      table.replace(it->start, it->end, it->offset, it->length);
    // Each record replaces the selections of the one before, even with an empty list.
    selections = std::move(record->selections);
    at += record_head + length;
    // Moves only past an accepted record, so bytes after a break are left out.
    out.valid_end = at;
    ++out.records;
  }
  if (out.records > 0) {
    // The pieces hold offsets into the journal instead of copied text, so its bytes are needed
    // here.
    put_together(document.contents, journal, table.pieces());
    document.selections = std::move(*selections);
  }
  return out;
}

}  // namespace penlark::Persist

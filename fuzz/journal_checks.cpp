// The check of the journal's reader: arbitrary record bodies, framed with valid or wrong checks
// and cut anywhere, read back onto a small document and compared with a plain reading of the
// format written here from its description.
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "fuzz/checks.h"
#include "persist/journal.h"

namespace penlark::fuzz {
namespace {

using Persist::Document;
using Persist::File_identity;

std::uint64_t le(std::string_view b, std::size_t at, int n) {
  std::uint64_t v = 0;
  for (int i = 0; i < n; ++i) v |= std::uint64_t{static_cast<unsigned char>(b[at + i])} << (8 * i);
  return v;
}

std::string put(std::uint64_t v, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  return s;
}

// One record body read the plain way onto `d`: false when it does not hold together or fit.
bool apply_plainly(Document &d, std::string_view body) {
  std::size_t at = 0;
  const auto need = [&](std::size_t n) { return body.size() - at >= n; };
  if (!need(4)) return false;
  const std::uint64_t count = le(body, at, 4);
  at += 4;
  struct Cut {
    std::uint64_t start, end;
    std::string text;
  };
  std::vector<Cut> cuts;
  std::uint64_t length = d.contents.size(), previous = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (!need(20)) return false;
    Cut c{le(body, at, 8), le(body, at + 8, 8), {}};
    const std::uint64_t n = le(body, at + 16, 4);
    at += 20;
    if (!need(n)) return false;
    c.text = std::string(body.substr(at, n));
    at += n;
    if (c.start < previous || c.start > c.end || c.end > d.contents.size()) return false;
    previous = c.end;
    length = length - (c.end - c.start) + n;
    cuts.push_back(std::move(c));
  }
  if (!need(4)) return false;
  const std::uint64_t selections = le(body, at, 4);
  at += 4;
  if ((body.size() - at) != selections * 16) return false;
  std::vector<Persist::Stored_selection> after;
  for (std::uint64_t i = 0; i < selections; ++i, at += 16) {
    const std::uint64_t a = le(body, at, 8), e = le(body, at + 8, 8);
    if (a > length || e > length) return false;
    after.push_back({static_cast<std::int64_t>(a), static_cast<std::int64_t>(e)});
  }
  for (auto it = cuts.rbegin(); it != cuts.rend(); ++it) d.contents.replace(it->start, it->end - it->start, it->text);
  d.selections = std::move(after);
  return true;
}

std::string show(const Document &d) { return Persist::to_sexp(d).to_string(); }

}  // namespace

// The input: a length byte and that many bytes of contents; a byte saying whether the header
// names the file (0) or another (1: another size, 2: another hash); then records, each a u16
// body length, a byte (1: its check is wrong) and the body. A record the input ends inside is
// written as far as the input goes: a torn tail.
Finding check_journal(std::string_view bytes) {
  if (bytes.size() < 2) return std::nullopt;
  const std::size_t n = static_cast<unsigned char>(bytes[0]);
  if (bytes.size() < 2 + n) return std::nullopt;
  const Document start{std::string(bytes.substr(1, n)), {{0, 0}}};
  const int header_kind = static_cast<unsigned char>(bytes[1 + n]) % 3;
  bytes.remove_prefix(2 + n);

  const File_identity file{4096 + n, 0x1234567 + n};
  File_identity named = file;
  if (header_kind == 1) named.size += 1;
  if (header_kind == 2) named.hash ^= 1;
  std::string journal = Persist::journal_header(named);

  // Read the plain way alongside.
  Document expected = start;
  std::size_t records = 0;
  std::uint64_t valid_end = header_kind == 0 ? journal.size() : 0;
  bool going = header_kind == 0;
  while (!bytes.empty()) {
    if (bytes.size() < 3) {
      journal += bytes;  // a torn record head
      break;
    }
    const std::size_t length = le(bytes, 0, 2);
    const bool wrong = (static_cast<unsigned char>(bytes[2]) & 1) != 0;
    bytes.remove_prefix(3);
    const std::string_view body = bytes.substr(0, length);
    const std::uint64_t check = XXH3_64bits_withSeed(body.data(), body.size(), file.hash + journal.size()) ^ (wrong ? 1 : 0);
    const std::string record = put(length, 4) + put(check, 8) + std::string(body);
    bytes.remove_prefix(body.size());
    if (body.size() < length) {
      journal += record;  // torn: its length says more than there is
      break;
    }
    journal += record;
    if (going && !wrong && apply_plainly(expected, body)) {
      ++records;
      valid_end = journal.size();
    } else {
      going = false;
    }
  }

  Document replayed = start;
  Persist::Replayed r;
  try {
    replayed.contents.reserve(replayed.contents.size() + journal.size());
    r = Persist::replay(replayed, file, journal);
  } catch (const std::exception &e) {
    return std::string("replay raised: ") + e.what();
  }
  if (r.names_file != (header_kind == 0)) return std::string("the header was taken for another file's or the reverse");
  if (r.records != records || r.valid_end != valid_end)
    return "replayed " + std::to_string(r.records) + " records up to " + std::to_string(r.valid_end) + ", the plain way " +
           std::to_string(records) + " up to " + std::to_string(valid_end);
  if (replayed != expected) return "replayed " + show(replayed) + ", the plain way " + show(expected);

  // What follows the valid part changes nothing.
  Document again = start;
  Persist::replay(again, file, std::string_view(journal).substr(0, std::max<std::uint64_t>(r.valid_end, 0)));
  if (header_kind == 0 && again != replayed) return "the journal cut after its valid part reads otherwise";
  return std::nullopt;
}

}  // namespace penlark::fuzz

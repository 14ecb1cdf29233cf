// What each fuzz target demands of one input. A check returns nothing when the code under test
// handled the input as it must, and a description of the fault otherwise. The same functions
// run under libFuzzer (fuzz/fuzz_*.cpp) and in the gcc regression test that replays saved
// inputs (tests/fuzz_regressions), so a finding stays caught once it is fixed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace penlark::fuzz {

using Finding = std::optional<std::string>;

// Persist::of_string on arbitrary bytes: a document or a penlark::Error, nothing else. A
// decoded document encodes and decodes back to itself, and bytes after the frame change
// nothing.
Finding check_persist_of_string(std::string_view bytes);

// The bytes as "v1.data" in a directory of their own, opened with Persist::create: the same
// outcome as of_string on those bytes, and the file and its directory exactly as they were.
Finding check_store_open(std::string_view bytes);

// Persist::replay on record bodies the bytes give, framed with valid or wrong checks and cut
// anywhere, under a header of the file or of another: the same records applied, the same place
// where the valid part ends, and the same document as a plain reading of the format.
Finding check_journal(std::string_view bytes);

// os's parse_command on an arbitrary selector name: a list of commands; a name the table
// does not know prints one diagnostic line from which the name reads back exactly.
Finding check_parse_command(std::string_view bytes);

// The editor on the headless shell, driven by actions the bytes choose: after every action the
// window's document, "v1.data" and the gesture in progress agree with the reference model, and
// no error escapes a callback.
Finding check_editor(std::string_view bytes);

}  // namespace penlark::fuzz

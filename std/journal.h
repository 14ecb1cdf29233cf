// Whether standard output is the system journal. A service manager that connects a program's
// output to the journal says so in JOURNAL_STREAM ("<device>:<inode>" of that stream, in
// decimal); the stream is the journal only while standard output is still that very stream.
#pragma once

#include <cstdint>
#include <string_view>

namespace penlark {

// Whether `journal_stream` (the variable's value) names the stream with this device and inode.
// A malformed value names nothing.
bool names_stream(std::string_view journal_stream, std::uint64_t device, std::uint64_t inode);

// Standard output, checked now against JOURNAL_STREAM.
bool standard_output_is_journal();

}  // namespace penlark

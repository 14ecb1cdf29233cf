// The libFuzzer entry point of one target: runs its check and aborts on a finding, so that
// libFuzzer saves the input and reports it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz/checks.h"

#define PENLARK_FUZZ_TARGET(check)                                                    \
  extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) { \
    std::string_view bytes(reinterpret_cast<const char *>(data), size);               \
    if (penlark::fuzz::Finding finding = check(bytes)) {                              \
      std::fprintf(stderr, "finding of %s: %s\n", #check, finding->c_str());          \
      std::abort();                                                                   \
    }                                                                                 \
    return 0;                                                                         \
  }

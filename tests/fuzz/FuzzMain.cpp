// libFuzzer's entry of a fuzz target: the harness named TK_FUZZ_TARGET among
// those of the files linked in.
#include <cstdlib>

#include "fuzz/TkFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const tkfuzz::Harness harness = [] {
    for (const auto& [name, h] : tkfuzz::Harnesses())
      if (name == TK_FUZZ_TARGET) return h;
    std::abort();
  }();
  tkfuzz::ClearScratch();
  harness(data, size);
  return 0;
}

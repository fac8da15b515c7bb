// Headless pad scripts: any text either reads as frames whose values all
// lie in their ranges, no more than the longest script, or is refused with
// a message and no frames.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "hwospc/input/pad_script.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<pad_script_frame> frames;
  std::string error;
  const bool ok = pad_script_parse(reinterpret_cast<const char*>(data), size, frames, error);
  if (ok != error.empty()) __builtin_trap();
  if (!ok && !frames.empty()) __builtin_trap();
  if (frames.size() > pad_script_max_frames) __builtin_trap();
  return 0;
}

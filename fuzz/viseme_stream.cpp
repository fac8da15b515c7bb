// Lip-movement streams (type 73) through their handler's steps: the input
// is the resource's bytes loaded in place as a pack entry; a loaded
// stream's length and every sample are read, then it is released. A refused
// image keeps no object.
#include <cstdint>

#include "fuzz_support.h"
#include "interfaces/morph/viseme_stream.h"
#include "resources/handlers/mashable_resource_handler.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_buffer buf(data, size);
  resource_entry entry = fuzz_mashed_entry(buf, 0x5649u);
  if (const VisemeStream* s = unmash_resource<VisemeStream>(&entry)) {
    volatile float seconds = s->length();
    (void)seconds;
    volatile uint32_t sum = 0;
    for (uint32_t i = 0; i < s->samples.size(); ++i) sum = sum + s->samples[i];
  }
  release_resource<VisemeStream>(&entry);
  return 0;
}

// The sin container (type 2) and the terrain type names (type 4) through
// their handlers' steps: the input's first byte picks the type, the rest is
// the resource's bytes, loaded in place as a pack entry and released again.
// A refused image keeps no object; a loaded one gives back every string it
// counted.
#include <cstdint>

#include "fuzz_support.h"
#include "resources/handlers/mashable_resource_handler.h"
#include "world/peds/small_images.h"

namespace {

template <class T>
void load_and_release(uint8_t* bytes, uint32_t size) {
  resource_entry entry{};
  entry.name = 0x51A11u;
  entry.size = size;
  entry.data = bytes;
  entry.object = size >= 16 ? bytes + 16 : nullptr;
  unmash_resource<T>(&entry);
  release_resource<T>(&entry);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz_buffer buf(data + 1, size - 1);
  if ((data[0] & 1) == 0)
    load_and_release<sin_container>(buf.data(), buf.size());
  else
    load_and_release<terrain_types_set>(buf.data(), buf.size());
  return 0;
}

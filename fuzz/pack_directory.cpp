// Pack directories: the input is a pack's part 0 in a 4096-aligned slot
// buffer. The directory is fixed up, then the slot loads and unloads
// through every type's built-in handler, as the streamer drives it; every
// object a lookup hands out lies inside the part.
#include <cstdint>
#include <cstring>

#include "fuzz_pack_slot.h"
#include "fuzz_support.h"
#include "resources/handlers/resource_handler.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  resource_handler_table_reset();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_buffer part(data, size, 4096);
  const uint8_t* begin = part.data();
  const uint8_t* end = begin + part.size();
  auto inside = [&](const void* p) {
    auto* b = static_cast<const uint8_t*>(p);
    return b >= begin && b < end;
  };
  worldly_pack_slot slot;
  if (!fuzz_pack_slot_load(slot, part.data(), part.size(), "fuzz")) return 0;
  const pack_directory* d = slot.directory;
  for (uint32_t i = 0; i < d->entries.count; ++i) {
    const resource_entry* e = d->entries[i];
    void* found = d->get_resource(resource_key(e->name, e->type), nullptr, nullptr);
    if (found != nullptr && !inside(found)) __builtin_trap();
  }
  fuzz_pack_slot_unload(slot);
  return 0;
}

// Pack directories: the input is a pack's part 0 in a 4096-aligned slot
// buffer. The directory is fixed up, then the slot loads and unloads
// through every type's built-in handler, as the streamer drives it; every
// object a lookup hands out lies inside the part.
#include <cstdint>
#include <cstring>

#include "core/strings/string_hash.h"
#include "fuzz_support.h"
#include "resources/handlers/resource_handler.h"
#include "resources/packs/pack_format.h"
#include "resources/packs/partitions/resource_pack_slot.h"

namespace {

// More steps than any pack of this size can ask for: one that does not end
// by then hangs.
constexpr int step_limit = 100000;

}  // namespace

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
  slot.part_buffer[0] = part.data();
  slot.part_capacity[0] = part.size();
  slot.name = "fuzz";
  slot.key = resource_key(compute_string_hash("fuzz"), packfile_type);
  slot.directory = pack_directory_fix_up(part.data(), part.size(), &slot, "fuzz");
  if (slot.directory == nullptr) return 0;
  slot.state = pack_slot_read;
  int steps = 0;
  while (slot.load_step(nullptr))
    if (++steps > step_limit) __builtin_trap();
  slot.state = pack_slot_loaded;
  const pack_directory* d = slot.directory;
  for (uint32_t i = 0; i < d->entries.count; ++i) {
    const resource_entry* e = d->entries[i];
    void* found = d->get_resource(resource_key(e->name, e->type), nullptr, nullptr);
    if (found != nullptr && !inside(found)) __builtin_trap();
  }
  slot.state = pack_slot_unloading;
  steps = 0;
  while (slot.unload_step(nullptr))
    if (++steps > step_limit) __builtin_trap();
  slot.state = pack_slot_empty;
  slot.part_buffer[0] = nullptr;
  return 0;
}

// Skeleton maps (type 26): the input is the resource's bytes, a package of
// its own, in a 4096-aligned entry as a pack places it (its object where
// the pack's directory puts it). Its handler opens it
// (checked, fixed up, its references resolved, every entry loaded through
// the animation library's handlers) and, on the unload pass, closes it; a
// package the opening refuses is neither loaded nor closed.
#include <cstdint>

#include "anim/nal.h"
#include "core/strings/string_hash.h"
#include "entity/events/event_registry.h"
#include "entity/handles/entity_handle.h"
#include "fuzz_support.h"
#include "resources/handlers/resource_handlers.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "resources/resource_type_table.h"

namespace {

constexpr uint32_t skeleton_map_type = 26;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  entity_handle_table_init();
  event_registry_setup();
  nal_init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_buffer bytes(data, size, 4096);
  worldly_pack_slot slot;
  slot.name = "fuzz";
  singular_apk_resource_handler handler(&slot, skeleton_map_type);
  resource_entry entry{};
  entry.name = compute_string_hash("fuzz_map");
  entry.type = skeleton_map_type;
  entry.size = bytes.size();
  entry.data = bytes.data();
  entry.object = resource_data_object(skeleton_map_type, bytes.data(), bytes.size());
  handler.process_entry(0, &entry, nullptr);
  handler.process_entry(1, &entry, nullptr);
  return 0;
}

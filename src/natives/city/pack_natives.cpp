/*
 * Answers script questions about packs and their memory. The classes at the top only move
 * arguments and answers between the script stack and three ordinary functions below, which C++
 * code can call as well. Those functions look things up in the resource partitions or the table of
 * contents at each call and change nothing, so an answer describes just that moment.
 */
#include "natives/city/pack_natives.h"

#include "core/math/scalar/saturating_trunc.h"
#include "core/strings/string_hash.h"
#include "resources/packs/pack_format.h"
#include "resources/packs/partitions/resource_partition.h"
#include "resources/packs/resource_system.h"
#include "script/library/script_native_frame.h"
#include "script/vm/script_library.h"

namespace {

constexpr uint32_t n = script_slot_bytes;

// The partition whose slots hold the packs that scripts ask after by name.
constexpr uint32_t script_pack_partition = 3;

// The number in the second slot is not read, but it is still popped, as the script pushed both
// arguments.
class slf__is_pack_ready__str__num__t final : public script_library_function {
 public:
  explicit slf__is_pack_ready__str__num__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, 2 * n);
    if (at == nullptr) return true;
    script_native_push_bool(stack, pack_is_loaded(script_native_str(stack, at, 0)));
    return true;
  }
};

class slf__get_pack_size__str__t final : public script_library_function {
 public:
  explicit slf__get_pack_size__str__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, n);
    if (at == nullptr) return true;
    // A float holds whole numbers exactly up to 16777216, so a larger size may reach the script
    // rounded.
    script_stack_push_num(stack, static_cast<float>(pack_recorded_size(script_native_str(stack, at, 0))));
    return true;
  }
};

class slf__get_available_stack_size__num__t final : public script_library_function {
 public:
  explicit slf__get_available_stack_size__num__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, n);
    if (at == nullptr) return true;
    const float kind = script_native_num(at, 0);
    // The fraction is dropped before the kind is matched, so 2.9 counts as kind 2.
    script_stack_push_num(stack, static_cast<float>(pack_memory_available(saturating_trunc(kind))));
    return true;
  }
};

const script_core_native all[] = {
    script_native_entry<slf__is_pack_ready__str__num__t>({0, 823, "slf__is_pack_ready__str__num__t"}),
    script_native_entry<slf__get_pack_size__str__t>({0, 141, "slf__get_pack_size__str__t"}),
    script_native_entry<slf__get_available_stack_size__num__t>({0, 376, "slf__get_available_stack_size__num__t"}),
};

}  // namespace

bool pack_is_loaded(const char* name) {
  resource_partition* partition = resource_partition_get(script_pack_partition);
  // A missing partition and a null name both read as not loaded; the name is checked before it is
  // hashed.
  if (partition == nullptr || name == nullptr) return false;
  return partition->find_loaded_slot(compute_string_hash(name)) != nullptr;
}

uint32_t pack_recorded_size(const char* name) {
  // The table of contents is a global pointer that can be null, in which case the size reads as 0,
  // the same as for an unlisted pack.
  if (g_ruvade_toc == nullptr || name == nullptr) return 0;
  const pack_toc_entry* entry = ruvade_toc_find(g_ruvade_toc, compute_string_hash(name));
  return entry != nullptr ? entry->part_size[0] : 0;
}

uint32_t pack_memory_available(int32_t kind) {
  // The kind a script passes is not a partition index, so it is translated first: kind 2, for
  // example, looks at partition 4. An unlisted kind returns before any partition is touched.
  uint32_t index = 0;
  switch (kind) {
    case 1:
    case 3: index = 3; break;
    case 2: index = 4; break;
    case 4: index = 5; break;
    default: return 0;
  }
  const resource_partition* partition = resource_partition_get(index);
  if (partition == nullptr) return 0;
  const pack_pool& pool = partition->pools[0];
  // A heap pool can be fragmented, so its largest single block is what counts and not the sum of
  // its free space.
  if (pool.heap) return pool.arena.largest_free();
  // The sizes are compared before subtracting, as an unsigned difference would wrap to a huge
  // number if used exceeded size. A size of 100 with 30 used gives 70; with 100 or more used it
  // gives 0.
  return pool.size > pool.used ? pool.size - pool.used : 0;
}

std::span<const script_core_native> pack_natives() { return all; }

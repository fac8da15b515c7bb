/*
 * Fixes up a core AI resource in place in its loaded pack memory and answers lookups on it. unmash
 * walks the serialised bytes once, in the order they were written, and leaves the members pointing
 * into that memory. post_load then resets the name and parameters and records the resource context
 * current at that moment, and release lets go of the parameters and both id lists. The queries
 * only read the id lists, and treat the first entry of each as its default.
 */
#include "ai/resources/core_ai_resource.h"

#include <cstring>

#include "ai/resources/ai_resource_checks.h"
#include "resources/handlers/mashable_resource_handler.h"
#include "resources/mash/mash_info.h"
#include "resources/packs/resource_context.h"

namespace {

// Count, the 4-aligned slot array, then each 8-byte id 4-aligned.
void unmash_ids(mash_ptr_vector<ai_resource_id>& v, mash_info& info, uint32_t section) {
  v.count = info.read_prefix();
  v.data = nullptr;
  v.owns_elements = 1;
  if (v.count != 0) {
    v.data = reinterpret_cast<ai_resource_id**>(info.take_array(section, 4, v.count, 4));
    // A failed array placement leaves an empty list, so no later loop indexes a null array.
    if (v.data == nullptr) {
      v.count = 0;
    } else {
      for (uint32_t i = 0; i < v.count; ++i) {
        auto* id = reinterpret_cast<ai_resource_id*>(info.take(section, 4, sizeof(ai_resource_id)));
        // Running out of data keeps the ids placed so far: if the third take fails, count becomes
        // 2 and the unset slots lie beyond it.
        if (id == nullptr) {
          v.count = i;
          break;
        }
        v.data[i] = id;
      }
    }
  }
  v.capacity = v.count;
  // Distance in bytes from the vector's own header to the section's read position once its slots
  // and ids have been taken.
  v.in_place_extent =
      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.here(section)) - reinterpret_cast<uintptr_t>(&v));
}

// An empty list, or a null first slot, gives a default-constructed key rather than a failure.
resource_key first_of(const mash_ptr_vector<ai_resource_id>& v) {
  if (v.count == 0 || v.data == nullptr || v.data[0] == nullptr) return resource_key();
  return v.data[0]->key();
}

}  // namespace

// The order of reads is the data format: each step starts where the one before stopped, so moving
// one misplaces everything after it.
void core_ai_resource::unmash(mash_info& info, void* owner, uint32_t section) {
  params.unmash(info, owner, section);
  unmash_ids(base_machines, info, section);
  unmash_ids(locomotion, info, section);
  module_block_size = info.read_prefix();
  module_block_second_size = info.read_prefix();
  // The blocks are only placed: each ai_core copies the first and fixes its
  // copy up, reading the second where it lies.
  module_block = module_block_size != 0 ? info.take(section, 16, module_block_size) : nullptr;
  // This block is taken from section 1, whatever section the caller passed.
  module_block_second = module_block_second_size != 0 ? info.take(1, 16, module_block_second_size) : nullptr;
  info.take(section, 4, 4);
  info.take(1, 4, 4);
}

bool core_ai_resource::check_loaded(char* why, uint32_t why_size) const {
  return ai_object_aligned(this, 8, why, why_size) &&
         ai_params_ascend(params, "core AI resource parameters", why, why_size);
}

void core_ai_resource::post_load() {
  name = 0;
  params.reset();
  pack_context = resource_context_current();
}

void core_ai_resource::release() {
  params.release();
  base_machines.owns_elements = 1;
  locomotion.owns_elements = 1;
  base_machines.clear();
  locomotion.clear();
}

// Name and type must both match, so an empty list allows nothing.
bool core_ai_resource::allows_base_machine(resource_key machine_id) const {
  for (uint32_t i = 0; i < base_machines.count; ++i) {
    const ai_resource_id* id = base_machines.data[i];
    if (id != nullptr && id->name == machine_id.name && id->type == machine_id.type) return true;
  }
  return false;
}

resource_key core_ai_resource::default_base_machine() const { return first_of(base_machines); }
resource_key core_ai_resource::default_locomotion() const { return first_of(locomotion); }

core_ai_resource* find_core_ai_resource(uint32_t name_hash, resource_pack_slot* slot) {
  const resource_key key(name_hash, core_ai_resource_type);
  if (slot == nullptr) return static_cast<core_ai_resource*>(resource_find(key, nullptr, nullptr));
  // The scope object makes the slot's context current for the search and ends when the function
  // returns.
  resource_context_scope scope(slot);
  return static_cast<core_ai_resource*>(resource_find(key, nullptr, nullptr));
}

void install_core_ai_resource_handler() {
  resource_handler_table_set(core_ai_resource_type,
                             &make_resource_handler<mashable_resource_handler<core_ai_resource>>);
}

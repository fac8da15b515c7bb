/*
 * Takes a core AI resource from serialised bytes to a usable object and back, in its pack's
 * memory. unmash places the members in stored order, post_load resets the parameters and records
 * the pack, and release lets the parameters and both id lists go. The lookups read the lists that
 * unmash filled, so they belong between those steps.
 */
#include "ai/data/core_ai_resource.h"

#include <cstring>

#include "ai/data/ai_resource_checks.h"
#include "resources/handlers/mashable_resource_handler.h"
#include "resources/mash/mash_info.h"
#include "resources/packs/resource_context.h"

namespace {

// Count, the 4-aligned slot array, then each 8-byte id 4-aligned.
void unmash_ids(mash_ptr_vector<ai_resource_id>& v, mash_info& info, uint32_t section) {
  ai_unmash_records(v, info, section, [section](mash_info& in) {
    return reinterpret_cast<ai_resource_id*>(in.take(section, 4, sizeof(ai_resource_id)));
  });
}

resource_key first_of(const mash_ptr_vector<ai_resource_id>& v) {
  // An empty list, a missing slot array and a null first slot give the same empty key.
  if (v.count == 0 || v.data == nullptr || v.data[0] == nullptr) return resource_key();
  return v.data[0]->key();
}

}  // namespace

void core_ai_resource::unmash(mash_info& info, void* owner, uint32_t section) {
  // Each step consumes stream bytes, so this order is the serialised layout and can't be
  // rearranged.
  params.unmash(info, owner, section);
  unmash_ids(base_machines, info, section);
  unmash_ids(locomotion, info, section);
  module_block_size = info.read_prefix();
  module_block_second_size = info.read_prefix();
  // The blocks are only placed: each ai_core copies the first and fixes its
  // copy up, reading the second where it lies.
  module_block = module_block_size != 0 ? info.take(section, 16, module_block_size) : nullptr;
  // The companion comes from stream 1, whichever section holds the resource; size 0 takes nothing.
  module_block_second = module_block_second_size != 0 ? info.take(1, 16, module_block_second_size) : nullptr;
  // Both results are dropped: the calls only move the streams on, even when there are no blocks.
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
  // Records whatever pack is current at this moment, so the owning pack must still be the current
  // context.
  pack_context = resource_context_current();
}

void core_ai_resource::release() {
  params.release();
  // Ownership is set before clear runs, so that clear treats the ids as the lists' own.
  base_machines.owns_elements = 1;
  locomotion.owns_elements = 1;
  base_machines.clear();
  locomotion.clear();
}

bool core_ai_resource::allows_base_machine(resource_key machine_id) const {
  for (uint32_t i = 0; i < base_machines.count; ++i) {
    const ai_resource_id* id = base_machines.data[i];
    // Both words must match: with only {0x10, 85} listed, {0x10, 86} is refused, and an empty list
    // refuses every id.
    if (id != nullptr && id->name == machine_id.name && id->type == machine_id.type) return true;
  }
  return false;
}

resource_key core_ai_resource::default_base_machine() const { return first_of(base_machines); }
resource_key core_ai_resource::default_locomotion() const { return first_of(locomotion); }

core_ai_resource* find_core_ai_resource(uint32_t name_hash, resource_pack_slot* slot) {
  return static_cast<core_ai_resource*>(ai_resource_find(resource_key(name_hash, core_ai_resource_type), slot));
}

void install_core_ai_resource_handler() {
  resource_handler_table_set(core_ai_resource_type,
                             &make_resource_handler<mashable_resource_handler<core_ai_resource>>);
}

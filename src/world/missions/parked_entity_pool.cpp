#include "world/missions/parked_entity_pool.h"

#include "core/debug/debug.h"
#include "core/strings/string_hash.h"
#include "entity/scene_entity_container.h"
#include "entity/handles/entity_handle.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity.h"
#include "entity/model/services/entity_world_services.h"
#include "entity/model/services/game_state.h"

namespace {

// Far outside every district: nothing streams, collides or draws there.
constexpr vector3d parking_spot(-999.0f, -999.0f, -999.0f);
// The creation flags every pooled entity is made with.
constexpr uint32_t pool_creation_flags = 1;

entity_base* entity_of(uint32_t handle) {
  if (handle == 0) return nullptr;
  keld_base* k = entity_from_handle(handle);
  return k != nullptr && k->is_entity_base() ? static_cast<entity_base*>(k) : nullptr;
}

// Out of sight and, for an actor, out of the AI's and the animation's frame.
void park(entity_base* e) {
  e->set_abs_position(parking_spot);
  e->set_visible(false, false);
  if (e->is_actor()) static_cast<entity*>(e)->suspend(0);
}

world_entity_list* world_entities() { return g_game_state.world_entities; }

}  // namespace

parked_entity_pool::~parked_entity_pool() { clear(); }

void parked_entity_pool::init(const char* name, int32_t initial, int32_t grow_by, entity_hook acquire_hook,
                              entity_hook release_hook, entity_hook create_hook, create_function create_fn) {
  clear();
  template_name = name != nullptr ? name : "";
  initial_count = initial;
  grow_count = grow_by;
  on_acquire = acquire_hook;
  on_release = release_hook;
  on_create = create_hook;
  create = create_fn;
  grow(initial_count);
}

void parked_entity_pool::grow(int32_t n) {
  if (n <= 0) return;
  const uint32_t name_hash = compute_string_hash(template_name.c_str());
  const int32_t block_index = static_cast<int32_t>(blocks.size());
  std::vector<slot_record> block;
  // Reserved whole first: the free list points into the block's records,
  // which must not move once linked.
  block.reserve(static_cast<size_t>(n));
  int32_t failed = 0;
  for (int32_t i = 0; i < n; ++i) {
    entity_base* e = nullptr;
    if (create != nullptr) {
      e = create(name_hash, pool_creation_flags);
    } else if (world_entity_list* list = world_entities()) {
      e = world_create_entity_by_name(list, name_hash, pool_creation_flags);
    }
    // A template that cannot be made gives no slot: a slot without an
    // entity would hand out handle 0 as if it were a parked entity.
    if (e == nullptr) {
      ++failed;
      continue;
    }
    park(e);
    if (on_create != nullptr) on_create(e->handle);
    slot_record& slot = block.emplace_back();
    slot.handle = e->handle;
    slot.block_index = block_index;
    // Counted over the entities made, so an index names its record even
    // when some creations were skipped.
    slot.slot_index = static_cast<int32_t>(block.size() - 1);
    slot.in_use = 0;
  }
  if (failed != 0 && !creation_failure_reported) {
    creation_failure_reported = true;
    debug_printf("parked_entity_pool: %d of %d entities of template \"%s\" could not be made\n", failed, n,
                 template_name.c_str());
  }
  if (block.empty()) return;
  blocks.push_back(std::move(block));
  // Linked from the last so the block hands out its entities in the order
  // they were made: the first acquire after a growth gets the block's first.
  std::vector<slot_record>& added = blocks.back();
  for (auto slot = added.rbegin(); slot != added.rend(); ++slot) {
    slot->next_free = free_head;
    free_head = &*slot;
    ++free_count;
    ++total;
  }
}

uint32_t parked_entity_pool::acquire(int32_t* out_block, int32_t* out_index) {
  if (free_head == nullptr && grow_count > 0) grow(grow_count);
  if (free_head == nullptr) return 0;
  slot_record* slot = free_head;
  free_head = slot->next_free;
  slot->next_free = nullptr;
  --free_count;
  slot->in_use = 1;
  if (out_block != nullptr) *out_block = slot->block_index;
  if (out_index != nullptr) *out_index = slot->slot_index;
  if (entity_base* e = entity_of(slot->handle); e != nullptr && e->is_actor()) static_cast<entity*>(e)->unsuspend(0);
  if (on_acquire != nullptr) on_acquire(slot->handle);
  return slot->handle;
}

void parked_entity_pool::release(int32_t block, int32_t index) {
  if (block < 0 || static_cast<size_t>(block) >= blocks.size()) return;
  std::vector<slot_record>& records = blocks[static_cast<size_t>(block)];
  if (index < 0 || static_cast<size_t>(index) >= records.size()) return;
  slot_record* slot = &records[static_cast<size_t>(index)];
  if (slot->in_use == 0) return;
  if (entity_base* e = entity_of(slot->handle)) park(e);
  if (on_release != nullptr) on_release(slot->handle);
  slot->in_use = 0;
  slot->next_free = free_head;
  free_head = slot;
  ++free_count;
}

void parked_entity_pool::clear() {
  const bool world_exists = entity_world().world_exists != nullptr && entity_world().world_exists();
  if (world_exists) {
    world_entity_list* list = world_entities();
    for (std::vector<slot_record>& block : blocks)
      for (slot_record& slot : block) {
        entity_base* e = entity_of(slot.handle);
        if (e == nullptr) continue;
        if (list != nullptr) {
          world_destroy_entity(list, e);
        } else if (e->flags2 & entity_base::flags2_constructed) {
          // Made while no entity list was there to file it in: the pool is
          // its only owner.
          delete e;
        } else {
          e->release_members();
        }
      }
  }
  blocks.clear();
  free_head = nullptr;
  creation_failure_reported = false;
  total = free_count = initial_count = grow_count = 0;
  template_name = "";
  on_acquire = on_release = on_create = nullptr;
  create = nullptr;
}

/*
 * Makes the entity of a spawn location and stands it in the world. The pack is chosen first, then
 * the entity is made with that pack's resource context pushed, moved, turned and reported to the
 * definition. An AI actor is finally set to follow the hero. A failed creation skips those later
 * steps but still pops the context.
 */
#include "world/peds/spawn_tables/placement/spawn_location.h"

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/actor_core/info_node.h"
#include "ai/modules/ai_basic_inode.h"
#include "core/locks/recursive_lock.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/scene_entity_container.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity.h"
#include "entity/model/services/game_state.h"
#include "resources/packs/resource_context.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "resources/packs/partitions/resource_partition.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"
#include "world/peds/spawn_tables/spawn_records.h"

namespace {

constexpr uint32_t extra_pack_partition = 6;
constexpr uint32_t basic_module_kind = 36;
constexpr int32_t buddy_target_slot = 11;

// The locations' AI actors keep to the hero.
void follow_the_hero(entity_base* e) {
  if (!e->is_actor()) return;
  actor* a = static_cast<actor*>(e);
  ai_core* core = a->get_ai_core();
  if (core == nullptr) return;
  info_node* basic = core->get_inode(basic_module_kind);
  // The node is fetched by kind, so its class is checked before the cast below relies on it.
  if (basic == nullptr || !basic->is_a(ai_basic_inode::mash_class_hash)) return;
  entity* hero = game_hero_entity();
  static_cast<ai_basic_inode*>(basic)->set_target_entity(buddy_target_slot, hero);
  ai_set_ai_flag(a, compute_string_hash("follow_buddy"), true);
  ai_set_ai_flag(a, compute_string_hash("attend_buddy"), true);
}

}  // namespace

void spawn_location_create_entity(spawn_location_record& record) {
  spawn_location_definition* definition = record.definition;
  if (definition == nullptr) return;
  resource_pack_slot* pack = record.extra_pack != 0 ? resource_partition_first_slot(extra_pack_partition)
                                                    : definition->pack();
  // Both locks are held until the function returns, the system lock taken first, so they cover the
  // push, the creation and the pop.
  recursive_lock_guard system(&resource_system_lock);
  recursive_lock_guard context(&resource_context_lock);
  resource_context_push(pack);

  const uint32_t id = spawn_location_entity_id(record.entity_name.c_str());
  const char* class_name = definition->class_name();
  entity_base* e = world_create_entity_with_id(g_game_state.world_entities,
                                               compute_string_hash(class_name != nullptr ? class_name : ""), &id, 1);
  // Stored before on_spawned runs, so the definition can already read the handle from the record
  // it is given.
  record.entity = e != nullptr ? e->handle : 0;
  if (e != nullptr) {
    e->flags2 |= entity_base::flags2_invulnerable;
    matrix4x4 po;
    if (e->world_po != nullptr)
      po = *e->world_po;
    else
      po.set_identity();
    // Row 3 of the matrix holds the translation. It is set before the look-at, because the facing
    // depends on where the entity stands.
    po.m[3][0] = record.position.x;
    po.m[3][1] = record.position.y;
    po.m[3][2] = record.position.z;
    vector3d target(0, 0, 0);
    definition->facing_target(target);
    matrix4x4_look_at(po, target);
    matrix4x4_orthonormalize(po);
    e->set_rel_po(po);
    definition->on_spawned(record, true);
    // TODO(world): the entity is told whether it came from an extra pack, but
    // through which operation or field is not known, so it is not told.
    // TODO(script): attaching the location's script to the entity by name.
    follow_the_hero(e);
  }
  // Reached on both paths; a return added after the push would leave the pack's context on the
  // stack.
  resource_context_pop();
}


#include "app/combat_links/damage_frame_link.h"
#include "app/combat_links/ai_weapons_link.h"
#include "world/peds/upgrades/upgrade_manager.h"

#include <cstdint>

#include "ai/framework/actor_core/ai_core.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/kinds/vehicle.h"
#include "entity/model/entity.h"
#include "interfaces/base/interfaces_game.h"
#include "interfaces/damage/damage_frame.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/sound/sound_interface.h"
#include "interfaces/vehicle/vehicle_damage.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/local_collision_query.h"
#include "physics/collision_geometry.h"
#include "physics/game/candidates/convex_tests.h"
#include "physics/game/phys_records.h"
#include "physics/game/physics_lock.h"
#include "physics/game/physics_world.h"
#include "script/calls/script_calls.h"
#include "script/calls/script_thread_spawn.h"
#include "ui/hud/meters/enemy_health.h"
#include "world/weapons/frame/damage_job.h"

namespace {

// ---- AI ----

void ai_clear_flag(entity_base* owner, uint32_t flag) { ai_set_basic_flag(owner, flag, false); }

// ---- physics ----

// The owner's prop physics stopped through its physical interface, which
// then forgets the record it holds; without one the record the physics
// world keeps for the owner is destroyed.
void drop_physics_record(entity_base* e, bool keep_state) {
  if (e == nullptr) return;
  physics_lock_scope lock;
  if (physical_interface* pi = find_physical_interface(e)) {
    pi->stop_prop_physics(keep_state);
    return;
  }
  if (phys_entity_record* record = phys_entity_map_find(e)) phys_entity_record_destroy(record);
}

// A dead body comes to rest where it lies.
void stop_body_physics(entity_base* owner) { drop_physics_record(owner, false); }

void remove_physics_record(entity_base* owner) { drop_physics_record(owner, true); }

// What rested on a body that goes away falls: every actor near the owner
// without a body of its own whose geometry touches the owner's sphere is
// handed to the physics from rest. A capsule owner is a character, on which
// nothing rests.
void wake_resting_on(entity_base* owner, float radius, float sphere_radius) {
  if (owner == nullptr) return;
  const collision_geometry* geometry = owner->get_colgeom();
  if (geometry == nullptr || geometry->get_geometry_kind() == colgeom_kind_capsule) return;
  vector3d centre;
  owner->get_abs_position(centre);

  primitive_list_t pool;
  local_collision_query query;
  local_collision_primitive* head = local_collision_query_sphere(
      pool, centre, radius, local_collision::entfilter_accept_all(), local_collision::static_filter_reject_all(), query);
  {
    physics_lock_scope lock;
    for (local_collision_primitive* p = head; p != nullptr; p = p->next) {
      if (p->kind != local_collision_primitive::kind_entity) continue;
      entity_base* e = static_cast<entity_base*>(p->object);
      if (e == nullptr || e == owner || !e->is_actor()) continue;
      if ((e->flags2 & entity_flags2_has_body) != 0 || e->get_colgeom() == nullptr) continue;
      vector3d point;
      vector3d normal;
      if (!colgeom_sphere_test(centre, sphere_radius, e, point, normal)) continue;
      phys_start_prop(e, 0);
    }
  }
  local_collision_release(pool, &head);
}

// The push of a new explosion entity gives it its physics record.
// TODO(physics): the source's body is not handed on; the physics start
// takes a reference point, not a body to inherit from.
bool apply_force(entity_base* e, int32_t mode, const vector3d& push, float scale, void* body) {
  (void)body;
  const vector4 velocity(push.x, push.y, push.z, 0.0f);
  return phys_entity_start(e, static_cast<uint32_t>(mode), &velocity, scale, nullptr) != nullptr;
}

// ---- sound ----

sound_interface* sound_of(entity_base* e) {
  return e != nullptr ? dynamic_cast<sound_interface*>(entity_get_interface(e, interface_type_sound)) : nullptr;
}

void post_sound_event(entity_base* owner, uint32_t event) {
  if (sound_interface* s = sound_of(owner)) s->post_event(event, false);
}

// The kit stops what the source plays; the posted stop reaches its members'
// own voices too.
void stop_all_sounds(entity_base* e) {
  if (sound_interface* s = sound_of(e)) {
    s->stop_all();
    s->stop_all_sounds();
  }
}

// ---- vehicles ----

void vehicle_damage_all_parts_of(entity_base* v) {
  if (v != nullptr && v->is_vehicle()) vehicle_damage_all_parts(static_cast<vehicle*>(v));
}

// ---- scripts ----

// A made entity whose own script class knows "set_pristine_entity_callback
// (entity)" is told at once which entity it stands in for.
void pristine_entity_callback(entity_base* made, entity_base* original) {
  if (made == nullptr || !made->is_actor()) return;
  const actor_extension* ext = static_cast<actor*>(made)->extension;
  script_instance* instance = ext != nullptr ? ext->entity_script : nullptr;
  if (instance == nullptr) return;
  static const uint32_t signature = compute_string_hash("set_pristine_entity_callback(entity)");
  vm_thread* thread = script_thread_spawn_by_signature(signature, instance, script_owner_word_of(made));
  if (thread == nullptr) return;
  script_thread_push_entity(thread, original);
  script_thread_run_now(thread);
}

}  // namespace

void damage_frame_answers(interfaces_game_services& frame) {
  // The upgrade manager keeps the hero's progression thresholds.
  frame.hero_progress = [](entity_base*) {
    return g_upgrade_manager != nullptr ? g_upgrade_manager->get_progression_fraction() : 0.0f;
  };
  frame.ai_clear_flag = ai_clear_flag;
  frame.stop_body_physics = stop_body_physics;
  frame.wake_resting_on = wake_resting_on;
  frame.remove_physics_record = remove_physics_record;
  frame.post_sound_event = post_sound_event;
  // The per-entity life bar is one of the HUD's icon health bars.
  frame.life_bar_update = hud_life_bar_update;
  frame.life_bar_free = hud_life_bar_free;
}

void damage_job_answers(world_game_services& job) {
  job.pristine_entity_callback = pristine_entity_callback;
  job.apply_force = apply_force;
  job.vehicle_damage_all_parts = vehicle_damage_all_parts_of;
  job.stop_all_sounds = stop_all_sounds;
  grenade_blast_ai_answers(job);
}

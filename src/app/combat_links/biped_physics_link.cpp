#include "app/combat_links/biped_physics_link.h"

#include "anim/jobs/animation_runtime_services.h"
#include "anim/mocomp/movement/biped_physics/biped_physics_services.h"
#include "app/game/game.h"
#include "interfaces/damage/hits/damage_impacts.h"
#include "interfaces/physical/physical_interface_props.h"
#include "physics/game/physics_lock.h"
#include "physics/game/ragdoll/ragdoll.h"
#include "entity/handles/entity_handle.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity_base.h"
#include "world/objects/triggers/sphere_trigger.h"
#include "world/objects/triggers/trigger.h"

namespace {

// The compensator's biped is the physics area's ragdoll record.
ragdoll* ragdoll_of(biped_physics* biped) {
  ragdoll* r = reinterpret_cast<ragdoll*>(biped);
  return r != nullptr && g_ragdolls.in_use(r) ? r : nullptr;
}

vector4 v4(const vector3d& v) { return vector4(v.x, v.y, v.z, 0.0f); }

// The double-sphere trigger a ragdoll that is a weapon carries with it: it
// follows the owner, and lives until the switch goes off.
uint32_t create_weapon_trigger(entity_base* owner, float inner_radius, float outer_radius) {
  if (owner == nullptr) return 0;
  uint32_t id = 0;
  make_unique_entity_id(&id, "double_sphere_trigger");
  auto* t = new double_sphere_trigger(string_hash(id), owner->handle, inner_radius, outer_radius);
  t->set_active(true);
  return t->handle;
}

void delete_weapon_trigger(uint32_t handle) {
  keld_base* k = handle != 0 ? entity_from_handle(handle) : nullptr;
  if (k != nullptr && k->is_trigger()) delete static_cast<trigger*>(k);
}

}  // namespace

void biped_physics_anim_answers(als_game_source_services& s) {
  s.lock_enter = &physics_lock_enter;
  s.lock_leave = &physics_lock_leave;
  s.apply_impulse = [](biped_physics* biped, uint32_t body, const vector3d& force) {
    if (ragdoll* r = ragdoll_of(biped)) ragdoll_apply_force(r->physics, static_cast<int32_t>(body), v4(force));
  };
  s.apply_impulse_at_point = [](biped_physics* biped, uint32_t body, const vector3d& point, const vector3d& force,
                                float torque_multiplier) {
    if (ragdoll* r = ragdoll_of(biped))
      ragdoll_apply_force_at_pos(r->physics, static_cast<int32_t>(body), v4(point), v4(force), torque_multiplier);
  };
  s.apply_spin_at_point = [](biped_physics* biped, uint32_t body, const vector3d& point, const vector3d& force,
                             float torque_multiplier) {
    ragdoll* r = ragdoll_of(biped);
    const int32_t i = static_cast<int32_t>(body);
    if (r == nullptr || i < 0 || i >= r->physics.bodies.count || r->physics.bodies[i] == nullptr) return;
    rigid_body* b = r->physics.bodies[i];
    const vector4 kept = b->force;
    ragdoll_apply_force_at_pos(r->physics, i, v4(point), v4(force), torque_multiplier);
    b->force = kept;  // only the spin remains
  };
  s.capture_pose = [](biped_physics* biped, float blend_weight, float) {
    // TODO(anim): the span over which the target is reached; the drive
    // takes the strength alone.
    if (ragdoll* r = ragdoll_of(biped)) ragdoll_set_pose_drive(r, blend_weight);
  };
  s.release_capture = [](biped_physics* biped) {
    ragdoll* r = ragdoll_of(biped);
    if (r == nullptr || r->pose_drive == 0) return;
    for (int32_t i = 0; i < r->physics.actuators.count; ++i) ragdoll_release_actuator(r->physics, i);
    r->pose_drive = 0;
  };
}

void ragdoll_trigger_answers(interfaces_game_services& r) {
  // A push off an animated platform carries its motion over the game's frame;
  // an actor entering the weapon trigger is knocked down.
  r.weapon_trigger_entered = knockdown_sphere_on_enter;
  r.frame_seconds = [] { return g_game != nullptr ? g_game->last_frame_dt : 0.0f; };
  r.create_weapon_trigger = create_weapon_trigger;
  r.delete_weapon_trigger = delete_weapon_trigger;
}

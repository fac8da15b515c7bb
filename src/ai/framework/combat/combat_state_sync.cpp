// The combat state's pull of a victim into a synchronised reaction, the
// prediction of where a leapt-at target will be at the leap's peak, and the
// jump out of a finished move.

#include "ai/civilian/car/ai_car_inode.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/combat/combat_state.h"
#include "ai/framework/combat/combat_state_internal.h"
#include "ai/framework/combat/combo_move_data.h"
#include "ai/locomotion/als_inode.h"
#include "anim/als/frame/als_frame_registry.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_names.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"

using namespace combat_detail;

namespace {

vector3d position_row(const entity_base* e) {
  if (e == nullptr || e->world_po == nullptr) return vector3d(0.0f, 0.0f, 0.0f);
  return vector3d(e->world_po->m[3][0], e->world_po->m[3][1], e->world_po->m[3][2]);
}

vector3d launch_vector(const combo_move_data* move) {
  vector3d l(0.0f, 1.0f, 0.0f);
  bool found = false;
  const vector3d fallback = l;
  move->params().get_vector3d(&l, string_hash("jump_launch_vector").value, &fallback, &found);
  return l.length() > 0.0f ? vector3d_unit(l) : vector3d(0.0f, 1.0f, 0.0f);
}

float launch_force(const combo_move_data* move) {
  return move->params().get_float(string_hash("jump_launch_force").value, 0.0f, nullptr);
}

}  // namespace

void combat_state::begin_target_sync(const combo_move_data* m) {
  if (m == nullptr || !m->flag(combo_move_flags::continues_target_sync)) return;
  uint32_t c = 0;
  m->params().get_hash(&c, string_hash("buddy_sync_category").value, 0, nullptr);
  if (c == 0 || dynamic_array_is_empty(contact_list)) return;
  const uint32_t handle = array_word(contact_list, 0);
  entity_base* e = resolve(handle);
  if (e == nullptr || !e->is_actor()) return;
  actor* victim = static_cast<actor*>(e);
  als_inode* victim_als = als_of_core(ai_core_of(victim));
  if (victim->get_als() == nullptr && victim_als == nullptr) return;
  if (sync_target != handle) end_target_sync(false);
  sync_target = handle;

  actor* self = get_actor();
  if (target_sync_active == 0) {
    if (ai_core* victim_core = ai_core_of(victim)) {
      resource_key key;
      get_sync_react_machine_key(&key, victim);
      // A victim that cannot be taken over is left untouched; the next call
      // tries again.
      if (!victim_core->push_base_machine_checked(get_ai_core(), key, true)) return;
    }
    victim->raise_event(event_id::AI_COMBAT_SYNC_BEGIN);
    // A victim sitting in a car is taken out of it before the sync holds it.
    ai_force_out_of_car(ai_core_of(victim));
    if (victim->anim_controller != nullptr && self != nullptr && self->anim_controller != nullptr)
      victim->anim_controller->set_sync_master(self->anim_controller, 0);
  }
  if (self != nullptr) self->raise_event(event_id::AI_COMBAT_SYNC_BEGIN);
  if (victim_als != nullptr) {
    victim_als->request_state(string_hash(c), 0, 0, false, false, 0);
    als_force_update(victim_als->get_system(), 0.0001f, true);
  }
  target_sync_active = 1;
}

void combat_state::predict_launch(float dt, const combo_move_data* m) {
  if (dynamic_array_is_empty(target_list)) return;
  actor* self = get_actor();
  const vector3d fighter = position_row(self);
  entity_base* target = resolve(array_word(target_list, 0));
  if (target == nullptr) {
    if (m == nullptr) return;
    const vector3d l = launch_vector(m);
    launch_target = last_als_position;
    launch_offset = vector3d(last_als_position.x - fighter.x, launch_force(m) * l.y, last_als_position.z - fighter.z);
    return;
  }
  physical_interface* ph = self != nullptr ? find_physical_interface(self) : nullptr;
  if (m == nullptr || ph == nullptr) return;
  // The target's velocity from how far its body is ahead of its kept
  // position. A frame of no time gives no velocity.
  // TODO(combat): how a vehicle target's driving velocity and the hero's own
  // velocity enter is not known; every target is measured this way.
  vector3d velocity(0.0f, 0.0f, 0.0f);
  if (dt > 0.0f) {
    vector3d kept(0.0f, 0.0f, 0.0f);
    target->get_abs_position(kept);
    velocity = vector3d_scale(vector3d_sub(position_row(target), kept), 1.0f / dt);
  }
  const vector3d l = launch_vector(m);
  const float g = ph->get_gravity() * physical_interface::gravity_constant;
  const float up = launch_force(m) * l.y;
  // No gravity (or a reversed one) gives no peak: the leap aims where the
  // target is now.
  const float peak_time = g > 0.0f ? up / g : 0.0f;
  const vector3d at = vector3d_add(last_als_position, vector3d_scale(velocity, peak_time));
  launch_target = at;
  launch_offset = vector3d(at.x - fighter.x, up, at.z - fighter.z);
}

bool combat_state::apply_jump_exit() {
  actor* self = get_actor();
  physical_interface* ph = self != nullptr ? find_physical_interface(self) : nullptr;
  if (ph == nullptr) return false;
  const vector3d local =
      jump_exit_direction.length() > 0.0f ? vector3d_unit(jump_exit_direction) : vector3d(0.0f, 1.0f, 0.0f);
  vector3d d = local;
  if (self->world_po != nullptr) {
    const float(*r)[4] = self->world_po->m;
    d = vector3d(local.x * r[0][0] + local.y * r[1][0] + local.z * r[2][0],
                 local.x * r[0][1] + local.y * r[1][1] + local.z * r[2][1],
                 local.x * r[0][2] + local.y * r[1][2] + local.z * r[2][2]);
  }
  if (d.length() > 0.0f) d = vector3d_unit(d);
  const vector3d v = vector3d_scale(d, jump_exit_speed);
  if (standing_interface* si = find_standing_interface(self)) si->clear_standing();
  if (keep_velocity_on_jump_exit == 0) ph->cancel_velocity(vector3d(0.0f, 0.0f, 0.0f), true);
  ph->apply_force(v, true);
  return true;
}

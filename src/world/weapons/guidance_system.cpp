#include "world/weapons/guidance_system.h"

#include <cstdio>
#include <string>

#include "core/base/stub_log.h"
#include "core/math/matrix4x4.h"
#include "crt/crt.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/handles/entity_handle.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/interface_tables/generic_interface.h"
#include "entity/model/entity_base.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/physical/physical_interface_driver.h"

namespace {

// 1 / 32767 as the float the draws multiply by.
constexpr float inverse_rand_max = 3.0518509447574615e-5f;

float draw_signed_unit() { return static_cast<float>(rand()) * inverse_rand_max * 2.0f - 1.0f; }

std::string vector_text(const vector3d& v) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%.9g,%.9g,%.9g", v.x, v.y, v.z);
  return buffer;
}

// The member of the target that aims take, as the target's damage interface
// names it (the empty hash: the target as a whole).
uint32_t aim_member_name(generic_interface* damage) {
  return damage != nullptr ? static_cast<const damage_interface*>(damage)->get_target_member_name() : 0u;
}

}  // namespace

void guidance_system::launch(const vector3d& direction, float speed) {
  launch_direction = direction;
  launch_speed = speed;
  if (physical_interface* pi = find_physical_interface(owner)) {
    pi->set_velocity(vector3d(0.0f, 0.0f, 0.0f));
    pi->last_velocity = vector3d(0.0f, 0.0f, 0.0f);
    pi->pending_velocity_change = vector3d(0.0f, 0.0f, 0.0f);
    pi->apply_force(vector3d(direction.x * speed, direction.y * speed, direction.z * speed), true);
  }
  // TODO(world): entity_base::deactivate of the projectile.
  stub_call("guidance_system::launch", vector_text(direction) + " " + stub_arg(speed));
}

void rocket_guidance_sys::launch(const vector3d& direction, float launch_speed_value) {
  speed = launch_speed_value;
  // Two draws in this order: the game's other draws depend on it.
  const float r0 = static_cast<float>(rand()) * inverse_rand_max;
  wobble[0] = (r0 * 2.0f - 1.0f) * wobble_range[0] + wobble_base[0];
  const float r1 = static_cast<float>(rand()) * inverse_rand_max;
  wobble[1] = (r1 * 2.0f - 1.0f) * wobble_range[1] + wobble_base[1];
  elapsed = 0.0f;

  if ((flags & flag_launch_from_owner) != 0 && owner != nullptr) owner->get_abs_position(launch_position);
  if (up.length_squared() < 0.01f) up = vector3d(1.0f, 0.0f, 0.0f);
  if (vector3d_dot(direction, up) > 0.99f) up = vector3d(0.0f, 1.0f, 0.0f);
  if (vector3d_dot(direction, up) > 0.99f) up = vector3d(0.0f, 0.0f, 1.0f);
  matrix4x4 frame;
  frame.set_from_facing_up(up, direction, vector3d(0.0f, 0.0f, 0.0f));
  up = vector3d(frame.m[2][0], frame.m[2][1], frame.m[2][2]);

  wobble_time = 0.0f;
  wobble_rotation.set_zero();
  if (physical_interface* pi = find_physical_interface(owner)) pi->set_gravity_enabled(false);
  guidance_system::launch(direction, launch_speed_value);
}

void rocket_guidance_sys::set_target(uint32_t handle) {
  guidance_aim aim{target, aim_point};
  const bool resolves = entity_base_from_handle(handle) != nullptr;
  guidance_target_point(aim, handle);
  target = handle;
  if (resolves) aim_point = aim.target_position;
}

entity_base* rocket_guidance_sys::acquire_target(float, float, float new_steer_delay, entity_base*) {
  // TODO(world): the search of the entities around the rocket, scored by
  // alignment and distance with its line checks. Until then the current
  // target is kept when it still resolves.
  entity_base* kept = entity_base_from_handle(target);
  if (kept != nullptr) {
    steer_delay = new_steer_delay;
    return kept;
  }
  steer_delay = 0.65f + 0.25f * draw_signed_unit();
  return nullptr;
}

bool guidance_target_point(guidance_aim& aim, uint32_t target_handle) {
  aim.target_handle = target_handle;
  keld_base* object = entity_from_handle(target_handle);
  // A handle can name a non-entity object; it has no position to aim at.
  if (object == nullptr || !object->is_entity_base()) return false;
  entity_base* target = static_cast<entity_base*>(object);

  uint32_t member_name = 0;
  entity_interface_table* table = target->interfaces;
  if (table != nullptr && (table->mask & 1u) != 0) member_name = aim_member_name(interface_table_get(table, 0));

  const bool is_conglomerate = target->is_conglomerate();
  if (is_conglomerate) {
    const conglomerate* body = static_cast<const conglomerate*>(target);
    if (body->get_member_abs_position_by_name(member_name, aim.target_position)) return true;
  }
  target->get_abs_position(aim.target_position);
  return is_conglomerate;
}

void guidance_system_install_physical_services() {
  physical_guidance_services s{};
  s.create = [](physical_interface* pi) -> guidance_system* { return new rocket_guidance_sys(pi->owner); };
  // The interface owns the controllers it made through create.
  s.destroy = [](guidance_system* g) { delete g; };
  physical_guidance.install(s);
}

void guidance_system_remove_physical_services() { physical_guidance.reset(); }

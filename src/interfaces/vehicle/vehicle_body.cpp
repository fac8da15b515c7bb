#include "interfaces/vehicle/vehicle_body.h"

#include <cmath>
#include <new>

#include "audio/sounds/vehicle_sound.h"
#include "core/base/stub_log.h"
#include "core/debug/debug.h"
#include "core/locks/recursive_lock.h"
#include "core/math/matrix4x4.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/kinds/vehicle.h"
#include "physics/engine/constraints/phys_vehicle.h"
#include "physics/engine/phys_world.h"
#include "physics/game/phys_records.h"
#include "physics/game/physics_world.h"

namespace {

recursive_lock g_vehicle_physics_lock{};

}  // namespace

vehicle_sound& vehicle_sound_of(vehicle* v) {
  static_assert(sizeof(v->sound_block) == sizeof(vehicle_sound));
  return *reinterpret_cast<vehicle_sound*>(v->sound_block);
}

namespace {

// The chassis of a vehicle whose record got no body of its own (it has no
// collision geometry) comes from the engine's pool and goes back there; the
// vehicle marks it in the byte after physics_on.
uint8_t& owns_chassis(vehicle* v) { return v->pad_453[0]; }

phys_vehicle* controller_of(vehicle* v) { return static_cast<phys_vehicle*>(v->wheel_controller); }

void free_controller(vehicle* v) {
  if (phys_vehicle* c = controller_of(v)) {
    c->clear_wheels();
    c->wheel_count = 0;
    delete c;
  }
  v->wheel_controller = nullptr;
}

vector4 point4(const vector3d& p) { return vector4(p.x, p.y, p.z, 0.0f); }

// The world point in the axes of the po (its rows 0-2 the axes, row 3 the
// position).
vector3d into_frame(const matrix4x4& po, const vector3d& p) {
  const vector3d d(p.x - po.m[3][0], p.y - po.m[3][1], p.z - po.m[3][2]);
  return vector3d(d.x * po.m[0][0] + d.y * po.m[0][1] + d.z * po.m[0][2],
                  d.x * po.m[1][0] + d.y * po.m[1][1] + d.z * po.m[1][2],
                  d.x * po.m[2][0] + d.y * po.m[2][1] + d.z * po.m[2][2]);
}

uint32_t wheel_bits(uint32_t description_flags) {
  uint32_t bits = 0;
  if (description_flags & 1) bits |= rbc_wheel_driven;      // 16
  if (description_flags & 2) bits |= rbc_wheel_steerable;   // 8
  if (description_flags & 4) bits |= rbc_wheel_foot_brake;  // 64
  if (description_flags & 8) bits |= rbc_wheel_handbrake;   // 32
  return bits;
}

}  // namespace


std::vector<vehicle_physics_description>& vehicle_physics_descriptions() {
  static std::vector<vehicle_physics_description> table;
  return table;
}

void vehicle_restore_rest_poses(vehicle* v) {
  // A list shorter than the other covers fewer wheels: nothing is read past it.
  const uint32_t n = v->wheels.count < v->rest_poses.count ? v->wheels.count : v->rest_poses.count;
  for (uint32_t i = 0; i < n; ++i)
    if (entity_base* wheel = v->wheels.data[i]) wheel->set_rel_po(v->rest_poses.data[i]);
}

void vehicle_physics_set_up(vehicle* v) {
  if (v == nullptr || v->rigid_body != nullptr || v->body_record != nullptr) return;
  v->physics_on = 0;
  owns_chassis(v) = 0;
}

bool vehicle_take_wheel_members(vehicle* v) {
  if (v == nullptr) return false;
  const std::vector<vehicle_physics_description>& table = vehicle_physics_descriptions();
  if (v->description_index >= table.size()) return false;
  const vehicle_physics_description& row = table[v->description_index];
  if (v->wheels.count == 0 && v->rest_poses.count == 0) {
    for (const uint32_t name : row.members) {
      entity_base* member = v->get_member_entity_by_name(name);
      matrix4x4 rest;
      rest.set_identity();
      if (member != nullptr && member->local_po != nullptr) rest = *member->local_po;
      v->wheels.push_back(member);
      v->rest_poses.push_back(rest);
    }
  }
  for (uint32_t i = 0; i < v->wheels.count; ++i)
    if (v->wheels.data[i] != nullptr) return true;
  return false;
}

void vehicle_release_physics_body(vehicle* v) {
  recursive_lock_guard guard(&g_vehicle_physics_lock);
  // The wheels are constraints on the chassis: they go with it.
  if (owns_chassis(v) != 0) {
    phys_free_rigid_body(static_cast<rigid_body*>(v->rigid_body));
    owns_chassis(v) = 0;
  }
  if (v->body_record != nullptr) phys_entity_record_destroy(static_cast<phys_entity_record*>(v->body_record));
  v->body_record = nullptr;
  v->rigid_body = nullptr;
  free_controller(v);
  v->wheel_points.count = 0;
  vehicle_restore_rest_poses(v);
}

bool vehicle_build_physics_body(vehicle* v, const matrix4x4& po) {
  recursive_lock_guard guard(&g_vehicle_physics_lock);
  const std::vector<vehicle_physics_description>& table = vehicle_physics_descriptions();
  if (v->description_index >= table.size()) {
    debug_printf("vehicle: no physics description %u\n", v->description_index);
    return false;
  }
  const vehicle_physics_description& row = table[v->description_index];

  vehicle_restore_rest_poses(v);
  if (v->body_record != nullptr || v->rigid_body != nullptr) vehicle_release_physics_body(v);

  auto* record = phys_entity_start(v, vehicle_body_shape_kind, nullptr, 0.0f, nullptr);
  v->body_record = record;
  rigid_body* body = record != nullptr && record->first != nullptr ? record->first->body : nullptr;
  if (body == nullptr) {
    // A record that got no body (the vehicle has no collision geometry)
    // holds nothing to simulate or write back: it is not kept, as the
    // physics keeps no empty record of its own, and the chassis comes from
    // the pool.
    if (record != nullptr) phys_entity_record_destroy(record);
    v->body_record = nullptr;
    body = phys_pool_alloc_rigid_body(true);
    if (body == nullptr) {
      debug_printf("vehicle: no rigid body for the vehicle's physics\n");
      vehicle_release_physics_body(v);
      return false;
    }
    owns_chassis(v) = 1;
  }
  v->rigid_body = body;

  // Mass properties scaled from the reference mass; a reference of 0 or less
  // keeps the inertia as given rather than dividing by it.
  const float k = v->base_mass > 0.0f ? v->mass / v->base_mass : 1.0f;
  const vector4 inertia(v->base_inertia.x * k, v->base_inertia.y * k, v->base_inertia.z * k, 0.0f);
  const vector4 zero(0.0f, 0.0f, 0.0f, 0.0f);
  body->init(v->mass, inertia, po, zero, zero, v->handling_value, row.body_value);
  body->flags |= vehicle_body_flag;

  v->flags |= 0x40B0;
  v->actor::set_colgeom_flags(0x80176, true);  // its own record, not the members'
  v->flags2 &= ~entity_flags2_has_body;
  v->set_flags2(entity_base::flags2_15, true);

  // Each wheel member's rest point in the body's axes.
  const uint32_t wheel_count = v->wheels.count;
  std::vector<vector3d> points(wheel_count, vector3d(0.0f, 0.0f, 0.0f));
  for (uint32_t i = 0; i < wheel_count; ++i) {
    entity_base* wheel = v->wheels.data[i];
    if (wheel == nullptr) continue;
    vector3d p;
    wheel->get_abs_position(p);
    if (i < row.wheels.size()) p.y -= row.wheels[i].suspension_length;
    points[i] = into_frame(po, p);
  }

  // Fewer than three wheels give no axle to steer by: the body has no
  // wheel controller then.
  phys_vehicle* controller = nullptr;
  if (wheel_count >= 3) {
    const vector3d& a = points[0];
    const vector3d& b = points[1];
    const vector3d& c = points[2];
    const vector4 centre((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f, 0.0f);
    const float wheelbase = std::sqrt((a.x - c.x) * (a.x - c.x) + (a.y - c.y) * (a.y - c.y) + (a.z - c.z) * (a.z - c.z));
    controller = new phys_vehicle();
    controller->clear_wheels();
    controller->init(v->tuning[2] * v->mass, v->tuning[1] * v->mass, 200.0f, v->tuning[0] * v->mass, 0.0f,
                     row.controller_value, 0.7f, 4.5f, centre, wheelbase);
    v->wheel_controller = controller;
  }

  const vector4 down(0.0f, -1.0f, 0.0f, 0.0f);
  const vector4 axle(1.0f, 0.0f, 0.0f, 0.0f);
  v->wheel_points.count = 0;
  for (uint32_t i = 0; i < wheel_count; ++i) {
    if (v->wheels.data[i] == nullptr) continue;
    // A wheel the description does not describe gets no physics wheel.
    if (i >= row.wheels.size()) continue;
    const vehicle_wheel_description& d = row.wheels[i];
    const rbc_wheel_settings settings{d.radius,          d.friction[0], d.friction[1], d.spring[0] * v->mass,
                                      d.spring[1] * v->mass, d.travel,   row.wheel_value};
    const uint32_t bits = wheel_bits(d.flags);
    rbc_wheel* w = nullptr;
    if (controller != nullptr && controller->wheel_count < phys_vehicle_max_wheels) {
      w = controller->add_wheel(body, point4(points[i]), down, axle, settings, bits, d.shown_compression, true);
    } else if (d.radius > 0.0f && std::isfinite(d.radius)) {
      w = phys_pool_alloc_rbc_wheel(body, nullptr, true);
      if (w != nullptr) {
        rbc_wheel_setup(w, point4(points[i]), down, axle, settings);
        w->flags |= bits;
        w->shown_compression = d.shown_compression;
      }
    }
    if (w != nullptr) v->wheel_points.push_back(uint32_t(reinterpret_cast<uintptr_t>(w)));
  }

  entity_mark_moved(v->handle);
  return true;
}

void vehicle_enable_physics(vehicle* v, bool on) {
  if (!on) {
    if (v->physics_on == 0) return;
    vehicle_release_physics_body(v);
    v->physics_on = 0;
    interfaces_game().hand_to_controls(v, nullptr, nullptr, nullptr);
    return;
  }
  if (v->physics_on != 0) return;
  matrix4x4 po;
  po.set_identity();
  if (v->world_po != nullptr) po = *v->world_po;
  if (!vehicle_build_physics_body(v, po)) return;
  interfaces_game().hand_to_controls(v, v->body_record, v->rigid_body, v->wheel_controller);
  v->physics_on = 1;
}

void vehicle_model_applied(vehicle* v) {
  if (v == nullptr) return;
  interfaces_game().sound_stop(v);
  if (v->physics_on == 0 || v->rigid_body == nullptr) {
    vehicle_release_physics_body(v);
    return;
  }
  vehicle_enable_physics(v, false);
  vehicle_enable_physics(v, true);
}

namespace {

// Whether the build made a physics wheel for wheel member i of the row.
bool has_physics_wheel(const vehicle* v, const vehicle_physics_description& row, uint32_t i) {
  if (v->wheels.data[i] == nullptr || i >= row.wheels.size()) return false;
  const float radius = row.wheels[i].radius;
  return radius > 0.0f && std::isfinite(radius);
}

}  // namespace

void vehicle_mass_changed(vehicle* v) {
  if (v == nullptr) return;
  recursive_lock_guard guard(&g_vehicle_physics_lock);
  auto* body = static_cast<rigid_body*>(v->rigid_body);
  if (body == nullptr) return;
  body->set_mass(v->mass);
  const float k = v->base_mass > 0.0f ? v->mass / v->base_mass : 1.0f;
  body->set_inertia(vector4(v->base_inertia.x * k, v->base_inertia.y * k, v->base_inertia.z * k, 0.0f));
  const std::vector<vehicle_physics_description>& table = vehicle_physics_descriptions();
  if (v->description_index >= table.size()) return;
  const vehicle_physics_description& row = table[v->description_index];
  // The physics wheels were made in the wheel members' order, one for each
  // described member of a usable radius; when the pool refused one, which
  // wheel is which is no longer known and the springs stay.
  uint32_t built = 0;
  for (uint32_t i = 0; i < v->wheels.count; ++i)
    if (has_physics_wheel(v, row, i)) ++built;
  if (built != v->wheel_points.count) return;
  uint32_t slot = 0;
  for (uint32_t i = 0; i < v->wheels.count; ++i) {
    if (!has_physics_wheel(v, row, i)) continue;
    auto* w = reinterpret_cast<rbc_wheel*>(static_cast<uintptr_t>(v->wheel_points.data[slot++]));
    if (w == nullptr) continue;
    w->suspension_stiffness = row.wheels[i].spring[0] * v->mass;
    w->suspension_damping = row.wheels[i].spring[1] * v->mass;
  }
}

void vehicle_place_wheels(vehicle* v) {
  if (v == nullptr) return;
  const phys_vehicle* controller = controller_of(v);
  const std::vector<vehicle_physics_description>& table = vehicle_physics_descriptions();
  if (controller == nullptr || v->description_index >= table.size()) return;
  const vehicle_physics_description& row = table[v->description_index];
  // The controller's slots were filled in the build's order: a member it
  // left out (none, undescribed, or a radius the wheel refuses) has none.
  int32_t slot = 0;
  for (uint32_t i = 0; i < v->wheels.count && slot < controller->wheel_count; ++i) {
    if (!has_physics_wheel(v, row, i)) continue;
    matrix4x4 pose;
    controller->get_wheel_pose(slot++, pose);
    v->wheels.data[i]->set_rel_po(pose);
  }
}

bool vehicle_chassis_pooled(vehicle* v) { return v != nullptr && owns_chassis(v) != 0 && v->rigid_body != nullptr; }

void vehicle_follow_chassis(vehicle* v) {
  if (v == nullptr || owns_chassis(v) == 0 || v->rigid_body == nullptr) return;
  matrix4x4 pose = static_cast<const rigid_body*>(v->rigid_body)->pose;
  pose.m[0][3] = pose.m[1][3] = pose.m[2][3] = 0.0f;
  pose.m[3][3] = 1.0f;
  v->set_rel_po(pose);
  phys_entity_update_after_move(v);
}

void vehicle_on_deactivated(vehicle* v) {
  vehicle_release_physics_body(v);
  interfaces_game().sound_stop(v);
  // TODO(traffic): a flag byte of the vehicle's logic record is cleared on
  // deactivation; which byte, and what reads it, is not known.
}

void vehicle_on_activated(vehicle* v) {
  if (v->physics_on == 0 || v->rigid_body != nullptr) return;
  matrix4x4 po;
  po.set_identity();
  if (v->world_po != nullptr) po = *v->world_po;
  if (vehicle_build_physics_body(v, po))
    interfaces_game().hand_to_controls(v, v->body_record, v->rigid_body, v->wheel_controller);
}

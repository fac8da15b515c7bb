#include "interfaces/physical/physical_interface_physics.h"

#include "anim/als/frame/als_frame_services.h"
#include "anim/als/animation_logic_system.h"
#include "anim/mocomp/mocomp_interfaces.h"
#include "entity/actor/actor.h"
#include "core/math/vector4.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/kinds/vehicle.h"
#include "interfaces/damage/damage_frame.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/physical/physical_interface_props.h"
#include "physics/game/physics_lock.h"
#include "physics/game/props/vehicle_wheels.h"
#include "physics/game/ragdoll/ragdoll.h"
#include "interfaces/runtime/interface_contract.h"
#include "interfaces/standing_interface.h"
#include "interfaces/vehicle/vehicle_traffic.h"

namespace {

physical_interface* find_interface(entity_base* e) { return find_physical_interface(e); }

// The physics asks with its lock held, while the damage frame takes the
// physics lock under the damage lock: the damage list gives up its oldest
// explosion's record without waiting for the damage lock, and frees the rest
// of it later in its own order.
bool evict_oldest_held_prop() { return explosion_list_evict_oldest_record(); }

vector4 gravity_vector(physical_interface* pi) {
  vector3d d = pi->gravity_direction;
  d.normalize();
  return vector4(d.x, d.y, d.z, 0.0f);
}

// The trajectories' and the vehicle wheels' questions of an entity.
uint32_t physical_flags(entity_base* e) {
  const physical_interface* pi = find_physical_interface(e);
  return pi != nullptr ? pi->flags : 0u;
}

vector3d physical_velocity(entity_base* e) {
  vector3d v(0, 0, 0);
  if (physical_interface* pi = find_physical_interface(e)) pi->get_velocity(v);
  return v;
}

// The contact the trajectory was held against: the two hold bits, the held
// normal and point, and the entity it touched.
void record_collision(entity_base* e, const vector3d& normal, const vector3d& point, uint32_t other) {
  physical_interface* pi = find_physical_interface(e);
  if (pi == nullptr) return;
  pi->flags |= physical_interface::flag_attached_5 | physical_interface::flag_attached_6;
  pi->set_held_contact_normal(normal);
  pi->set_held_contact_point(point);
  if (other != 0) pi->last_bounce_entity = other;
}

phys_vehicle* vehicle_wheels(entity_base* e) {
  return e != nullptr && e->is_vehicle() ? static_cast<phys_vehicle*>(static_cast<vehicle*>(e)->wheel_controller)
                                         : nullptr;
}
// A vehicle whose traffic table holds no record has no mode.
int32_t vehicle_mode(entity_base* e) {
  if (e == nullptr || !e->is_vehicle() || !interfaces_game().table_contains(e->handle)) return -1;
  return static_cast<int32_t>(interfaces_game().mode(e));
}

}  // namespace

phys_interface_services physical_interface_physics_services() {
  phys_interface_services s{};
  s.find = find_interface;
  // The interface is the entity's table's: the table's generation changes
  // with every change of its interfaces, and is read without its lock.
  s.find_generation = [](entity_base* e) { return interface_table_generation(e->interfaces); };
  s.is_prop_physics_running = [](physical_interface* pi) { return pi->is_prop_physics_running(); };
  s.start_prop_physics = [](physical_interface* pi, const vector4& v, float spin, uint32_t a, uint32_t b, uint32_t c,
                            uint32_t extra) {
    pi->start_prop_physics(vector3d(v.x, v.y, v.z), spin, a != 0, b != 0, c != 0, extra);
    return pi->is_prop_physics_running();
  };
  s.evict_oldest = evict_oldest_held_prop;
  // Every frame of body physics the dynamic pendulums follow their anchors.
  s.apply_pendulums = [](physical_interface* pi, rigid_body*) { pi->update_dynamic_pendulum(); };
  s.flags = [](physical_interface* pi) { return pi->flags; };
  s.gravity_vector = gravity_vector;
  s.fall_time = [](physical_interface* pi) { return pi->gravity_delay; };
  s.get_gravity = [](physical_interface* pi) { return pi->get_gravity(); };
  // The ragdolls' questions (the sub-step limit is declared: the
  // interface's image keeps no word for it).
  s.velocity = [](physical_interface* pi) {
    vector3d v;
    pi->get_velocity(v);
    return vector4(v.x, v.y, v.z, 0.0f);
  };
  // A pendulum tied to an entity anchors the ragdoll, resolved while the
  // entity is there. TODO(physics): where a physics-world constraint keeps
  // its flag byte and strengths is not known (a pendulum's constraints are
  // records, not constraints of the physics world), so the free pendulums'
  // strengths (150 and 5 times the mass) and the fixed anchor's (10000, or 0
  // on a moving anchor) have nowhere to go.
  s.set_up_pendulums = [](physical_interface* pi, float) -> uint32_t {
    pendulum_lock_scope lock;
    if (pi == nullptr || pi->pendulums == nullptr) return 0;
    uint32_t bits = 0;
    for (const std::vector<pendulum*>& list : pi->pendulums->lists)
      for (const pendulum* p : list) {
        if (p == nullptr || p->anchor_handle == 0) continue;
        bits |= ragdoll_pendulum_anchored;
        if (entity_base_from_handle(p->anchor_handle) != nullptr) bits |= ragdoll_pendulum_resolved;
      }
    return bits;
  };
  return s;
}

void physical_interface_mocomp_answers(als_owner_services& s) {
  s.get_velocity = [](entity_base* e, vector3d* out) {
    physical_interface* pi = find_physical_interface(e);
    if (pi == nullptr) return false;
    pi->get_velocity(*out);
    return true;
  };
  s.set_velocity = [](entity_base* e, vector3d v) {
    physical_interface* pi = find_physical_interface(e);
    if (pi == nullptr) return false;
    pi->set_velocity(v);
    return true;
  };
  s.set_physics_enabled = [](entity_base* e, bool on) {
    physical_interface* pi = find_physical_interface(e);
    if (pi == nullptr) return false;
    pi->set_physics_enabled(on);
    return true;
  };
  s.get_physics_enabled = [](entity_base* e, bool* on) {
    physical_interface* pi = find_physical_interface(e);
    if (pi == nullptr) return false;
    *on = (pi->flags & physical_interface::flag_enabled) != 0;
    return true;
  };
  s.get_physical_flags = [](entity_base* e, uint32_t* out) {
    physical_interface* pi = find_physical_interface(e);
    if (pi == nullptr) return false;
    *out = pi->flags;
    return true;
  };
  s.set_physical_flags = [](entity_base* e, uint32_t mask, bool on) {
    physical_interface* pi = find_physical_interface(e);
    if (pi == nullptr) return false;
    pi->set_bit(mask, on);
    return true;
  };
  s.cancel_velocity = [](entity_base* e, vector3d d, bool forced) {
    physical_interface* pi = find_physical_interface(e);
    if (pi == nullptr) return false;
    pi->cancel_velocity(d, forced);
    return true;
  };
  // The compensator's biped is the physics area's ragdoll record
  // (app/combat_links/biped_physics_link.cpp reads it back).
  s.get_biped_physics = [](entity_base* e) {
    physical_interface* pi = find_physical_interface(e);
    return pi != nullptr ? reinterpret_cast<biped_physics*>(pi->get_biped_physics()) : nullptr;
  };
}

// The animation logic's physics questions of its owner.
void physical_interface_als_answers(als_owner_services& s) {
  s.has_physical_interface = [](actor* owner) { return find_physical_interface(owner) != nullptr; };
  s.biped_physics_running = [](actor* owner) {
    physical_interface* pi = find_physical_interface(owner);
    return pi != nullptr && pi->get_biped_physics() != nullptr;
  };
  s.start_biped_physics = [](als::animation_logic_system* system, als::state_machine**, uint32_t, bool) {
    if (system == nullptr) return;
    if (physical_interface* pi = find_physical_interface(system->get_owner())) pi->start_biped_physics();
  };
  s.stop_biped_physics = [](actor* owner) {
    if (physical_interface* pi = find_physical_interface(owner)) pi->stop_biped_physics(false);
  };
}

void physical_interface_install_services() {
  phys_interface_services s = physical_interface_physics_services();
  interface_contract_motion_answers(s);
  standing_interface_floor_answers(s);
  s.physical_flags = physical_flags;
  s.physical_velocity = physical_velocity;
  s.record_collision = record_collision;
  s.vehicle_wheels = vehicle_wheels;
  s.vehicle_mode = vehicle_mode;
  phys_interface_hooks.install(s);
}

void physical_interface_remove_services() {
  phys_interface_hooks.reset();
}

ragdoll* physical_interface_start_biped_physics(entity_base* entity) {
  physical_interface* pi = find_physical_interface(entity);
  if (pi == nullptr) return nullptr;
  pi->start_biped_physics();
  return pi->get_biped_physics();
}

void physical_interface_stop_biped_physics(ragdoll* r) {
  if (r == nullptr) return;
  // The physics lock before the ragdoll list's, as the starts take them.
  physics_lock_scope physics;
  recursive_lock_guard guard(&physical_interface_ragdoll_lock());
  physical_interface_registry_lists* reg = physical_interface_registry();
  if (reg == nullptr) return;
  const std::vector<physical_interface*> running = reg->ragdolls;
  for (physical_interface* pi : running)
    if (pi->ragdoll_ == r) pi->stop_biped_physics(false);
}

#include "interfaces/physical/physical_interface_physics.h"

#include "anim/mocomp/mocomp_interfaces.h"
#include "core/math/vector4.h"
#include "interfaces/physical/physical_interface.h"
#include "physics/game/ragdoll.h"

namespace {

physical_interface* find_interface(entity_base* e) { return find_physical_interface(e); }

// TODO(interfaces): stop the held prop with the largest age and release its
// record and bodies.
bool evict_oldest_held_prop() { return false; }

vector4 gravity_vector(physical_interface* pi) {
  vector3d d = pi->gravity_direction;
  d.normalize();
  return vector4(d.x, d.y, d.z, 0.0f);
}

}  // namespace

phys_interface_services physical_interface_physics_services() {
  phys_interface_services s{};
  s.find = find_interface;
  s.is_prop_physics_running = [](physical_interface* pi) { return pi->is_prop_physics_running(); };
  s.evict_oldest = evict_oldest_held_prop;
  // Every frame of body physics the dynamic pendulums follow their anchors.
  s.apply_pendulums = [](physical_interface* pi, rigid_body*) { pi->update_dynamic_pendulum(); };
  s.flags = [](physical_interface* pi) { return pi->flags; };
  s.gravity_vector = gravity_vector;
  s.fall_time = [](physical_interface* pi) { return pi->gravity_delay; };
  s.get_gravity = [](physical_interface* pi) { return pi->get_gravity(); };
  return s;
}

ragdoll_services physical_interface_ragdoll_services() {
  ragdoll_services s{};
  s.velocity = [](physical_interface* pi) {
    vector3d v;
    pi->get_velocity(v);
    return vector4(v.x, v.y, v.z, 0.0f);
  };
  return s;
}

void physical_interface_install_mocomp_services() {
  mocomp_interface_services s = mocomp_interfaces();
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
  // TODO(interfaces): cancel_velocity and get_biped_physics with the prop and
  // ragdoll life cycle.
  mocomp_interfaces.install(s);
}

void physical_interface_install_services() {
  g_phys_interface_services = physical_interface_physics_services();
  g_ragdoll_services.velocity = physical_interface_ragdoll_services().velocity;
  physical_interface_install_actor_services();
  physical_interface_install_mocomp_services();
}

ragdoll* physical_interface_start_biped_physics(entity_base* entity) { return ragdoll_create(entity); }

void physical_interface_stop_biped_physics(ragdoll* r) { ragdoll_destroy(r); }

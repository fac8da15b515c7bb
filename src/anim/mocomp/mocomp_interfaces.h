// What the motion compensators use of an entity's physical, standing and
// towing interfaces. Those interface classes belong to the entity-interface
// area, above the animation area, so the compensators reach them through this
// table; every member answers as an entity without that interface until the
// interface area installs its answers (tests install stand-ins).
#pragma once

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"

class entity_base;

struct mocomp_interface_services {
  // The entity's velocity through its physical interface (its prop-physics
  // body's when one runs, else its driver's); false without the interface.
  bool (*get_velocity)(entity_base* entity, vector3d* out);
  // Sets or clears the physical interface's simulated bit; false without
  // the interface.
  bool (*set_physics_enabled)(entity_base* entity, bool on);
  // Sets (on) or clears the mask's bits in the standing interface's flag
  // word; false without the interface.
  bool (*set_standing_flags)(entity_base* entity, uint32_t mask, bool on);
  // A towed entity's towing interface: the towing entity's handle and the
  // tow offset in the towed entity's frame; false without the interface.
  bool (*get_tow_link)(entity_base* entity, uint32_t* towing_handle, vector3d* offset);
  // A towing entity's attach point in its own frame; false without a towing
  // interface.
  bool (*get_tow_attach_point)(entity_base* entity, vector3d* point);
};
// TODO(interfaces): the physical, standing and towing interfaces install
// their answers here.
extern service_table<mocomp_interface_services> mocomp_interfaces;

// Bit 0 of the standing interface's flag word: floor snapping and standing
// management on.
inline constexpr uint32_t standing_flag_managed = 0x1;

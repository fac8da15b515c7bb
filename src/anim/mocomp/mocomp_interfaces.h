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
class biped_physics;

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
  // The physical interface's simulated bit (bit 0 of its flags); false
  // without the interface.
  bool (*get_physics_enabled)(entity_base* entity, bool* on);
  // The standing interface's floor offset (the height of the entity's origin
  // above the floor it stands on); false without the interface.
  bool (*get_floor_offset)(entity_base* entity, float* out);
  // Raises or clears the player interface's no-local-collision flag; false
  // without a player interface.
  bool (*set_no_local_collision)(entity_base* entity, bool on);
  // The crawl point the player interface keeps for the crawl transitions;
  // false without a player interface.
  bool (*get_crawl_point)(entity_base* entity, vector3d* out);

  // ---- the biped physics mocomp ----
  // The ragdoll of the entity's physical interface while biped physics runs
  // on it; null without the interface or while it does not run.
  biped_physics* (*get_biped_physics)(entity_base* entity);
  // ---- the combat family (momentum, swing attack and radial moves) ----
  // Removes from the physical interface's velocity (and its stored pushes)
  // the part along the direction when it points that way or when forced; a
  // direction shorter than 0.01 zeroes the velocity. False without the
  // interface.
  bool (*cancel_velocity)(entity_base* entity, vector3d direction, bool forced);
  // Sets the velocity through the physical interface's driver (a vector
  // with a component outside +-1e30 becomes zero); false without the
  // interface.
  bool (*set_velocity)(entity_base* entity, vector3d velocity);
  // Whether the entity has a player interface.
  bool (*has_player_interface)(entity_base* entity);
  // ---- the synchronised pairs ----
  // The physical interface's flag word; false without the interface.
  bool (*get_physical_flags)(entity_base* entity, uint32_t* out);
  // Sets (on) or clears the mask's bits in the physical interface's flag
  // word; false without the interface.
  bool (*set_physical_flags)(entity_base* entity, uint32_t mask, bool on);
  // (cancel_velocity: with the combat family's reads above.)
};
// What the entity interfaces answer: the app's mocomp answers install it
// whole, the physical and towing interfaces' answers (which that area gives)
// with the standing interface's and the player interface's (its
// no-local-collision flag and crawl point). The hero's swing lines and
// pending target are the hero's answers (mocomp_controllers.h), the carry
// link's partner the AI's (als_ai_source).
extern service_table<mocomp_interface_services> mocomp_interfaces;

// Bit 0 of the standing interface's flag word: floor snapping and standing
// management on.
inline constexpr uint32_t standing_flag_managed = 0x1;

// While an entity is synchronised (its animation controller's sync links
// hold it), standing management and physics are suspended for it unless
// these bits are set: the standing interface's standing-while-synchronised
// bit and the physical interface's physics-while-synchronised bit.
inline constexpr uint32_t standing_flag_while_synchronised = 0x4000;
inline constexpr uint32_t physical_flag_while_synchronised = 0x800;

#pragma once
// What the entity model asks of the entity interfaces, which sit in an area
// built on top of it: the physical, damage, sound, standing and effect
// interfaces answer, all installed at once by the interfaces' link at
// start-up. Without them an entity has no interface state to change, no
// effects (nothing is stopped and a request starts nothing, id 0) and its
// event cues play nothing.

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"

class entity;
class entity_base;
class event;
struct ise_effect_request;

struct entity_interface_services {
  // The entity is no longer driven by its animation: its standing interface
  // stops managing the animation-driven state (0x4000 of its state word) and
  // its physical interface stops running while animation-driven (0x800).
  void (*animation_driven_cleared)(entity* e);
  // The entity is about to be destroyed: its sound interface, when it has
  // one, stops all its sounds (and those of a conglomerate's members).
  void (*stop_sounds)(entity_base* e);

  // ---- the physical interface: mass, flag word, velocities, and a dying
  // actor's prop bodies stopped.
  float (*physical_mass)(const entity_base* e);
  uint32_t (*physical_flag_word)(const entity_base* e);
  void (*physical_velocity)(const entity_base* e, vector3d& linear, vector3d& angular);
  void (*stop_prop_physics)(entity_base* e);
  // ---- the damage interface's hit points.
  float (*damage_hit_points)(const entity_base* e);
  // ---- the sound interface: events and real-time parameters.
  void (*sound_post_event)(entity_base* e, uint32_t event_name);
  void (*sound_set_rtpc)(entity_base* e, uint32_t name, float value);

  // ---- the effect interfaces: stops every effect the entity plays;
  // starts (kind 1 or 2) or stops (kind 3) an ise effect, the started
  // effect's id.
  void (*stop_all_effects)(entity* e);
  uint32_t (*ise_request)(entity_base* e, const ise_effect_request& request);

  // ---- the sound interfaces' cues of the entity layer's event handlers:
  // foot, hand, sound and trail.
  void (*footstep)(event* e, entity_base* recipient, bool left);
  void (*hand_plant)(event* e, entity_base* recipient);
  void (*play_sound)(event* e, entity_base* recipient);
  void (*trail)(event* e, entity_base* recipient, uint32_t index);
};
extern service_table<entity_interface_services> entity_interfaces;

#pragma once

// What the damage interface and an entity's other interfaces answer for
// the AI: the impact damage of a jump's landing and of a wounded reaction's
// fall or wall hit, the damage system's radius query, and what the slim
// identity senses ask of an entity, and the manipulable object's throw of a
// carried object put down. The game installs it in one place; the
// impact defaults record the call with the frame trace and deal nothing,
// the others are the game's own answers.

#include <cstdint>

#include <vector>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"

class actor;
class entity_base;
class damage_interface;
class manip_obj_interface;
class player_interface;
struct ai_core;

struct ai_damage_services {
  // The flight's landing: true when the fall damage hurt.
  bool (*landing_fall_damage)(actor* a, float fall_speed);
  // A wounded reaction's fall and wall damage, with the least points dealt.
  void (*apply_fall_damage)(actor* victim, float speed, float min_points, entity_base* attacker, int32_t kind);
  void (*apply_wall_damage)(actor* victim, float speed, float angle, float min_points, entity_base* attacker);
  // TODO(interfaces): the damage interface's quick-death byte (with hit
  // points and overkill used up the reaction ends in death at once): where
  // the interface keeps it and what sets it are not known; the default
  // answers false.
  bool (*quick_death)(const damage_interface* damage);
  // The entities with a damage interface of the mask within the radius of
  // the point (the damage system caps the radius), for the slim commands'
  // nearest-damageable pick; the caller holds the damage lock while it
  // gathers and walks them. Default: the damage system's radius query.
  void (*gather_damage_victims_in_radius)(const vector3d& centre, float radius, uint32_t mask,
                                          std::vector<entity_base*>& out);

  // What the slim identity senses ask of the entity and its interfaces.
  // The defaults are the game's own answers (the entity's and its
  // interfaces' state); tests install fakes.
  // Default: not drawn in the current render frame.
  bool (*is_offscreen)(entity_base* e);
  // Default: entity_is_on_wall.
  bool (*is_on_wall)(entity_base* e);
  // Default: the player interface's web-cast state word.
  uint32_t (*webcast_state)(player_interface* pi);
  // Default: the player interface's smoothed velocity.
  bool (*player_velocity)(player_interface* pi, entity_base* e, vector3d& out);
  // Default: the core's current combat state lists the handle among its
  // targets.
  bool (*combat_state_has_target)(ai_core* core, uint32_t handle);
  // Default: the attacker of the damage the interface keeps.
  entity_base* (*damage_attacker)(damage_interface* d);
  // TODO(interfaces): the prop record the damage interface keeps (one whose
  // name hash is not empty). The interface's stored records are the asset,
  // stun, web, callback, destroy, zone and webcast ones, and none of them is
  // the prop's; the accessor waits for the record to get its place.
  // Default: none.
  bool (*has_prop_record)(damage_interface* d);

  // The flight of an object a carrier puts down: by default the manipulable
  // object's own throw (thrower, the point, the target or null, no spin).
  void (*throw_object_to)(manip_obj_interface* object, entity_base* thrower, const vector3d& point,
                          entity_base* target);
};
extern service_table<ai_damage_services> ai_damage;

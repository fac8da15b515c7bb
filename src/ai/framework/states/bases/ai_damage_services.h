#pragma once

// What the damage interface answers for the AI's states: the impact damage
// of a jump's landing and of a wounded reaction's fall or wall hit. The game
// installs it in one place; the defaults record the call with the frame trace
// and deal nothing.

#include <cstdint>

#include <vector>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"

class actor;
class entity_base;
class damage_interface;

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
};
extern service_table<ai_damage_services> ai_damage;

#pragma once
// What the motion compensators ask of the owner's controllers above the
// animation area: the hero's player interface (his pole, his holds of the
// current up) and the AI (its pole node). The app answers every member from
// the interfaces and installs them whole; until then each answers "no".

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"

class actor;

struct mocomp_controller_services {
  // The hero's current pole as the owner's player interface keeps it: its
  // two end points in the world and whether it is steep (its angle above
  // 45 degrees); false when the interface holds no pole.
  bool (*player_pole)(actor* owner, vector3d* a, vector3d* b, bool* steep);
  // The handle of the pole entity the owner's AI keeps in its pole node;
  // 0 when it keeps none.
  uint32_t (*ai_pole_handle)(actor* owner);
  // The orientations' holds of the current up (an owner without a player
  // interface is never asked): each true while its flag is set and its
  // delay has run out.
  bool (*holds_current_up_1)(actor* owner);
  bool (*holds_current_up_2)(actor* owner);
};
extern service_table<mocomp_controller_services> mocomp_controllers;

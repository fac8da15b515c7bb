#pragma once
// What the animation asks of the hero above the animation area: for the
// motion compensators, his player interface's pole, his holds of the current
// up, his swing lines and the target he hands over for a synchronised pair;
// for the transition rules, his upgrades; for the computed variables, his
// player interface's values; for the wall sprint, his wall-sprint module. The app answers
// every member from the hero's interface and installs them whole; until then
// each answers "no". (The AI's pole node and carry link are the AI's
// answers: als_ai_source, anim/als/computed/als_computed_sources.h.)

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"

class actor;
class entity_base;
class wall_sprint_inode;
struct als_player_values;

struct mocomp_controller_services {
  // The hero's current pole as the owner's player interface keeps it: its
  // two end points in the world and whether it is steep (its angle above
  // 45 degrees); false when the interface holds no pole.
  bool (*player_pole)(actor* owner, vector3d* a, vector3d* b, bool* steep);
  // The orientations' holds of the current up (an owner without a player
  // interface is never asked): each true while its flag is set and its
  // delay has run out.
  bool (*holds_current_up_1)(actor* owner);
  bool (*holds_current_up_2)(actor* owner);
  // The anchor point of the first of the hero's two swing lines that is
  // attached; false when neither is, or without a player interface.
  bool (*get_line_anchor_point)(entity_base* entity, vector3d* out);
  // For a mission-tracked entity with a player interface: the actor of the
  // pending target its player interface hands over (taking it), or null.
  entity_base* (*take_pending_target_actor)(entity_base* entity);
  // The actor of the pending target as take_pending_target_actor finds it,
  // left pending.
  entity_base* (*peek_pending_target_actor)(entity_base* entity);
  // ---- the transition rules ----
  // Whether the process-wide upgrade manager has the upgrade of that name
  // purchased (the app answers from the upgrade store).
  bool (*upgrade_purchased)(uint32_t name);
  // ---- the computed variables ----
  // The player interface's values the computed variables read; false when
  // the owner has no player interface.
  bool (*player_values)(actor* owner, als_player_values* out);
  // ---- the wall sprint's inode (the hero's wall-sprint module) ----
  // The owner's wall-sprint inode, found anew at each call; null without one.
  wall_sprint_inode* (*find_inode)(actor* owner);
  // The inode's frame, read in place: rows side (x), up (y), forward (z) and
  // a position the compensator does not use. Null: no frame.
  const matrix4x4* (*get_frame)(wall_sprint_inode* inode);
  // The blend count: above 1 the actor approaches the frame by 1/n an update.
  int32_t (*get_blend_count)(wall_sprint_inode* inode);
  // x row = normalise(up x forward), y row = up, z row = forward, both as
  // passed; the position row becomes the inode's fixed one.
  void (*set_frame)(wall_sprint_inode* inode, const vector3d& forward, const vector3d& up);
  // The sprint's mode and its surface transition's type, which the
  // wall-sprint states write and the hero's jump choice reads (0 without
  // an inode's answer).
  int32_t (*get_mode)(wall_sprint_inode* inode);
  int32_t (*get_transition_type)(wall_sprint_inode* inode);
};
extern service_table<mocomp_controller_services> mocomp_controllers;

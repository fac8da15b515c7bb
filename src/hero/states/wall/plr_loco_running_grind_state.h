#pragma once
// The hero's run up a wall: entered from the ground when he runs into one,
// it holds him to the wall while "RUN_GRIND" carries him up, turns his body
// from the ground pose to the wall pose between the animation's
// "ROTATE_BEGIN" and "ROTATE_END" markers (head-on) or follows the wall
// (oblique), and ends by jumping off, by a wall sprint, a crawl or a wall
// grind once the animation has played, or when the wall is lost. Gravity and
// standing are off while it runs; the drag it switches off stays off.

#include <cstdint>

#include "ai/framework/states/bases/attack_enabled_state.h"
#include "core/math/vector3d.h"

class actor;

class plr_loco_running_grind_state : public attack_enabled_state {
  MASH_CLASS(plr_loco_running_grind_state, "plr_loco_running_grind_state", attack_enabled_state)

 public:
  plr_loco_running_grind_state();

  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  void deactivate(const state_graph_node* next) override;
  uint32_t frame_advance(float dt) override;
  void collect_required_inodes(std::vector<uint32_t>& list) override;

  // Running grind: hero state id 32 (the changing form).
  virtual void set_player_state(actor* hero);
  // The wall ahead, or to either side, within 1.25 units; none sets no_wall.
  virtual void find_wall();
  // One frame on the wall; false when it is lost.
  virtual bool track_wall(float dt);
  // Head-on within 20 degrees, else oblique by the angle's sign.
  virtual void classify_wall_side();

  // Off the wall: the jump kind and direction by the side, the hero turned
  // away; 106 while the script's mode lock holds.
  uint32_t leave_wall_jump();

  // Names the frame goes by.
  bool follow_wall(float dt) { return track_wall(dt); }
  uint32_t jump_off() { return leave_wall_jump(); }

  // The blend from the entry pose to the wall pose for the markers' times
  // left (begin, end) and their span: 0 before the begin marker, 1 from the
  // end marker on (and for a span of 0), linear between.
  static float rotate_weight(float begin_left, float end_left, float span);
  // Where the hero is held for the new hit point, wall normal and his
  // distance in front of the wall: the distance kept within [0.5, 1.0].
  static vector3d wall_hold_position(const vector3d& hit, const vector3d& normal, float distance);

  uint8_t wall_sprint_allowed;
  uint8_t no_wall;
  uint8_t wall_sprint_released;
  uint8_t pad_grind_;
  float rotate_span;
  float wall_angle;
  int32_t approach_side;
  vector3d entry_facing;
  vector3d entry_up;
};

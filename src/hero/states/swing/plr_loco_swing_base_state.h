#pragma once
// What the hero's two swing states (the launch and the swing itself) share:
// the hero's interfaces bound on entry, hero state id 3, two animation
// blends that follow the swing angle and the sideways angle, and the body
// axes the swing hands to the animation: up along the web (between both
// anchors while two webs hold him), forward along his motion, each through
// one of the hero's axis filters so that neither can flip in one frame.
// The base is never a node of the hero's graphs by itself.

#include <cstdint>
#include <vector>

#include "ai/framework/states/enhanced_state.h"
#include "core/math/vector3d.h"

class actor;
class als_inode;
class quellan_dvx_player_interface;
struct ai_core;
struct axis_filter;
struct physical_interface;

class plr_loco_swing_base_state : public enhanced_state {
  MASH_CLASS(plr_loco_swing_base_state, "plr_loco_swing_base_state", enhanced_state)

 public:
  // Both blends at 0 with weight 0.5; nothing bound.
  plr_loco_swing_base_state();

  // The base's step, then the blends back to their start values.
  void post_unmash() override;
  // The base's activation; the hero's interfaces bound, hero state id 3,
  // and his facing and up filters reset to his own axes.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // The base's frame, then the two blends from the swing block's angles.
  uint32_t frame_advance(float dt) override;
  // The animation module and the aim module.
  void collect_required_inodes(std::vector<uint32_t>& list) override;

  // The filtered body axes for this frame (forward, up) and, with a steer
  // direction, the movement direction the animation reads.
  virtual void update_orientation(float dt, vector3d& forward, vector3d& up, const vector3d* steer);
  // Hero state id 3 (the changing form).
  virtual void set_player_state(actor* hero);

  // Where the web pulls the hero: toward the midpoint of both anchors while
  // both lines swing, else toward the current anchor; straight up when the
  // hero is on that point (closer than 0.1).
  vector3d desired_up() const;
  // One step of an axis filter toward target: a target more than 120
  // degrees from the filtered axis is replaced by a direction square to the
  // axis, and one more than about 107 degrees from the limit by the limit.
  // The filter's 0.3 s average, normalised, is the answer.
  static vector3d filter_swing_axis(float dt, const vector3d& target, const vector3d& limit, axis_filter& filter);

  quellan_dvx_player_interface* hero;  // interface 11 of the actor
  physical_interface* physics;         // interface 1
  als_inode* anim;                     // the AI core's animation module, may be null
  float swing_blend;                   // smoothed swing angle / 360
  float swing_blend_weight;            // weight of the new value
  float side_blend;                    // smoothed side angle, 0..1
  float side_blend_weight;

 protected:
  void reset_blends();
};

// The facing the swing body turns to: the hero's motion (his input
// record), or, when that lies along up, the level direction to his current
// hook point, or his own facing.
vector3d swing_facing(quellan_dvx_player_interface& pi, const vector3d& up);
// The swing's web-hand aiming through the core's look-at module (none: no
// aiming): the first point becomes its left arm's target and the second its
// right arm's, and both arm requests (flag bits 23 and 24) are set, so the
// module's next pass turns the arms toward them; the stop clears the two
// requests and leaves the targets.
void swing_aim_web_hands(ai_core* core, const vector3d& first, const vector3d& second);
void swing_stop_aim_web_hands(ai_core* core);

// The class hash of the aim module the swing states ask for.
uint32_t aim_util_inode_hash();

#pragma once
// The first moment of a swing: "Swing_Launch" plays (off the ground it
// launches the hero first), the hero's late frame is asked for the web shot
// once the animation reaches its "WEB_SHOOT" moment (or its end), and the
// state ends with EXIT_WITH_SUCCESS when the shot's event arrives or the
// animation leaves "Swing_Launch"; an upward velocity is halved then. A
// release of ZIP while the web shot is suppressed turns the launch into a
// zip or, with no zip target, into a fall with both webs let go. The launch
// attaches no web itself: the swing state that follows does.

#include <cstdint>
#include <vector>

#include "entity/events/event_registry.h"
#include "hero/states/swing/plr_loco_swing_base_state.h"

class plr_loco_swing_launch_state : public plr_loco_swing_base_state {
  MASH_CLASS(plr_loco_swing_launch_state, "plr_loco_swing_launch_state", plr_loco_swing_base_state)

 public:
  plr_loco_swing_launch_state() : web_shoot_events(), double_jump_at_launch(0), can_dodge(0) {}

  // The base's step; the event counter empty.
  void post_unmash() override;
  // The counter let go, then the base's.
  void release_members() override;
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  void deactivate(const state_graph_node* next) override;
  uint32_t frame_advance(float dt) override;
  void collect_required_inodes(std::vector<uint32_t>& list) override;

  event_callback_ref web_shoot_events;  // "WEB_SHOOT" raised on the hero while the launch runs
  uint8_t double_jump_at_launch;        // the hero's double-jump flag when the launch began
  uint8_t can_dodge;                    // the node routes EXIT_WITH_DODGE

 private:
  void count_web_shots(bool on);
  uint32_t zip_or_fall();
};

#pragma once
// The hero's switch hits: by hand after INTERACT found a switch, and with a
// web line after RANGED_INTERACT found one. Both run the AI's hit switch
// state with the player interface's switch target, hang the hero on the
// wall without gravity when he came from a crawl or a wall sprint (and stop
// him otherwise), and leave early for a dodge, a strength test or a
// slingshot point.
//
// The ranged action shoots its line at the switch on the animation's
// "WEB_SHOOT" (fast enough to reach it in the time the animation state
// names, an earlier line released first), raises "BEING_WEBBED" on the
// switch when it hits it and lets the line go on "WEB_RELEASE" or when it
// ends. The web yoyo queues such an action directly.

#include <cstdint>

#include "ai/civilian/reactions/hit_switch_state.h"
#include "entity/handles/entity_handle.h"

class quellan_dvx_player_interface;

class plr_hit_switch_action : public hit_switch_action {
 public:
  static constexpr uint32_t class_hash = mash_name_hash("plr_hit_switch_action");
  using hit_switch_action::hit_switch_action;
  uint32_t get_class_hash() const override { return class_hash; }
};

class plr_ranged_hit_switch_action : public plr_hit_switch_action {
 public:
  static constexpr uint32_t class_hash = mash_name_hash("plr_ranged_hit_switch_action");
  plr_ranged_hit_switch_action(ai_core* owner, string_hash id);
  uint32_t get_class_hash() const override { return class_hash; }

  // The line's shots and releases asked for since the last frame, then the
  // hit switch update.
  int32_t update(float dt) override;
  // The signal action's start; no line out; the WEB_SHOOT and WEB_RELEASE
  // listeners on the hero.
  void start() override;
  // The listeners off, the line let go, then the signal action's stop.
  void stop(bool interrupted) override;
  // Always "Ranged_Hit_Switch".
  string_hash get_anim_name() override;
  // "BEING_WEBBED" on the switch, then the hit, once per run.
  void hit_switch() override;
  ~plr_ranged_hit_switch_action() override;

  uint32_t web_line = 0;
  event_callback_ref web_shoot_events;
  event_callback_ref web_release_events;
  entity_handle listened_to = 0;  // the hero the two listeners are on

 private:
  void release_line(quellan_dvx_player_interface* pi);
  void detach_listeners();
};

class plr_hit_switch_state : public hit_switch_state {
  MASH_CLASS(plr_hit_switch_state, "plr_hit_switch_state", hit_switch_state)

 public:
  plr_hit_switch_state();

  // The base's activation and action, hero state 10; from a crawl or a wall
  // sprint the stick-to-wall request, no gravity and the clinging standing
  // flag; the hero's velocity cancelled; whether the graph routes a dodge.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // Clinging flag off, gravity on and any strength-test request dropped,
  // whatever state he came from; then the base's.
  void deactivate(const state_graph_node* next) override;
  // The base's exit and the action's; a dodge only when nothing else
  // leaves; an unnamed strength test and a slingshot point leave at once,
  // over any other exit.
  uint32_t frame_advance(float dt) override;
  // The hand hit, on the player interface's switch target.
  void create_action() override;
  virtual void register_state_id();

  uint8_t dodge_allowed;
  uint8_t pad_plr_hit_switch_[3];

 protected:
  // The switch target of the player interface (0 without one).
  uint32_t player_switch_target() const;
};
static_assert(sizeof(plr_hit_switch_state) == 76);

class plr_ranged_hit_switch_state : public plr_hit_switch_state {
  MASH_CLASS(plr_ranged_hit_switch_state, "plr_ranged_hit_switch_state", plr_hit_switch_state)

 public:
  plr_ranged_hit_switch_state() {}
  // The web line hit, on the player interface's switch target.
  void create_action() override;
};
static_assert(sizeof(plr_ranged_hit_switch_state) == 76);

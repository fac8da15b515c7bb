#pragma once
// The hero between the decision to jump and the moment his feet leave the
// surface. On entry it takes the jump kind the interface chooses, works out
// how high and how far that kind goes, turns the hero for the take-off and
// leaves the kind's launch velocity in the jump layer; it then plays "jump"
// and waits. The zip jumps fasten their webs on the animation's "WEB_SHOOT"
// and launch on its "ANIM_ACTION" (or when "jump" ends first); the others
// launch at the animation's action moment. The launch ends the state with
// EXIT_WITH_SUCCESS. While it runs the hero's state id is 5, the flight's.
//
// A take-off whose animation never reaches its action moment (data without
// the event, a refused request) stays until its graph node's time-out
// ("timeout_with_..."); after 2 s of waiting a debug warning names the kind.

#include <cstdint>
#include <vector>

#include "ai/framework/states/bases/state_bases.h"
#include "core/math/vector3d.h"
#include "entity/events/event_registry.h"

class actor;
class als_inode;
class jump_layer_inode;
class player_jump_info;

class plr_loco_jump_launch_state : public jump_launch_state {
  MASH_CLASS(plr_loco_jump_launch_state, "plr_loco_jump_launch_state", jump_launch_state)

 public:
  // Both counters empty, no override block.
  plr_loco_jump_launch_state() : web_shoot_events(), anim_action_events(), override_jump_info(nullptr) {}
  ~plr_loco_jump_launch_state() override;

  // Both counters let go, the override block destroyed, then the base's.
  void release_members() override;
  // Loaded in place: the base first (the two counters have nothing of their
  // own to fix up), then the override block's presence byte from the prefix
  // stream and, when it is 0xAF, the block where it lies. The block must be
  // a jump description at least as large as the plain one and end inside its
  // stream; anything else faults the load. Whatever the load's outcome, the
  // pointer holds only a block this load checked, or null.
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  // The base's step, both counters empty; a loaded override block gets its
  // own post-load step and is then let go: it lives in pack memory, which
  // neither the destructor nor release_members may delete.
  void post_unmash() override;
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  void deactivate(const state_graph_node* next) override;
  uint32_t frame_advance(float dt) override;

  // "jump" on layer 0, forced (it restarts when it already plays), then the
  // forced animation update of 0.0001 s.
  virtual void request_launch_animation();
  // Nothing at the base's activation: the hero asks for his take-off once
  // the launch is set up (request_launch_animation).
  void start_animation() override {}
  // Hero state id 5 (the changing form).
  virtual void set_player_state(actor* hero);
  // TO_WALL_ANGLE: degrees from world up to the hero's facing within his own
  // side-facing plane; META_LINEAR_BLEND_AMOUNT: that angle over 360, taken
  // in [0, 360).
  virtual void update_wall_angle_params(als_inode* als);

  // ---- the launch by kind (plr_loco_jump_launch_kinds.cpp) ----
  // How high and how far the kind goes: the block's values at the jump
  // charge (at 0 for a hold-to-rise block), scaled up with the hero's
  // progression for the pole, bounce and zip kinds.
  void launch_height_distance(int32_t kind, const player_jump_info& info, float& height, float& distance);
  // The hero turned (and gravity set) for the take-off of the kind.
  void orient_for_launch(int32_t kind);
  // The kind's launch velocity, left in the jump layer.
  // The swing release and the zips may change the height and distance.
  void launch_by_kind(int32_t kind, float charge, bool upside_down, float& height, float& distance);
  // The hold-jump values, the trick presses suppressed, the override block,
  // the hold-to-rise fallback and the launch clearance.
  void finish_launch(int32_t kind, float height, float distance);

  event_callback_ref web_shoot_events;
  event_callback_ref anim_action_events;
  player_jump_info* override_jump_info;  // owned; nothing in the game makes one yet

 private:
  void count_events(bool on);
  void drop_override();
  void shoot_zip_webs();
  void wind_up(int32_t kind);
};

#pragma once
// The hero on a pole: he grabs the pole the pole search chose (a flag pole,
// a horizontal bar, a post), spins round it and lets go into a jump. His
// speed on arrival becomes a spin rate that decays; full turns are counted
// ("TD_POLE_SWINGING" each); the animation is driven with the spin rate and
// his angle about the pole; the launch comes when the pole command is let go
// and his angle lies in the window for the direction the stick picks (at
// once after a full turn). Gravity is off while he hangs on.

#include <cstddef>
#include <cstdint>

#include "ai/framework/states/bases/attack_enabled_state.h"
#include "core/base/service_table.h"
#include "core/math/vector3d.h"
#include "hero/traversal/anchor_queries.h"

class actor;
class quellan_dvx_player_interface;

// The hero's pole-swing tunables (with the hero's data) and the spin rate
// the state keeps, in the interface's pole swing block after the pole search
// record.
struct pole_swing_params {
  float spin_divisor;  // speed per unit of spin rate
  float normal_drag;
  float vertical_pole_drag;
  float swing_held_drag;
  float fast_threshold;
  float fast_jump_charge;
  float medium_threshold;
  float medium_jump_charge;
  float current_spin_rate;
};
static_assert(sizeof(pole_swing_params) == 36);
inline constexpr uint32_t pole_swing_params_offset = 24;
static_assert(pole_swing_params_offset + sizeof(pole_swing_params) <= 80, "inside the 80-byte block");

// The record in the hero's pole swing block (null without the block).
pole_swing_params* pole_swing_params_of(quellan_dvx_player_interface* pi);
// The pole the last kept pole search chose.
pole_record current_pole_record(const quellan_dvx_player_interface& pi);
// The current pole has an entity and rises more than 45 degrees.
bool is_vertical_pole(const quellan_dvx_player_interface& pi);
// The hero's angle about the pole, in [0, 2 pi): the way from the midpoint of
// his two prop hands to his position, in his own frame, measured from
// hanging straight down (0) toward his forward axis (pi / 2).
float pole_swing_angle(const actor* hero);

class plr_loco_pole_swinging_state : public attack_enabled_state {
  MASH_CLASS(plr_loco_pole_swinging_state, "plr_loco_pole_swinging_state", attack_enabled_state)

 public:
  // The five flag bytes and the pole entity cleared; the rest is set on
  // activation.
  plr_loco_pole_swinging_state();

  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  void deactivate(const state_graph_node* next) override;
  uint32_t frame_advance(float dt) override;
  void collect_required_inodes(std::vector<uint32_t>& list) override;

  // Hero state 8 (kept when already 8).
  virtual void register_state_id(actor* hero);
  // Lets go along the direction: the launch kind to the animation, the
  // direction turned by his angle about the pole, the jump charge by the
  // spin rate, the velocity and facing; EXIT_WITH_JUMP.
  virtual uint32_t launch(vector3d direction);
  virtual void attach_to_pole();
  virtual void snap_hand_to_pole();
  // The spin with the three drags and the turn-around on the stick.
  virtual void update_steered_spin(float dt);
  // The spin the frame runs: the spin-down, then the animation's values.
  virtual void update_spin(float dt);
  // The aligned pole axis that runs along his body, pointed against his up
  // axis; false (out unchanged) when neither does.
  virtual bool find_aligned_launch_direction(vector3d& out);
  // The direction, release angle and kind of the launch from the stick.
  virtual void choose_launch();
  virtual bool may_release(float dt);
  virtual float get_min_spin_rate() { return min_spin_rate; }
  virtual float get_max_spin_rate() { return max_spin_rate; }

  // Another name for the aligned-direction query.
  bool get_pole_down(vector3d& out) { return find_aligned_launch_direction(out); }

  // The spin rate a hero moving at `speed` starts at: clamped to [1, 4];
  // 1 without a positive divisor.
  static float starting_spin_rate(float speed, float divisor);
  // Whether the angle lies in the release window round the release angle
  // at the layer's animation rate (start and end wrapped into [0, 2 pi]).
  static bool in_release_window(float angle, float release_angle, float anim_rate);

  static constexpr float min_spin_rate = 1.0f;
  static constexpr float max_spin_rate = 4.0f;

  vector3d pivot;
  vector3d swing_axis;
  vector3d pole_axis_a;  // the first and second aligned directions
  vector3d pole_axis_b;
  vector3d forward_launch;
  vector3d backward_launch;
  vector3d previous_position;
  vector3d launch_direction;
  float pole_inclination;
  float current_angle;
  float turn_angle;
  float release_angle;
  uint8_t release_requested;
  uint8_t boost_flag;
  uint8_t vertical_pole;
  uint8_t spin_down_phase;
  uint8_t full_turn_done;
  uint8_t pad_flags_[3];
  float grip_side;  // 0 a horizontal pole, 1 right hand, 2 left hand
  float turns_after_spin_down;
  float total_turns;
  int32_t launch_kind;  // 0 forward, 1 up, 2 backward, 4 after a full turn
  uint32_t pole_entity;
};
static_assert(offsetof(plr_loco_pole_swinging_state, pivot) == 336);
static_assert(offsetof(plr_loco_pole_swinging_state, pole_axis_a) == 360);
static_assert(offsetof(plr_loco_pole_swinging_state, pole_inclination) == 432);
static_assert(offsetof(plr_loco_pole_swinging_state, release_requested) == 448);
static_assert(offsetof(plr_loco_pole_swinging_state, grip_side) == 456);
static_assert(offsetof(plr_loco_pole_swinging_state, pole_entity) == 472);
static_assert(sizeof(plr_loco_pole_swinging_state) == 476);

#pragma once
// The hero planted on a wall he ran or flew into: snapped to the wall point
// the wallplant probe found, turned to face into the wall (head-on) or along
// it (from the side), held there while "Wallplant" plays, and carried along
// when the wall belongs to a moving entity. He jumps off once the jump
// command is let go and the jump delay has passed; an attack, a wall evade
// or a crawl may take over first. Gravity is off while he is planted.

#include <cstddef>
#include <cstdint>

#include "ai/framework/states/enhanced_state.h"
#include "core/math/vector3d.h"
#include "core/time/countdown_timer.h"

class actor;
class game_control;
class player_interface;

// The hero's plant timings (with the hero's data, in the interface's
// wallplant block): the plant time after which a let-go jump command jumps
// him off, the plant time after which a still-held command counts as let
// go, and the switch that turns the latter on (above 0.0001).
struct wallplant_timing {
  float jump_delay;
  float hold_release_time;
  float hold_release_switch;
};
static_assert(sizeof(wallplant_timing) == 12);

// The timings in the interface's wallplant block; null without the block.
wallplant_timing* wallplant_timing_of(player_interface* pi);

class plr_loco_wallplant_state : public enhanced_state {
  MASH_CLASS(plr_loco_wallplant_state, "plr_loco_wallplant_state", enhanced_state)

 public:
  plr_loco_wallplant_state();

  // After loading: the base's, then the plant timer back to 0.
  void post_unmash() override;
  // The base's: the state owns nothing more.
  void release_members() override;

  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  void deactivate(const state_graph_node* next) override;
  uint32_t frame_advance(float dt) override;

  // Keeps the hero's jump command (the first command control); the word is
  // not read.
  virtual void bind_jump_control(uint32_t unused);
  virtual void unused_slot() {}
  // Hero state 15, the current id moving to the previous one every time.
  virtual void register_state_id(actor* hero);

  // 106 while the script's mode lock holds; else the plant jump is noted
  // (move 2002) and EXIT_WITH_JUMP.
  uint32_t exit_with_jump();
  // 106 while the mode lock holds, else EXIT_WITH_ATTACK.
  uint32_t exit_with_attack();

  // The plant kind (9 head-on, 4 a wall on his right, 6 on his left) for
  // the to-wall angle in degrees: only beyond 120 either way is head-on.
  static float plant_kind(float to_wall_angle);

  vector3d wall_normal;
  float to_wall_angle;           // degrees, (-180, 180]
  countdown_timer plant_timer;   // counts up: seconds planted
  uint8_t released;
  uint8_t pad_released_[3];
  game_control* jump_control;    // not owned
};
static_assert(offsetof(plr_loco_wallplant_state, wall_normal) == 64);
static_assert(offsetof(plr_loco_wallplant_state, plant_timer) == 80);
static_assert(offsetof(plr_loco_wallplant_state, jump_control) == 88);
static_assert(sizeof(plr_loco_wallplant_state) == 92);

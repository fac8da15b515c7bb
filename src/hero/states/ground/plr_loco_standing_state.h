#pragma once
// The hero on the ground: standing idle, walking and running under the
// stick. Each frame it looks ahead for walls and low obstacles, smooths the
// run speed into the animation, idles differently on a vehicle or at a
// ledge, carries out on its first frame the move queued for its arrival,
// and offers its exits in a fixed order, each only when its graph node names
// a follow-up for it. It writes the hero's transform only from the hero's
// AI frame, where it runs.

#include <cstdint>

#include "ai/framework/states/bases/attack_enabled_state.h"
#include "core/math/smoothing/float_spring.h"
#include "core/math/vector3d.h"
#include "core/time/countdown_timer.h"

class actor;
class als_inode;
class game_control;
class quellan_dvx_player_interface;
struct line_info;
struct physical_interface;

class plr_loco_standing_state : public attack_enabled_state {
  MASH_CLASS(plr_loco_standing_state, "plr_loco_standing_state", attack_enabled_state)

 public:
  // Speed fraction 0, the spring at its defaults, the timers at 0.
  plr_loco_standing_state();

  // The base step, then the spring and the two obstacle timers reset.
  void post_unmash() override;
  void release_members() override;
  // The base first, then the spring and the three timers (nothing of their
  // own to fix up).
  void unmash(mash_info& info, void* owner, uint32_t section) override;

  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  void deactivate(const state_graph_node* next) override;
  uint32_t frame_advance(float dt) override;
  // The animation layer and the action processor.
  void collect_required_inodes(std::vector<uint32_t>& list) override;

  // The meta blend values (the run speed and the wall-angle weight).
  void update_blend(float dt) override;
  // "Fall_Land" after a landing, else "Idle_Walk_Run".
  string_hash get_entry_anim() override;

  // By the previous hero state: swing, falling, jump, wall grind and trick
  // land; combat lands unless the hero stood firmly.
  virtual bool is_landing_entry();
  // The exit commands and the handles flags from the graph node; the word is
  // not read.
  virtual void bind_exit_commands(uint32_t word);
  // Standing: hero state id 1 (the changing form).
  virtual void set_player_state(actor* hero);
  // The dash timers, then the run speed.
  virtual void update_dash(float dt);
  // The run speed fraction moved toward the stick's target.
  virtual void update_run_speed(float dt);
  // The ordered request checks (first match wins).
  virtual uint32_t check_input_exits(float dt);
  // The three probes ahead and what they found.
  virtual void detect_obstacle(float dt);
  virtual void classify_obstacle(float angle, const line_info& hit);
  virtual void orient_to_obstacle(const vector3d& normal);

  // On a vehicle or at a ledge the AI core's idle type is 2.
  void check_ledge_idle(float dt);
  // Where a fall the base frame reports leads: a wall sprint (or its
  // transition), a crawl surface, or the fall.
  uint32_t fall_exits(float dt);

  // Names the frame steps go by.
  uint32_t check_transitions(float dt) { return check_input_exits(dt); }
  void probe_obstacles(float dt) { detect_obstacle(dt); }

  vector3d entry_motion;    // the physical interface's three floats after the velocity, at activation
  float run_speed_pct;
  float dash_recover_time;
  float dash_time;
  float sprint_hold_time;
  float_spring wall_angle_spring;
  uint8_t handles_pick_up;
  uint8_t handles_attack;
  uint8_t handles_dodge;
  uint8_t handles_hit_switch;
  uint8_t handles_ranged_hit_switch;
  uint8_t handles_crawl;
  uint8_t started;
  uint8_t fresh_start;
  uint8_t landing;
  uint8_t obstacle_engaged;
  uint8_t process_queued_move;  // for the first frame after an activation without an argument
  uint8_t pad_standing_;
  int32_t obstacle_kind;   // 0 none, 1 blocked corner, 2 high wall, 3 waist-high, 4 low, 5 hop
  float obstacle_angle;    // degrees from the move direction to the wall; 0 head-on
  int32_t approach_side;   // 0 none, 1 head-on, 2 oblique negative, 3 oblique positive
  countdown_timer obstacle_time;
  countdown_timer facing_wall_time;
  int32_t exit_counter;
  countdown_timer crawl_check_time;  // the push timer of the timed crawl attach
  int32_t airborne_frames;
  game_control* zip_command;
  game_control* wall_sprint_command;
  game_control* yoyo_command;

 private:
  // handles_exit_code(code, false), answered from the base's cache once it
  // holds the code.
  bool handles(uint32_t code);
  uint32_t run_queued_move();
  uint32_t obstacle_exits(float dt);
  uint32_t finish(uint32_t code);
};

#pragma once
// The hero in the air after a jump launch. Each frame the shared flight
// step moves him on and finds landings and surface hits; then the
// hold-to-rise jump and the air steering run, and the ways a flight can end
// are tried in a fixed order (crawl onto a wall, wall sprint, evade, ranged
// switch hit, wall grind, a fall, swing, zip, splat save, dodge, attack,
// pole swing, put-downs, wall plant, double jump, yoyo). The first that
// applies ends the frame with its exit code; each is offered only when the
// graph node names a follow-up for it. The falling and wall grind states
// derive from this class and run its frame.

#include <cstdint>

#include "ai/framework/states/bases/state_bases.h"
#include "core/math/vector3d.h"
#include "physics/collision/queries/line_info.h"

class actor;
class game_control;
class player_jump_info;

class plr_loco_jump_fly_state : public jump_fly_state {
  MASH_CLASS(plr_loco_jump_fly_state, "plr_loco_jump_fly_state", jump_fly_state)

 public:
  plr_loco_jump_fly_state();

  // The base's fix-up, then the spare line reset and the flight clock at 0.
  void post_unmash() override;
  void release_members() override;
  // The base first; the spare line and the members behind it have nothing of
  // their own to fix up. The falling state loads with this one too.
  void unmash(mash_info& info, void* owner, uint32_t section) override;

  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // Shared with the falling state: gravity, standing, drag and webs back
  // to the ground's, the jump ended.
  void deactivate(const state_graph_node* next) override;
  uint32_t frame_advance(float dt) override;
  // The animation layer and the action processor.
  void collect_required_inodes(std::vector<uint32_t>& list) override;

  // "jump", unless layer 0 already plays "jump" or "Double_Jump".
  void request_air_animation() override;
  // After a slingshot point the landing is left alone; else the base's.
  uint32_t on_landed(float fall_speed, uint32_t code) override;
  // The collision values, the impact damage and its splat, the hit-surface
  // animation; a ceiling ends the hold-to-rise jump.
  uint32_t on_surface_hit(const vector3d& normal, const vector3d& velocity, uint32_t code) override;

  // ---- helpers of the frame ----
  // On crawl jumps: keeps the hero facing along the wall he jumped from;
  // without a wall the flight becomes a fall.
  virtual uint32_t follow_crawl_jump_wall(float dt, uint32_t code, bool follow);
  // The hold-to-rise jump; false while it rises (no air steering then).
  virtual bool update_hold_jump(float dt);
  // Pushes a hero hanging still against geometry away from it.
  virtual void push_out_of_obstruction(float dt);
  // The exit commands and the handles flags from the graph node; the word
  // is not read.
  virtual void bind_exit_commands(uint32_t word);
  virtual bool can_crawl();
  // The jump control is down and the node routes the wall plant.
  virtual bool wants_wallplant();
  // Once per flight, with the permission of the interface, not during a
  // double jump or splat save.
  virtual bool can_double_jump();
  virtual void start_double_jump();
  virtual bool can_swing();
  virtual bool try_zip();
  // A wall beside the hero to grind along; on true the hero interface's
  // surface line holds it.
  virtual bool find_wall_grind();
  // The wall grind state answers from its phase.
  virtual bool is_wall_grind_attached() { return false; }
  // Jump: hero state id 5 (the changing form).
  virtual void set_player_state(actor* hero);

  // The running jump's description (null without one).
  player_jump_info* jump_info() const;

  line_info spare_line;
  game_control* zip_command;
  game_control* wall_sprint_command;
  game_control* jump_command;
  game_control* double_jump_command;
  game_control* yoyo_command;
  float flight_time;
  float stuck_time;
  vector3d last_position;
  float hold_distance_mark;
  uint8_t handles_attack;
  uint8_t handles_dodge;
  uint8_t handles_ranged_hit_switch;
  uint8_t double_jump_used;
};

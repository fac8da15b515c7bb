#pragma once
// The hero's evades: a short dodge whose direction comes from the movement
// stick, seen from the hero or, while he has a focus target, from that
// target.
//
// plr_loco_evade_state is the dodge on the ground and owns the frame: a jump
// (pressed and let go during the move) or an attack asked for during the
// move is kept for a moment and taken when the move ends or reaches its
// early-exit point; running off an edge drops into a fall at once; a block
// asked for once the animation allows it wins. The air evade launches him on
// a short arc in the chosen direction without turning him and ends in a
// double jump while one is left. The wall evade turns him on the wall, keeps
// gravity off until the move's end pulls him back into the wall, and then
// carries on as a wall sprint (stick pushed) or a crawl.
//
// While any evade runs the hero's damage interface ignores damage.

#include <cstdint>
#include <vector>

#include "ai/framework/states/bases/attack_enabled_state.h"
#include "core/math/vector3d.h"
#include "entity/events/event_registry.h"
#include "entity/handles/entity_handle.h"

class actor;
class als_inode;

class plr_loco_evade_state : public attack_enabled_state {
  MASH_CLASS(plr_loco_evade_state, "plr_loco_evade_state", attack_enabled_state)

 public:
  plr_loco_evade_state();

  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  void deactivate(const state_graph_node* next) override;
  uint32_t frame_advance(float dt) override;

  // The layer's movement direction, forward and destination (nothing while
  // the animation allows free movement).
  virtual void update_als_vectors(als_inode* als);
  // The ALS state the evade plays.
  virtual uint32_t get_als_state_name() const;
  // The hero command that starts this evade (EVADE).
  virtual uint32_t get_command_index() const;
  // Hero state 16 (the always form).
  virtual void register_state_id(actor* hero);
  // A jump held when the evade starts must be let go before it counts;
  // later, with the evade let go and jump held, the jump is armed again.
  virtual void update_jump_arming(bool starting);
  // The buffered jump taken: a bounce jump while the stick is pushed.
  virtual uint32_t exit_with_jump();
  virtual uint32_t exit_with_attack();
  // The move has played: the layer left the evade's state, or has been
  // leaving it for a frame (or the animation says the evade may end).
  virtual bool move_finished();
  // The direction of the evade from the stick (or the forced direction),
  // about the focus target when there is one; turns the hero.
  virtual void choose_direction();
  virtual void update_pace();
  // The direction kind for the stick's angle (degrees, (-180, 180]) from
  // the hero's facing within a cone of half width w: 10 ahead (sign +1),
  // 9 behind (sign -1), else 6 left or 4 right (sign kept).
  virtual void classify_direction(float angle, float half_width);
  // A focus target that ends up behind the evade turns it round.
  virtual void face_focus_target(float dt);
  // The names the evade's loading and animation side know two of these by.
  void choose_evade_direction(float angle, float cone) { classify_direction(angle, cone); }
  uint32_t get_attack_exit_code() { return exit_with_attack(); }

  // The hero turned to face `facing` about `up`, standing where he is; a
  // facing along the up keeps his forward.
  void turn_hero(const vector3d& facing, const vector3d& up);

  // ---- fields (after attack_enabled_state's 336 bytes) ----
  uint8_t jump_released;  // jump was up at least once since activation
  uint8_t pad_evade_[3];
  uint32_t pending_exit;          // 106 none, 60 jump, 15 attack
  int32_t pending_attack_index;   // 38 none
  float pending_time;             // seconds the buffered exit stays valid
  int32_t evade_direction;        // 10 forward, 9 back, 6 left, 4 right
  float evade_sign;               // +1, or -1 after a backward classification
  float exit_marker;              // 1: the layer's leaving was seen once
  vector3d destination;           // DESIRED_DESTINATION
  vector3d desired_forward;       // DESIRED_FORWARD_VECTOR
  entity_handle focus_target;     // taken at activation; 0 none
};
static_assert(offsetof(plr_loco_evade_state, jump_released) == 336);
static_assert(offsetof(plr_loco_evade_state, evade_direction) == 352);
static_assert(offsetof(plr_loco_evade_state, destination) == 364);
static_assert(offsetof(plr_loco_evade_state, focus_target) == 388);
static_assert(sizeof(plr_loco_evade_state) == 392);

class plr_loco_air_evade_state : public plr_loco_evade_state {
  MASH_CLASS(plr_loco_air_evade_state, "plr_loco_air_evade_state", plr_loco_evade_state)

 public:
  plr_loco_air_evade_state();

  // The evade's activation, then the launch on its arc.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // The evade's deactivation, then an evade lock-out of 0.9 s.
  void deactivate(const state_graph_node* next) override;
  void collect_required_inodes(std::vector<uint32_t>& list) override;

  // The held facing as the layer's forward, nothing else.
  void update_als_vectors(als_inode* als) override;
  uint32_t get_als_state_name() const override;
  uint32_t get_command_index() const override;
  void update_jump_arming(bool) override {}
  // A double jump while one is left, else the evade just ends.
  uint32_t exit_with_jump() override;
  // The stick's horizontal direction classified; the hero is not turned.
  void choose_direction() override;
  void update_pace() override {}
  void face_focus_target(float) override {}

  // The velocity of the launch for the direction kind, the hero's forward
  // and right axes and his horizontal speed.
  static vector3d launch_velocity(int32_t kind, const vector3d& forward, const vector3d& right, float speed);
  void launch();

  vector3d evade_forward;  // the facing the air evade holds
};
static_assert(sizeof(plr_loco_air_evade_state) == 404);

class plr_loco_wall_evade_state : public plr_loco_evade_state {
  MASH_CLASS(plr_loco_wall_evade_state, "plr_loco_wall_evade_state", plr_loco_evade_state)

 public:
  plr_loco_wall_evade_state();

  // The base's, then the four listener records zeroed (they are filled at
  // activation).
  void post_unmash() override;
  // The evade's activation, then the hero turned onto the wall, gravity off
  // and the four animation events listened to.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // Straight-down gravity back, the webs let go, the listeners detached,
  // then the evade's deactivation.
  void deactivate(const state_graph_node* next) override;
  // The evade's frame, then the animation's events and the way off the
  // wall at the move's end.
  uint32_t frame_advance(float dt) override;
  void collect_required_inodes(std::vector<uint32_t>& list) override;

  uint32_t get_als_state_name() const override;
  // Hero state 17.
  void register_state_id(actor* hero) override;
  uint32_t exit_with_attack() override;

  event_callback_ref move_begin_events;
  event_callback_ref move_end_events;
  event_callback_ref web_shoot_events;
  event_callback_ref web_release_events;
  vector3d wall_normal;  // unit
};
static_assert(offsetof(plr_loco_wall_evade_state, move_begin_events) == 392);
static_assert(sizeof(plr_loco_wall_evade_state) == 436);

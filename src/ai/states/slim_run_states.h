#pragma once
// The states that let an actor's behaviour machines drive it: an idle, a
// combat and a synchronised-animation state whose every frame runs the
// actor's main behaviour controller, lets the base state do its work, hands
// the base's exit code to the controller and turns a pending behaviour
// request into an exit. The idle state also decides by itself when the
// actor hops over a vehicle in its way and when an actor spawned on a wall
// attaches to it. They keep nothing of their own: what they read and write
// lives in the actor's core, its basic module and its animation layers.

#include <cstdint>
#include <vector>

#include "ai/framework/combat/combat_state.h"
#include "ai/framework/states/bases/state_bases.h"
#include "ai/states/generic_sync_states.h"
#include "core/math/vector3d.h"
#include "core/strings/string_hash.h"

class ai_basic_inode;
class entity_base;

// The reset codes the states hand the controllers when they bind them.
inline constexpr int32_t slim_reset_idle = 0;
inline constexpr int32_t slim_reset_combat = 1;
inline constexpr int32_t slim_reset_sync_anim = 2;

// The idle state's skip of the behaviour machine at a machine's start.
inline constexpr float slim_idle_skip_time = 0.1f;
// How far ahead the idle state looks for a vehicle to hop.
inline constexpr float slim_hop_probe_length = 3.0f;

// The exit a pending behaviour request (0 physics, 1 attack, 2 take
// hostage) turns into; NO_EXIT for any other code.
uint32_t slim_request_exit(int32_t request);

// The bindings, the mapping and the deactivation shared by the three
// states; state is the activated state.
void slim_bind_controllers(enhanced_state* state, int32_t reset_code);
void slim_set_main_machine(enhanced_state* state);
// code handed to the main controller and every controller chained behind it.
void slim_store_exit_code(enhanced_state* state, uint32_t code);
// Steps (update) and frame-updates the main controller.
void slim_update_main(enhanced_state* state, float dt);
void slim_frame_main(enhanced_state* state, float dt);
uint32_t slim_map_request(enhanced_state* state, uint32_t code);
void slim_common_deactivate(enhanced_state* state);

// The geometry of the obstacle hop. The angle between two unit directions,
// the dot product held to [-1, 1] so that rounding never makes it NaN.
float slim_angle_between(const vector3d& a, const vector3d& b);
// The probe's hit point lies within 45 degrees of the actor's facing.
bool slim_hop_hit_in_front(const vector3d& actor_position, const vector3d& actor_forward, const vector3d& hit);
// The hop direction in the vehicle's frame (its rows: right, forward).
vector3d slim_hop_direction(const vector3d& vehicle_position, const vector3d& vehicle_right,
                            const vector3d& vehicle_forward, const vector3d& actor_position,
                            const vector3d& actor_forward);

class generic_slim_biped_idle_state : public biped_idle_state {
  MASH_CLASS(generic_slim_biped_idle_state, "generic_slim_biped_idle_state", biped_idle_state)

 public:
  generic_slim_biped_idle_state() {}

  // The idle activation; idle skip set when the state starts a machine;
  // controllers bound with reset code 0; the standing interface told.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  void deactivate(const state_graph_node* next) override;
  // Obstacle hop, attaching to a wall, then the controller and the base.
  uint32_t frame_advance(float dt) override;
  // The basic module and the animation module.
  void collect_required_inodes(std::vector<uint32_t>& list) override;
  bool is_slim_run() override { return true; }
  // True when the actor starts hopping over the vehicle in front of it:
  // slots, animation variables and categories are then set for the hop.
  bool check_obstacle_hop() override;
  // The basic module's slim_als_category.
  virtual string_hash* get_als_category(string_hash* out);
};

class generic_slim_combat_state : public combat_state {
  MASH_CLASS(generic_slim_combat_state, "generic_slim_combat_state", combat_state)

 public:
  generic_slim_combat_state() {}

  // The combat activation; combat skip when entered from "Wounded";
  // controllers bound with reset code 1; "STARTING_AN_ATTACK" raised.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  void deactivate(const state_graph_node* next) override;
  uint32_t frame_advance(float dt) override;
  // The combat brain, the basic module and the animation module.
  void collect_required_inodes(std::vector<uint32_t>& list) override;
  bool is_slim_run() override { return true; }
  // The next attack request with dt 0.
  int32_t get_initial_move_request(int32_t* arg) override;
  // The head of the basic module's attack queue (-1 when empty) into *arg;
  // 21 with an entry, 38 without.
  int32_t choose_move_request(float dt, int32_t* arg) override;
  // A move started: the attack target joins the targets and the queue's
  // head is popped.
  void on_move_started() override;
  // The pop itself: true when an entry left the queue.
  bool begin_next_attack();
  // "slim_combat_als_category" (default "combat"), hashed.
  string_hash* get_combat_als_category(string_hash* out) const override;
};

class generic_slim_sync_anim_state : public generic_sync_anim_state {
  MASH_CLASS(generic_slim_sync_anim_state, "generic_slim_sync_anim_state", generic_sync_anim_state)

 public:
  generic_slim_sync_anim_state() {}

  // The synchronised activation, the capture set-up, the controllers bound
  // with reset code 2.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // A capture that ends frees the captive.
  void deactivate(const state_graph_node* next) override;
  uint32_t frame_advance(float dt) override;
  void collect_required_inodes(std::vector<uint32_t>& list) override;
  bool is_slim_run() override { return true; }
};

// Binds the three states to the class registry and the state factory.
void bind_slim_run_state_classes();

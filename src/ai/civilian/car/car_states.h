#pragma once
// The states that let an AI actor take a car and use it: find a usable car,
// walk to its door, break in, get in (pulling out whoever sits in the seat),
// wait for the car to stop, drive it, fight or shoot from it, and get out.
// Which follows which is the state graphs' business, through exit codes:
// 64 enter, 65 exit, 66 drive, 67 shoot from the car, 88 car combat.
//
// A typical theft: find_car_state -> go_to_car_state -> steal_car_state
// (the steal layer: the run to the door, then the break-in animation) ->
// enter_car_state -> wait_for_car_stop_state -> drive_car_state ->
// exit_car_state.

#include <cstdint>
#include <vector>

#include "ai/framework/states/bases/anim_play_states.h"
#include "ai/framework/states/bases/state_bases.h"
#include "ai/names/state_exit_code.h"
#include "ai/states/layer_control_states.h"
#include "entity/handles/entity_handle.h"

class ai_car_inode;

// The car module of the state's actor, or null.
ai_car_inode* state_car_module(const enhanced_state& s);

// Starts a car search unless the module still holds a car; ends with 1 once
// the search has found a car, 2 when it found none.
class find_car_state : public biped_idle_state {
  MASH_CLASS(find_car_state, "find_car_state", biped_idle_state)

 public:
  find_car_state() {}
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  uint32_t frame_advance(float dt) override;
  void collect_required_inodes(std::vector<uint32_t>& list) override;
};

// Walks to the seat's door of the car taken; the car is told to stop.
class go_to_car_state : public generic_wait_for_movement_state {
  MASH_CLASS(go_to_car_state, "go_to_car_state", generic_wait_for_movement_state)

 public:
  go_to_car_state() {}
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  uint32_t frame_advance(float dt) override;
  void collect_required_inodes(std::vector<uint32_t>& list) override;
};

// Launches the steal layer (the run to the car, then the break-in
// animation). Leaving it before boarding, with no search running, gives the
// car back.
class steal_car_state : public launch_layer_state {
  MASH_CLASS(steal_car_state, "steal_car_state", launch_layer_state)

 public:
  steal_car_state() {}
  void deactivate(const state_graph_node* next) override;
  resource_key* get_layer_key(resource_key* out) const override;
  void collect_required_inodes(std::vector<uint32_t>& list) override;
};

// In both car animations the car is the master of the synchronised pair and
// the actor its slave: the car plays its door's reaction ("Enter_Car_DF_React"
// ... by seat 0-3, else the node's "slave_als_category") and the actor the
// node's "master_als_category", on the seat's door layer (10-13 for seats
// 0-3, else 0).
string_hash car_sync_master_category(const sync_anim_state& s, uint32_t seat, bool entering);
uint32_t car_sync_layer(uint32_t seat);

#define RUVADE_CAR_SYNC_HOOKS                                                                   \
  string_hash get_master_category() override { return car_sync_master_category(*this, sync_seat(), entering()); } \
  string_hash get_slave_category() override { return sync_anim_state::get_master_category(); }                 \
  uint32_t get_sync_layer() override { return car_sync_layer(sync_seat()); }                                    \
  entity_base* get_slave_entity() override;                                                                     \
  bool is_layer_leaving(const als_inode* als, string_hash category, int32_t layer) override {                   \
    return sync_anim_finished(als, category, layer);                                                            \
  }                                                                                                             \
  void collect_required_inodes(std::vector<uint32_t>& list) override;

class enter_car_state : public sync_anim_state {
  MASH_CLASS(enter_car_state, "enter_car_state", sync_anim_state)

 public:
  enter_car_state() {}
  // The pair's activation; then the occupant of the target seat, when it is
  // an AI actor with a car module, leaves at once.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  void deactivate(const state_graph_node* next) override;
  // When the car is there and the animation ended (well or not), the actor
  // boards; 106 while it plays; then 1 inside, 2 outside.
  uint32_t frame_advance(float dt) override;
  // The car taken (null without a car module).
  entity_base* get_master_entity() override;
  RUVADE_CAR_SYNC_HOOKS

 private:
  uint32_t sync_seat();
  static bool entering() { return true; }
};

class exit_car_state : public sync_anim_state {
  MASH_CLASS(exit_car_state, "exit_car_state", sync_anim_state)

 public:
  exit_car_state() : exit_car(0), exit_seat(6) {}
  // Remembers the car and the seat, unlinks the actor, the pair's
  // activation, then the actor is out (not announced).
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // Out (announced), the car released, "AI_GET_OUT_OF_CAR_FINISHED".
  void deactivate(const state_graph_node* next) override;
  // The remembered car.
  entity_base* get_master_entity() override;
  RUVADE_CAR_SYNC_HOOKS

  entity_handle exit_car;  // the car left, copied on activation
  uint32_t exit_seat;      // its seat

 private:
  uint32_t sync_seat() const { return exit_seat; }
  static bool entering() { return false; }
};
#undef RUVADE_CAR_SYNC_HOOKS

// Sets the car's purpose to stop while the actor sits in it; 1 once it has
// stopped (or the car or the seat is gone).
class wait_for_car_stop_state : public enhanced_state {
  MASH_CLASS(wait_for_car_stop_state, "wait_for_car_stop_state", enhanced_state)

 public:
  wait_for_car_stop_state() {}
  uint32_t frame_advance(float dt) override;
  void collect_required_inodes(std::vector<uint32_t>& list) override;
};

// Sits in the car and decides when to get out or to fight from it.
class force_drive_car_state : public enhanced_state {
  MASH_CLASS(force_drive_car_state, "force_drive_car_state", enhanced_state)

 public:
  force_drive_car_state() {}
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  uint32_t frame_advance(float dt) override;
  void collect_required_inodes(std::vector<uint32_t>& list) override;

  uint8_t own_byte;  // cleared on activation
  uint8_t pad_force_drive_[3];
};

// The same; the driver makes the car drive off, and the state's time-out
// does not run while the hero is near.
class drive_car_state : public force_drive_car_state {
  MASH_CLASS(drive_car_state, "drive_car_state", force_drive_car_state)

 public:
  drive_car_state() {}
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  void deactivate(const state_graph_node* next) override;
  uint32_t frame_advance(float dt) override;
  void collect_required_inodes(std::vector<uint32_t>& list) override;
};

// Sits in a car on which someone fights; the windows are hidden.
class car_combat_state : public biped_idle_state {
  MASH_CLASS(car_combat_state, "car_combat_state", biped_idle_state)

 public:
  car_combat_state() {}
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  uint32_t frame_advance(float dt) override;
  void collect_required_inodes(std::vector<uint32_t>& list) override;
};

// Shoots from the car while a combat target is within 45 or shooting is
// forced.
class car_shooting_state : public biped_idle_state {
  MASH_CLASS(car_shooting_state, "car_shooting_state", biped_idle_state)

 public:
  car_shooting_state() {}
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  uint32_t frame_advance(float dt) override;
  void collect_required_inodes(std::vector<uint32_t>& list) override;
};

// Binds the car module and the car states to the class registry and the
// state factory (world start-up, with the other AI state classes).
void bind_car_state_classes();

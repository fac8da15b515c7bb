#pragma once
// The wandering ped's states: it wanders target after target, stops to
// watch or cheer, backs off from a close friendly hero, dodges cars and
// bumps, plays an animation it is asked for, falls, dies and flees. Each
// finds the ped's wander module through its core and talks to it; the
// graph maps their exit codes to the next state.

#include <cstdint>
#include <vector>

#include "ai/framework/states/bases/anim_play_states.h"
#include "ai/locomotion/jump/fall_state.h"
#include "ai/states/layer_control_states.h"
#include "ai/states/reactions/death_state.h"
#include "core/strings/string_hash.h"

class ai_wander_inode;

// Walks the wander module's targets; leaves for watching (35), backing off
// (48), a manual animation (31) or, hidden or stuck, with failure.
class wander_state : public generic_wait_for_movement_state {
  MASH_CLASS(wander_state, "wander_state", generic_wait_for_movement_state)

 public:
  wander_state() {}

  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  void deactivate(const state_graph_node* next) override;
  uint32_t frame_advance(float dt) override;
  void collect_required_inodes(std::vector<uint32_t>& list) override;
};

// Stands and watches (or cheers) the watch destination; every quarter
// second it looks again and leaves for flight (33), backing off (48) or,
// with nothing left to watch, success.
class ped_watch_state : public generic_wait_for_movement_state {
  MASH_CLASS(ped_watch_state, "ped_watch_state", generic_wait_for_movement_state)

 public:
  ped_watch_state() {}

  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  void deactivate(const state_graph_node* next) override;
  uint32_t frame_advance(float dt) override;
  void collect_required_inodes(std::vector<uint32_t>& list) override;

  float check_timer;
};

// A flight that waits for its goto to end.
class ped_fleeing_state : public generic_wait_for_movement_state {
  MASH_CLASS(ped_fleeing_state, "ped_fleeing_state", generic_wait_for_movement_state)

 public:
  ped_fleeing_state() {}
};

// Steps back from a close friendly hero until he is 4.5 x the threat scale
// away, then watches (red suit) or flees (black suit).
class backup_state : public play_single_anim_state {
  MASH_CLASS(backup_state, "backup_state", play_single_anim_state)

 public:
  backup_state() {}

  uint32_t frame_advance(float dt) override;
  void collect_required_inodes(std::vector<uint32_t>& list) override;
  // "Backup_Black" or "Backup_Red".
  string_hash* get_als_category(string_hash* out) const override;
};

// Plays the pending reaction of the wander module, with looking at things
// held off meanwhile.
class dodge_car_state : public play_single_anim_state {
  MASH_CLASS(dodge_car_state, "dodge_car_state", play_single_anim_state)

 public:
  dodge_car_state() : reaction(0), saved_look_at(0), pad_dodge_{} {}

  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  void deactivate(const state_graph_node* next) override;
  void collect_required_inodes(std::vector<uint32_t>& list) override;
  // The dodge animation of the reaction taken on activation.
  string_hash* get_als_category(string_hash* out) const override;

  uint8_t reaction;       // the code taken from the wander module
  uint8_t saved_look_at;  // LOOK_AT_ALLOWED at activation
  uint8_t pad_dodge_[2];
};
static_assert(sizeof(dodge_car_state) == 344);

// Plays the wander module's "manual_cat" once and empties it.
class manual_state : public play_single_anim_state {
  MASH_CLASS(manual_state, "manual_state", play_single_anim_state)

 public:
  manual_state() : anim_name() {}

  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  void deactivate(const state_graph_node* next) override;
  void collect_required_inodes(std::vector<uint32_t>& list) override;
  string_hash* get_als_category(string_hash* out) const override;

  string_hash anim_name;
};
static_assert(sizeof(manual_state) == 344);

// A ped's death: the ped looks for the nearest sidewalk again should it
// come back.
class ped_death_state : public death_state {
  MASH_CLASS(ped_death_state, "ped_death_state", death_state)

 public:
  ped_death_state() {}

  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  void collect_required_inodes(std::vector<uint32_t>& list) override;
};

// A ped's fall, announced to scripts with "FALLING" and "FELL".
class ped_fall_state : public fall_state {
  MASH_CLASS(ped_fall_state, "ped_fall_state", fall_state)

 public:
  ped_fall_state() {}

  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  void deactivate(const state_graph_node* next) override;
};

// Binds the classes to the class registry and the state factory.
void bind_ped_state_classes();

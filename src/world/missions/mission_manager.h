#pragma once
// The mission manager: acts, districts, the game clock and time of day.
// Created by the app and reached through a process-wide pointer.
//
// TODO(world): everything the manager does; for now it keeps the words the
// game frame and the game flow read, and its frame records its call.

#include <cstdint>

#include "core/strings/mstring.h"

class mission_manager {
 public:
  mission_manager();
  ~mission_manager();

  // Between two missions (no mission running).
  bool is_between_missions() const { return between_missions; }
  void frame(float dt);
  // Carries out the pending mission restart (with 1).
  void restart_mission(int flag);

  // A mission is running.
  bool is_in_mission() const { return !between_missions; }
  // Ends the running mission: the upgrades purchased for it only go back.
  // TODO(world): the mission's end itself; until missions run only the call
  // is recorded.
  void end_mission(int a, int b);
  // Places the hero when a loaded save holds no position for it.
  // TODO(world): the act's start placement.
  void place_hero();

  // The manager's block of the save payload, always save_block_size bytes.
  // TODO(world): the block's fields; until the manager keeps acts and the
  // clock it keeps the bytes it was given and hands them back.
  static constexpr uint32_t save_block_size = 20;
  void write_save_block(uint8_t* out) const;
  void read_save_block(const uint8_t* in);

  bool between_missions;        // true at construction: no mission runs yet
  uint32_t pending_transition;  // non-zero while a change of mission is due
  bool restart_pending;         // a mission restart waits for the world load

  // Installs the act's sky set of that name (empty: the act's default),
  // unless one is installed and force is clear. TODO(world): the sky sets.
  void ensure_sky_set(const char* name, bool force);
  // The installed sky set; null until one is installed.
  void* sky_set = nullptr;
  // The running mission's name; empty between missions.
  // TODO(world): the running mission's data.
  mString running_mission_name;
  // Saving allowed during a mission: the first for the autosave, the second
  // for the save flow's storage handling.
  bool autosave_allowed = false;
  bool storage_save_allowed = false;
  uint8_t save_block[save_block_size] = {};

  // ---- what the world-state conditions read ----
  // The act the story is in, 0 to 2. TODO(world): the acts themselves set
  // it; until then it stays 0 unless a test or the game flow sets it.
  uint32_t get_current_act() const { return current_act; }
  uint32_t current_act = 0;
  // The three condition counters ("hood1" to "hood3"), 0 for an index
  // outside them. TODO(world): nothing raises them yet, so they stay 0.
  int32_t get_condition_counter(uint32_t index) const { return index < 3 ? condition_counters[index] : 0; }
  int32_t condition_counters[3] = {};
  // Game meter 1 (the hero's dvx meter) as the meter manager holds it; 0
  // while there is no meter manager or no such meter.
  float get_meter_one_value() const;
};

extern mission_manager* g_mission_manager;

// The hero-reflex statistics' end of a session. TODO(world).
void hero_reflex_statistics_end();

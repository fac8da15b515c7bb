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
};

extern mission_manager* g_mission_manager;

// The hero-reflex statistics' end of a session. TODO(world).
void hero_reflex_statistics_end();

#pragma once
// The zombie manager: real zombies and the impostor slots of the crowd.
// Created by the app and reached through a process-wide pointer. Its crowd
// does the work: placing impostors (zombie_impostor_place), choosing the
// pool's zombie that replaces one (spawn_from_pool) and clearing the pool.

#include "world/zombies/zombie_crowd.h"

class zombie_manager {
 public:
  zombie_manager();
  ~zombie_manager();

  // The crowd's frame: impostor slots, real zombies near the camera. The
  // scripts' switches reach the crowd first: enabled is the crowd's active
  // byte and suspended its blocked byte.
  void frame_advance(float dt);

  zombie_crowd crowd;
  // The scripts' switches (zombie_set_zombies_enabled, zombie_suspend): no
  // crowd until a script switches it on; while suspended no new impostors
  // are placed. The mission manager clears suspended when it resets the
  // population for a mission and after one.
  uint8_t enabled = 0;
  uint8_t suspended = 0;
};

extern zombie_manager* g_zombie_manager;

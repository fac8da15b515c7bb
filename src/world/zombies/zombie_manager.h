#pragma once
// The zombie manager: real zombies and the impostor slots of the crowd.
// Created by the app and reached through a process-wide pointer.
//
// TODO(world): everything the manager does.

#include "world/zombies/zombie_crowd.h"

class zombie_manager {
 public:
  zombie_manager();
  ~zombie_manager();

  // The crowd's frame: impostor slots, real zombies near the camera. The
  // scripts' switches reach the crowd first: enabled is the crowd's active
  // byte and suspended its blocked byte.
  void frame_advance(float dt);

  // TODO(world): the services the crowd asks of the manager and the
  // population code (placing impostors, making real zombies).
  zombie_crowd crowd;
  // The scripts' switches (zombie_set_zombies_enabled, zombie_suspend): no
  // crowd until a script switches it on; while suspended no new impostors
  // are placed. The mission manager clears suspended when it resets the
  // population for a mission and after one.
  uint8_t enabled = 0;
  uint8_t suspended = 0;
};

extern zombie_manager* g_zombie_manager;

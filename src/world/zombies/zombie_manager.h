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

  // The crowd's frame: impostor slots, real zombies near the camera.
  void frame_advance(float dt);

  // TODO(world): the services the crowd asks of the manager and the
  // population code (placing impostors, making real zombies).
  zombie_crowd crowd;
  // The scripts' switches. TODO(world): the frame's use of them.
  uint8_t enabled = 1;
  uint8_t suspended = 0;
};

extern zombie_manager* g_zombie_manager;

#pragma once
// The zombie manager: real zombies and the impostor slots of the crowd.
// Created by the app and reached through a process-wide pointer.
//
// TODO(world): everything the manager does.

class zombie_manager {
 public:
  zombie_manager();
  ~zombie_manager();

  // The crowd's frame: impostor slots, real zombies near the camera.
  // TODO(world): the crowd.
  void frame_advance(float dt);
};

extern zombie_manager* g_zombie_manager;

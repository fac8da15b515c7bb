#pragma once
// The mission manager: acts, districts, the game clock and time of day.
// Created by the app and reached through a process-wide pointer.
//
// TODO(world): everything the manager does.

class mission_manager {
 public:
  mission_manager();
  ~mission_manager();
};

extern mission_manager* g_mission_manager;

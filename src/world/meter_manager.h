#pragma once
// The meter manager: the hero's meters by id.
// Created by the app and reached through a process-wide pointer.
//
// TODO(world): everything the manager does.

class meter_manager {
 public:
  meter_manager();
  ~meter_manager();
};

extern meter_manager* g_meter_manager;

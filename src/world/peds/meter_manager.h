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

class entity;

// Each of the hero's meters' frame update. TODO(world): the hero's meter set.
void hero_meters_frame_advance(entity* hero, float dt);

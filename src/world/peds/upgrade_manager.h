#pragma once
// The upgrade manager: the upgrade store and its progression.
// Created by the app and reached through a process-wide pointer.
//
// TODO(world): everything the manager does.

class upgrade_manager {
 public:
  upgrade_manager();
  ~upgrade_manager();

  // The store's frame, with the unsmoothed frame time.
  void frame(float dt);
};

extern upgrade_manager* g_upgrade_manager;

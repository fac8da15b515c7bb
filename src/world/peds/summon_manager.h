#pragma once
// The summon manager: allies summoned in battle.
// Created by the app and reached through a process-wide pointer.
//
// TODO(world): everything the manager does.

class summon_manager {
 public:
  summon_manager();
  ~summon_manager();

  // Dismisses every summoned ally (session end).
  void clear();
  // Its start once the boot packs are in.
  void start();
};

extern summon_manager* g_summon_manager;

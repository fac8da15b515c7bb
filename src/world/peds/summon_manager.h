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
  // An ally summon is running, and its end. TODO(world): summons; none runs
  // until they exist.
  bool is_summon_running() const { return false; }
  void end_summon();
};

extern summon_manager* g_summon_manager;

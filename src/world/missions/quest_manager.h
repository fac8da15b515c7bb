#pragma once
// The quest manager: quest givers' quests and their progress.
// Created by the app and reached through a process-wide pointer.
//
// TODO(world): everything the manager does.

class quest_manager {
 public:
  quest_manager();
  ~quest_manager();

  void frame(float dt);
};

extern quest_manager* g_quest_manager;

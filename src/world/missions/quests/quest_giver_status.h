#pragma once
// The status of the quest givers (which are available, which are done).
// Created by the app and reached through a process-wide pointer.
//
// TODO(world): everything the manager does.

class quest_giver_status {
 public:
  quest_giver_status();
  ~quest_giver_status();
};

extern quest_giver_status* g_quest_giver_status;

// The quest givers' frame in the world frame. TODO(world): the quest givers.
void quest_giver_frame_advance(float dt);

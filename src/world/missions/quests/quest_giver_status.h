#pragma once
// The status of the quest givers (which are available, which are done).
// Created by the app and reached through a process-wide pointer.
//
// TODO(world): what the object keeps, and what its level set-up and its
// reset at a respawn do, is not known: the givers' met and marker states,
// which the respawn leaves as they are, live in the quest manager.

class quest_giver_status {
 public:
  quest_giver_status();
  ~quest_giver_status();
};

extern quest_giver_status* g_quest_giver_status;

// The quest givers' frame in the world frame. TODO(world): what it advances
// is not known: the givers turn to the hero and their markers follow them in
// the quest manager's frame.
void quest_giver_frame_advance(float dt);

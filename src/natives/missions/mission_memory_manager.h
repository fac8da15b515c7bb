#pragma once
// The mission memory manager of the native script functions, created and
// deleted by the app.
//
// TODO(script): the mission memory it manages and its frame_advance.

class mission_memory_manager {
 public:
  mission_memory_manager();
  ~mission_memory_manager();
};

extern mission_memory_manager* g_mission_memory_manager;

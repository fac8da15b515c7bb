#pragma once
// The quest manager: quest givers' quests and their progress.
// Created by the app and reached through a process-wide pointer.
//
// TODO(world): everything the manager does.

#include <cstdint>
#include <vector>

class quest_manager {
 public:
  quest_manager();
  ~quest_manager();

  void frame(float dt);

  // The quest givers' block of the save payload. TODO(world): the quest
  // givers' own state; until they keep one the manager hands back the bytes
  // it was given.
  uint32_t save_data_size() const { return static_cast<uint32_t>(saved_quest_data.size()); }
  void write_save_data(uint8_t* out) const;
  void read_save_data(const uint8_t* in, uint32_t size);

  std::vector<uint8_t> saved_quest_data;
};

extern quest_manager* g_quest_manager;

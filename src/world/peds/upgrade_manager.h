#pragma once
// The upgrade manager: the upgrade store and its progression.
// Created by the app and reached through a process-wide pointer.
//
// TODO(world): everything the manager does.

#include <cstdint>
#include <vector>

class upgrade_manager {
 public:
  upgrade_manager();
  ~upgrade_manager();

  // The store's frame, with the unsmoothed frame time.
  void frame(float dt);

  // The hero progression block of the save payload (the upgrades bought and
  // the progress towards them). TODO(world): the store's own state; until it
  // keeps one the manager hands back the bytes it was given.
  uint32_t progression_save_size() const { return static_cast<uint32_t>(saved_progression.size()); }
  void write_progression(uint8_t* out) const;
  void read_progression(const uint8_t* in, uint32_t size);

  std::vector<uint8_t> saved_progression;
};

extern upgrade_manager* g_upgrade_manager;

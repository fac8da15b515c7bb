#pragma once
// The quest manager: quest givers' quests and their progress.
// Created by the app and reached through a process-wide pointer.
//
// TODO(world): everything the manager does.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/math/vector3d.h"

class quest_manager {
 public:
  quest_manager();
  ~quest_manager();

  // Raises game event 3 once when a combat move was started since the last
  // frame.
  void frame(float dt);

  // A fighter started a combat move. Combat states run inside the AI jobs,
  // so the note is an atomic flag that the main thread's frame takes.
  void note_combat_move() { combat_move_noted.store(true, std::memory_order_relaxed); }
  // A game event for the quests. TODO(world): the quests' reactions; until
  // they exist the event is recorded.
  void on_game_event(int32_t event);
  std::atomic<bool> combat_move_noted{false};

  // The quest givers' block of the save payload. TODO(world): the quest
  // givers' own state; until they keep one the manager hands back the bytes
  // it was given.
  uint32_t save_data_size() const { return static_cast<uint32_t>(saved_quest_data.size()); }
  void write_save_data(uint8_t* out) const;
  void read_save_data(const uint8_t* in, uint32_t size);

  std::vector<uint8_t> saved_quest_data;

  // ---- quest progress and collectibles, as the upgrade store reads them ----
  // TODO(world): filled from the quest table and the collectibles' flags
  // once they load; until then their callers set them.
  static constexpr uint32_t quest_active = 4;            // taken, under way
  static constexpr uint32_t quest_awaiting_turn_in = 8;  // done, not yet handed in
  static constexpr uint32_t quest_completed = 16;
  struct quest_record {
    std::string name;
    uint32_t progress;  // quest_completed once done
  };
  std::vector<quest_record> quests;  // table order
  int32_t collected_count = 0;       // collectibles picked up
  int32_t total_collectibles = 0;
  // The first quest of exactly that name, or null.
  const quest_record* find_quest(const char* name) const;
  // The table index of that quest, or -1; and the progress state of an
  // index, 0 outside the table.
  int32_t find_quest_index(const char* name) const;
  uint32_t quest_progress(int32_t index) const {
    return index >= 0 && static_cast<uint32_t>(index) < quests.size() ? quests[index].progress : 0;
  }
  // A collectible picked up: the count rises and the upgrade store hears the
  // new count. TODO(world): the collectible's own flag.
  void on_collectible_collected();

  // ---- the collectibles scattered through the city ----
  // The orb spawner sorts every uncollected position in one fixed buffer of
  // this many entries, so no list is kept longer.
  static constexpr uint32_t max_collectibles = 2160;
  // The positions of the quest list's collectibles, every one not yet
  // taken. A longer list is cut to max_collectibles with one report.
  // TODO(world): the quest list's loader calls it.
  void set_collectible_positions(const std::vector<vector3d>& positions);
  const std::vector<vector3d>& get_collectible_positions() const { return collectible_positions; }
  uint32_t collectible_count() const { return static_cast<uint32_t>(collectible_positions.size()); }
  // The byte a collectible was taken with, 0 while it waits (and outside
  // the list).
  uint8_t is_collected(uint32_t index) const { return index < collected.size() ? collected[index] : 0; }
  // Takes collectible `index` with `value` (non-zero), once: the byte is
  // kept and the count rises. An index outside the list takes nothing.
  // TODO(world): the pick-up sound, the tier messages and effect, the zoom
  // map's refresh and the achievements; the bytes in the save block.
  void take_collectible(uint32_t index, uint8_t value);

  std::vector<vector3d> collectible_positions;
  std::vector<uint8_t> collected;  // one per position
};

extern quest_manager* g_quest_manager;

#pragma once
// The summon manager: allies summoned in battle.
// The region spawn manager creates it; callers reach it through a
// process-wide pointer and do nothing while it is null.
//
// TODO(world): everything the manager does.

#include <cstdint>
#include <vector>

// An ally the hero has unlocked; its fields belong to the summons.
struct summon_ally_record;

class summon_manager {
 public:
  summon_manager();
  ~summon_manager();

  // Dismisses every summoned ally (session end).
  void clear();
  // Its start once the boot packs are in.
  void start();
  // The level's summon progression. TODO(world): loading it.
  void load();
  // Its part of the population frame. TODO(world): the summons.
  void frame_advance(float dt);
  // An ally summon is running, and its end. TODO(world): summons; none runs
  // until they exist.
  bool is_summon_running() const { return false; }
  void end_summon();

  // ---- what the summon widget and the allies page read ----
  // The number of summonable entries.
  int32_t get_summon_count() const { return static_cast<int32_t>(summon_entries.size()); }
  // The entry at i; 0 for i outside [0, count).
  uint32_t get_summon_entry(int32_t i) const;
  // The entry at i is not 0 and is the current summon entry; false for i
  // outside [0, count).
  bool is_current_summon(int32_t i) const;
  // The unlocked ally at i; null for i outside [0, count) or past the allies
  // unlocked.
  const summon_ally_record* get_unlocked_ally(int32_t i) const;

  // TODO(world): filled by the summon progression and the summons
  // themselves; until they exist nothing is unlocked or summonable.
  std::vector<const summon_ally_record*> unlocked_allies;
  std::vector<uint32_t> summon_entries;
  uint32_t current_summon = 0;
};

extern summon_manager* g_summon_manager;

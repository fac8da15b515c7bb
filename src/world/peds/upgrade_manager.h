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

  // ---- the upgrade entries ----
  // One upgrade: its name, its price in orbs (0 free) and its state.
  // TODO(world): the entries are the records of the loaded upgrade resource;
  // until it loads they are added one by one (add_upgrade).
  struct upgrade_record {
    uint32_t name;           // string_hash of the upgrade's name
    float cost;
    int32_t state;           // 0 locked, 1 available, 2 temporarily purchased, 3 purchased
    int32_t previous_state;  // the state before the last change
    uint8_t is_new;          // turned available from locked, not yet shown
  };
  enum : int32_t { state_locked = 0, state_available = 1, state_temporarily_purchased = 2, state_purchased = 3 };

  int32_t get_upgrade_count() const { return static_cast<int32_t>(upgrades.size()); }
  // The first upgrade of that name, or -1.
  int32_t get_upgrade_id(uint32_t name_hash) const;
  // -1.0 for an index out of range or an empty entry.
  float get_upgrade_cost(int32_t index) const;
  // Keeps the state it overwrites (saved_states) and sets the new one; false
  // and nothing changed for an index out of range or an empty entry.
  bool set_upgrade_state(int32_t index, int32_t state);
  // States 2 and 3; false for a bad index.
  bool is_upgrade_purchased(int32_t index) const;
  // Appends an entry (null: an empty one) and answers its index.
  int32_t add_upgrade(const upgrade_record* record);

  std::vector<upgrade_record*> upgrades;  // owned
  upgrade_manager(const upgrade_manager&) = delete;
  upgrade_manager& operator=(const upgrade_manager&) = delete;
  std::vector<int32_t> saved_states;      // one per upgrade, 0 at first
};

extern upgrade_manager* g_upgrade_manager;

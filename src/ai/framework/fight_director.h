#pragma once
// The combat brain's fight director: it keeps the fight groups (up to 50
// slots) and decides which members of a group attack. Used from the main
// thread only; no lock.
//
// TODO(ai): the director's choices and the groups' making, pausing and
// targets belong to the fight groups' own code; the AI frame's per-frame
// controller update over the slots is here.

#include <cstdint>
#include <vector>

#include "core/base/singleton.h"

namespace slim {
class slim_fight_director_controller;
}

struct fight_group_slot {
  static constexpr uint32_t flag_in_use = 0x1;
  static constexpr uint32_t flag_paused = 0x2;

  uint32_t flags = 0;
  uint32_t group_handle = 0;           // the fight group's own handle, where its events go
  std::vector<uint32_t> members;       // entity handles, in order of joining
  slim::slim_fight_director_controller* controller = nullptr;
};

class fight_director : public singleton {
 public:
  static constexpr uint32_t slot_count = 50;

  fight_director();
  ~fight_director() override;

  fight_group_slot slots[slot_count];
};

// Drops every member handle that no longer resolves to an entity or whose
// entity is not alive, keeping the order of the rest; true when the group
// had members and has none now.
bool prune_fight_group_members(fight_group_slot& slot);

// The process-wide director; null until fight_director_create.
extern fight_director* g_fight_director;
void fight_director_create();

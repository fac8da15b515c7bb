#include "ai/framework/fight_director.h"

#include <algorithm>

#include "common/call_log.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity_base.h"

fight_director* g_fight_director = nullptr;

fight_director::fight_director() { platform::call_log_record("engine", "fight_director::fight_director"); }
fight_director::~fight_director() { platform::call_log_record("engine", "fight_director::~fight_director"); }

void fight_director_create() {
  if (g_fight_director == nullptr) g_fight_director = new fight_director();
}

bool prune_fight_group_members(fight_group_slot& slot) {
  const bool had = !slot.members.empty();
  auto gone = [](uint32_t handle) {
    keld_base* k = entity_from_handle(handle);
    // Members are entities; a handle that now names anything else is gone.
    if (k == nullptr || !k->is_entity_base()) return true;
    return !static_cast<entity_base*>(k)->is_alive();
  };
  slot.members.erase(std::remove_if(slot.members.begin(), slot.members.end(), gone), slot.members.end());
  return had && slot.members.empty();
}

#include "world/objects/triggers/trigger.h"

#include <algorithm>

#include "entity/events/event_registry.h"
#include "entity/model/entity_names.h"
#include "script/events/script_event_raise.h"
#include "world/objects/triggers/trigger_manager.h"

namespace {
recursive_lock occupant_lock{};
}  // namespace

recursive_lock& trigger_occupant_lock() { return occupant_lock; }

trigger::trigger(string_hash trigger_id, bool mark)
    : occupied_prev(nullptr),
      occupied_next(nullptr),
      all_prev(nullptr),
      all_next(nullptr),
      refile_prev(nullptr),
      refile_next(nullptr),
      id(trigger_id.value),
      flags(flag_active | (mark ? flag_construction_mark : 0u)),
      chain_next(nullptr),
      chain_holder(0),
      occupants(nullptr),
      last_entity(0) {
  if (g_trigger_manager != nullptr) g_trigger_manager->add_trigger(this);
}

trigger::~trigger() {
  // A trigger still in an entity's chain would leave its neighbour pointing
  // at freed memory.
  if (flags & flag_attached) trigger_detach_from_entity(this, chain_holder);
  if (g_trigger_manager != nullptr) g_trigger_manager->remove_trigger(this);
  {
    recursive_lock_guard guard(&occupant_lock);
    delete occupants;
    occupants = nullptr;
  }
  // TODO(entity): take the id out of the entity id registry once triggers
  // register their ids there.
}

namespace {
// A callback may delete the trigger: what the second event needs is read
// before the first is raised.
template <class EXTENDED_EVENT>
void notify(const trigger* t, uint32_t event_name) {
  uint32_t recipient = t->handle;
  uint32_t entity = t->last_entity;
  bool extended = (t->flags & trigger::flag_extended_events) != 0;
  raise_event(event_name, recipient);
  if (extended) raise_script_library_event<EXTENDED_EVENT>(recipient, {entity});
}
}  // namespace

void trigger::notify_enter() { notify<brisc_sle_EXTENDED_ENTER_t>(this, event_id::ENTER); }
void trigger::notify_leave() { notify<brisc_sle_EXTENDED_LEAVE_t>(this, event_id::LEAVE); }

bool trigger::has_occupant(uint32_t entity_handle) const {
  recursive_lock_guard guard(&occupant_lock);
  if (!(flags & flag_occupied) || !(flags & flags_keep_occupants)) return false;
  if (occupants == nullptr || entity_from_handle(entity_handle) == nullptr) return false;
  return std::find(occupants->begin(), occupants->end(), entity_handle) != occupants->end();
}

void trigger::add_occupant(uint32_t entity_handle) {
  recursive_lock_guard guard(&occupant_lock);
  if (occupants == nullptr) occupants = new std::vector<uint32_t>();
  occupants->push_back(entity_handle);
}

/*
 * Keeps a trigger's flags, occupant list and events consistent while scripts switch its options.
 * The setters share one pattern: leave early if locked or unchanged, update the flag, collect
 * dropped occupants under the process-wide occupant lock, and raise LEAVE only after the lock is
 * released. That order matters because an event callback may delete the trigger or call back into
 * it. Registration, refiling and the counts go through g_trigger_manager, which may be null.
 */
#include "world/objects/triggers/trigger.h"

#include <algorithm>

#include "entity/events/event_registry.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_names.h"
#include "script/events/script_event_raise.h"
#include "world/objects/triggers/trigger_manager.h"

namespace {
// Recursive, so a thread that holds it through trigger_occupant_lock() can still call has_occupant
// or add_occupant, which take it again.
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
  // Comes after every link is null and the flags are set, since the manager works on those fields.
  // During this call the object is still a plain trigger, so virtual calls do not reach a
  // subclass's shape.
  if (g_trigger_manager != nullptr) g_trigger_manager->add_trigger(this);
}

trigger::~trigger() {
  // A trigger still in an entity's chain would leave its neighbour pointing
  // at freed memory.
  if (flags & flag_attached) detach_from_entity(chain_holder);
  if (g_trigger_manager != nullptr) g_trigger_manager->remove_trigger(this);
  {
    recursive_lock_guard guard(&occupant_lock);
    delete occupants;
    occupants = nullptr;
  }
  // An id a family issued (a water box's triggers take such ids) goes back
  // to it; any other id is left alone.
  entity_id_registry_remove(&id);
}

namespace {
// A callback may delete the trigger: what the second event needs is read
// before the first is raised.
template <class EXTENDED_EVENT>
void notify(const trigger* t, uint32_t event_name) {
  // These three locals are all that is used once the first event is out; t may be dangling by
  // then.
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
  // A handle that no longer resolves is reported as absent even while it is still in the list.
  if (occupants == nullptr || entity_from_handle(entity_handle) == nullptr) return false;
  return std::find(occupants->begin(), occupants->end(), entity_handle) != occupants->end();
}

void trigger::add_occupant(uint32_t entity_handle) {
  recursive_lock_guard guard(&occupant_lock);
  if (occupants == nullptr) occupants = new std::vector<uint32_t>();
  // Duplicates are not filtered: a handle added twice would get two LEAVE events when the
  // occupants are dropped one by one. Nor is flag_occupied set here, and has_occupant answers
  // false until it is.
  occupants->push_back(entity_handle);
}

vector3d trigger_owner_centre(uint32_t owner_handle, const vector3d& offset) {
  entity_base* e = entity_base_from_handle(owner_handle);
  if (e == nullptr) return offset;
  vector3d p;
  // Row 3 of the matrix is the translation. The offset is added along the world axes, so it does
  // not turn with the owner.
  if (e->world_po != nullptr)
    p = vector3d(e->world_po->m[3][0], e->world_po->m[3][1], e->world_po->m[3][2]);
  else
    e->get_abs_position(p);
  return vector3d(p.x + offset.x, p.y + offset.y, p.z + offset.z);
}

void trigger::make_occupant_list() {
  recursive_lock_guard guard(&occupant_lock);
  if (occupants == nullptr) occupants = new std::vector<uint32_t>();
}

void trigger::raise_leaves(const std::vector<uint32_t>& left, bool each) {
  if (left.empty()) return;
  const uint32_t self = handle;
  if (!each) {
    // One event stands for the whole list and names its last entry: for {5, 9} it is about 9.
    last_entity = left.back();
    notify_leave();
    return;
  }
  // A LEAVE callback may delete this trigger: the trigger is found again by
  // its handle before every further event.
  for (uint32_t h : left) {
    // Uses the local copy of the handle and only compares the pointer, so no member is read if the
    // trigger is gone. The list belongs to the caller and outlives the trigger.
    if (entity_from_handle(self) != this) return;
    last_entity = h;
    notify_leave();
  }
}

void trigger::set_active(bool on) {
  if (!script_may_set(flag_active, on)) return;
  if (on) {
    flags |= flag_active;
    if (g_trigger_manager != nullptr) g_trigger_manager->queue_refile(this);
    return;
  }
  flags &= ~flag_active;
  // Filled under the lock and raised at the very end, when the flags and the manager are already
  // up to date. With occupants 3 (unresolvable), 5 and 9, it becomes {5}, or {5, 9} with multiple
  // entrance.
  std::vector<uint32_t> left;
  bool each = (flags & flag_multiple_entrance) != 0;
  if (flags & flag_occupied) {
    {
      recursive_lock_guard guard(&occupant_lock);
      if (occupants != nullptr) {
        // Without multiple entrance one LEAVE stands for the first resolving
        // occupant; with it each resolving occupant gets its own.
        for (uint32_t h : *occupants) {
          if (entity_from_handle(h) == nullptr) continue;
          last_entity = h;
          left.push_back(h);
          if (!each) break;
        }
        // Empties the list but keeps its allocation for the next activation.
        occupants->clear();
      }
    }
    if (g_trigger_manager != nullptr) g_trigger_manager->remove_occupied(this);
    flags &= ~flag_occupied;
  }
  if (g_trigger_manager != nullptr) g_trigger_manager->queue_refile(this);
  raise_leaves(left, each);
}

void trigger::set_use_any_char(bool on) {
  if (!script_may_set(flag_use_any_char, on)) return;
  if (on) {
    flags |= flag_use_any_char;
    // The list exists before the manager counts this trigger among those that test every
    // character.
    make_occupant_list();
    if (g_trigger_manager != nullptr) g_trigger_manager->count_any_char(this, true);
    return;
  }
  flags &= ~flag_use_any_char;
  std::vector<uint32_t> left;
  bool each = (flags & flag_multiple_entrance) != 0;
  {
    recursive_lock_guard guard(&occupant_lock);
    if (occupants != nullptr) {
      uint32_t hero = 0;
      for (uint32_t h : *occupants) {
        entity_base* e = entity_base_from_handle(h);
        if (e == nullptr) continue;
        last_entity = h;
        if (e->is_hero()) {
          hero = h;
          continue;
        }
        left.push_back(h);
        if (!each) break;
      }
      occupants->clear();
      // Only the hero is tested from now on: it stays inside.
      if (hero != 0) occupants->push_back(hero);
    }
  }
  if (g_trigger_manager != nullptr) g_trigger_manager->count_any_char(this, false);
  // Last step, with the lock released: a callback may delete this trigger, so no member may be
  // touched afterwards.
  raise_leaves(left, each);
}

void trigger::set_multiple_entrance(bool on) {
  if (!script_may_set(flag_multiple_entrance, on)) return;
  if (on) {
    flags |= flag_multiple_entrance;
    // Returns early when the flag is already on, which is why the list is also made directly
    // below.
    set_use_any_char(true);
    make_occupant_list();
  } else {
    flags &= ~flag_multiple_entrance;
  }
  if (g_trigger_manager != nullptr) g_trigger_manager->count_multiple_entrance(on);
}

void trigger::set_sees_dead_people(bool on) {
  if (!script_may_set(flag_sees_dead_people, on)) return;
  if (on) {
    flags |= flag_sees_dead_people;
    return;
  }
  flags &= ~flag_sees_dead_people;
  std::vector<uint32_t> left;
  bool each = (flags & flag_multiple_entrance) != 0;
  bool emptied = false;
  {
    recursive_lock_guard guard(&occupant_lock);
    // The flag is already cleared here; with nobody inside there is no LEAVE to raise.
    if (occupants == nullptr || occupants->empty()) return;
    std::vector<uint32_t> staying;
    for (uint32_t h : *occupants) {
      entity_base* e = entity_base_from_handle(h);
      // Only an entity that resolves and is dead is dropped. A handle that no longer resolves goes
      // to the staying list, in its old order.
      if (e != nullptr && !e->is_alive()) {
        last_entity = h;
        left.push_back(h);
      } else {
        staying.push_back(h);
      }
    }
    occupants->swap(staying);
    emptied = occupants->empty();
  }
  // With multiple entrance each dead occupant gets a LEAVE. Otherwise the trigger counts as left
  // only when nobody remains: dead 5 and living 9 leave {9} and raise nothing, while dead 5 and
  // dead 6 empty the list and raise one LEAVE about 6.
  if (each)
    raise_leaves(left, true);
  else if (emptied && !left.empty())
    raise_leaves(left, false);
}

void trigger::set_uses_extended_events(bool on) {
  if (!script_may_set(flag_extended_events, on)) return;
  // Nothing else to update: notify reads this flag each time an event is raised.
  set_flag(flag_extended_events, on);
}

void trigger::attach_to_entity(uint32_t entity_handle) { trigger_attach_to_entity(this, entity_handle); }
void trigger::detach_from_entity(uint32_t entity_handle) { trigger_detach_from_entity(this, entity_handle); }

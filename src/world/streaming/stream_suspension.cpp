#include "world/streaming/stream_suspension.h"

#include <unordered_set>
#include <vector>

#include "core/locks/recursive_lock.h"
#include "entity/events/event_registry.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity.h"
#include "entity/model/entity_names.h"
#include "entity/scene_entity_container.h"
#include "physics/collision/subdivision/box_leaf.h"
#include "world/streaming/regions/region.h"

namespace {

// Handles, not pointers: an entity destroyed while suspended leaves a stale
// handle that the wake check drops.
struct suspended_set {
  recursive_lock lock = {};
  std::unordered_set<uint32_t> handles;
};

suspended_set& the_set() {
  static suspended_set s;
  return s;
}

// A member is evaluated through its conglomerate; anything else as itself.
entity* owner_entity(entity_base* e) {
  if (e == nullptr) return nullptr;
  entity_base* owner = e->is_member() ? e->get_conglom_owner() : nullptr;
  if (owner == nullptr) owner = e;
  if (!owner->is_entity()) return nullptr;
  return static_cast<entity*>(owner);
}

// The hero is evaluated where it stands; anything else where it is seen.
vector3d evaluation_position(entity* e) {
  vector3d p;
  if (e->is_hero())
    e->get_abs_position(p);
  else
    e->get_visual_centre(p);
  return p;
}

bool streaming_wants_suspended(entity* e, region_table* table) {
  region_list15 found = {};
  table->visit_regions_at(evaluation_position(e), found);
  bool absent = false;
  bool inner = false;
  int32_t kept = 0;
  for (int32_t i = 0; i < found.count && i < 15; ++i) {
    region* r = found.regions[i];
    if (r == nullptr) continue;
    // The hero ignores districts held shut by a lock that nothing forces.
    if (e->is_hero() && (r->flags & region_flag_locked) && !(r->flags & region_flag_forced)) continue;
    ++kept;
    if (!r->is_loaded())
      absent = true;
    else if (r->flags & region_flag_lockable_inner)
      inner = true;
  }
  if (kept == 0) return true;
  if (absent && !inner) return true;
  return (e->flags2 & entity_base::flags2_suspended) != 0;
}

// The world's end has always taken these answers back: a later game of the
// same start-up plays with the entity model's defaults.
bool answers_taken_back = false;

void add_to_set(entity_base* e) {
  if (answers_taken_back) return scene_entity_world.defaults().limbo_add(e);
  {
    recursive_lock_guard guard(&the_set().lock);
    the_set().handles.insert(e->handle);
  }
  raise_event(event_id::IN_LIMBO, e->handle);  // its handler marks the entity
}

void remove_from_set(entity_base* e) {
  if (answers_taken_back) return scene_entity_world.defaults().limbo_remove(e);
  {
    recursive_lock_guard guard(&the_set().lock);
    the_set().handles.erase(e->handle);
  }
  raise_event(event_id::OUT_LIMBO, e->handle);
}

bool belongs_in_limbo(entity* e) {
  if (answers_taken_back) return scene_entity_world.defaults().belongs_in_limbo(e);
  region_table* table = world_region_table();
  // Without a region table nothing streams: only a suspended entity waits.
  if (table == nullptr) return e->is_suspended();
  return streaming_wants_suspended(e, table);
}

}  // namespace

void stream_suspension_answers(scene_entity_world_services& s) {
  answers_taken_back = false;
  s.limbo_add = add_to_set;
  s.limbo_remove = remove_from_set;
  s.belongs_in_limbo = belongs_in_limbo;
}

void stream_suspension_take_back_answers() { answers_taken_back = true; }

void stream_suspension_reset() { stream_suspension_clear(); }

bool stream_suspension_contains(const entity_base* e) {
  if (e == nullptr) return false;
  recursive_lock_guard guard(&the_set().lock);
  return the_set().handles.count(e->handle) != 0;
}

size_t stream_suspension_count() {
  recursive_lock_guard guard(&the_set().lock);
  return the_set().handles.size();
}

void stream_suspension_clear() {
  recursive_lock_guard guard(&the_set().lock);
  the_set().handles.clear();
}

void stream_suspension_wake_check(region* r) {
  if (r == nullptr) return;
  std::vector<uint32_t> moved;
  {
    recursive_lock_guard guard(&the_set().lock);
    auto& handles = the_set().handles;
    for (auto it = handles.begin(); it != handles.end();) {
      keld_base* object = entity_from_handle(*it);
      if (object == nullptr || !object->is_entity()) {
        it = handles.erase(it);
        continue;
      }
      auto* e = static_cast<entity*>(object);
      if (leaf_node_contains_point(r->box, evaluation_position(e))) moved.push_back(*it);
      ++it;
    }
  }
  // Marking them moved has the moved-entity pass file them again and decide
  // their limbo; an entity filed by hand is passed over there (its owner
  // sets its regions), so its limbo is decided here, or it would wait in
  // limbo in a loaded district until its owner filed it again.
  for (uint32_t h : moved) {
    entity_mark_moved(h);
    keld_base* object = entity_from_handle(h);
    if (object != nullptr && object->is_entity() &&
        (static_cast<entity*>(object)->flags & entity_base::flag_manual_regions) != 0)
      limbo_update(static_cast<entity*>(object));
  }
}

void entity_update_region_suspension(entity* e) {
  entity* owner = owner_entity(e);
  if (owner == nullptr) return;
  region_table* table = world_region_table();
  bool suspend = table != nullptr ? streaming_wants_suspended(owner, table) : owner->is_suspended();
  bool in_limbo = (owner->flags & entity_base::flag_in_limbo) != 0;
  if (suspend && !in_limbo) {
    add_to_set(owner);
    // The set's event handler marks it; mark it here too when no handler is
    // registered, so the set and the flag agree.
    owner->flags |= entity_base::flag_in_limbo;
  } else if (!suspend && in_limbo) {
    owner->leave_limbo();  // clears the flag; the installed limbo_remove raises the resume
    recursive_lock_guard guard(&the_set().lock);
    the_set().handles.erase(owner->handle);
  }
}

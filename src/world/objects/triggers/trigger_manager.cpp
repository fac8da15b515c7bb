#include "world/objects/triggers/trigger_manager.h"

#include "core/debug/debug.h"

#include <algorithm>
#include <vector>

#include "core/base/process_flags.h"
#include "core/jobs/job_batch.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/model/entity_base.h"
#include "entity/scene_entity_container.h"
#include "entity/model/services/entity_trigger_services.h"
#include "interfaces/water_events.h"
#include "render/render_game_services.h"
#include "script/registry/script_native_classes.h"
#include "world/objects/triggers/box_trigger.h"
#include "world/objects/triggers/trigger.h"
#include "world/objects/triggers/trigger_enter_job_type.h"
#include "world/weapons/frame/door_play.h"

trigger_manager* g_trigger_manager = nullptr;

namespace {

recursive_lock manager_lock{};
recursive_lock hit_lock{};

using trigger_link = trigger* trigger::*;

void list_append(trigger_list& list, trigger* t, trigger_link prev, trigger_link next) {
  t->*prev = list.tail;
  t->*next = nullptr;
  if (list.tail != nullptr)
    list.tail->*next = t;
  else
    list.head = t;
  list.tail = t;
  ++list.count;
}

// Fixes the neighbours (or the head and tail), clears the trigger's links.
void list_unlink(trigger_list& list, trigger* t, trigger_link prev, trigger_link next) {
  if (t->*prev != nullptr)
    (t->*prev)->*next = t->*next;
  else if (list.head == t)
    list.head = t->*next;
  else
    return;  // not on this list
  if (t->*next != nullptr)
    (t->*next)->*prev = t->*prev;
  else
    list.tail = t->*prev;
  t->*prev = nullptr;
  t->*next = nullptr;
  --list.count;
}

trigger* trigger_from_handle(uint32_t handle) {
  keld_base* object = entity_from_handle(handle);
  return object != nullptr && object->is_trigger() ? static_cast<trigger*>(object) : nullptr;
}

vector3d entity_position(entity_base* e) {
  if (e->world_po != nullptr) return vector3d(e->world_po->m[3][0], e->world_po->m[3][1], e->world_po->m[3][2]);
  vector3d p;
  e->get_abs_position(p);
  return p;
}

// The entity whose chain holds the trigger: the conglomerate owner of a
// member, else the entity itself.
entity_base* chain_target(entity_base* e) {
  entity_base* owner = e->get_conglom_owner();
  return owner != nullptr ? owner : e;
}

// The characters of this frame's tests; the jobs read their batches from it
// until the manager's wait returns.
entity_base* gathered[trigger_gather_capacity];

}  // namespace

recursive_lock& trigger_lock() { return manager_lock; }
recursive_lock& trigger_hit_lock() { return hit_lock; }

trigger_manager::trigger_manager()
    : dirty(0),
      built(0),
      occupied{nullptr, nullptr, 0},
      all{nullptr, nullptr, 0},
      refile{nullptr, nullptr, 0},
      multiple_entrance_count(0),
      any_char_count(0),
      hits{},
      hit_count(0) {}

trigger_manager::~trigger_manager() {
  // The triggers outlive the manager only at shut-down; they must not reach
  // back into it.
  recursive_lock_guard guard(&manager_lock);
  if (g_trigger_manager == this) g_trigger_manager = nullptr;
  while (all.head != nullptr) {
    trigger* t = all.head;
    list_unlink(all, t, &trigger::all_prev, &trigger::all_next);
    list_unlink(occupied, t, &trigger::occupied_prev, &trigger::occupied_next);
    list_unlink(refile, t, &trigger::refile_prev, &trigger::refile_next);
    t->flags &= ~(trigger::flag_occupied | trigger::flag_queued_refile | trigger::flag_in_hero_index |
                  trigger::flag_in_any_char_index);
  }
}

void trigger_manager::release_content() {
  if (!built) return;
  hero_index.clear();
  any_char_index.clear();
  for (trigger* t = all.head; t != nullptr; t = t->all_next) {
    t->flags &= ~(trigger::flag_in_hero_index | trigger::flag_in_any_char_index);
    // Filed again once the indexes are rebuilt.
    queue_refile(t);
  }
  built = 0;
}

void trigger_manager::add_trigger(trigger* t) {
  recursive_lock_guard guard(&manager_lock);
  list_append(all, t, &trigger::all_prev, &trigger::all_next);
  queue_refile(t);
}

void trigger_manager::remove_trigger(trigger* t) {
  recursive_lock_guard guard(&manager_lock);
  if (t->flags & trigger::flag_multiple_entrance) --multiple_entrance_count;
  if (t->flags & trigger::flag_use_any_char) --any_char_count;
  unfile(t);
  list_unlink(all, t, &trigger::all_prev, &trigger::all_next);
  if (t->flags & trigger::flag_occupied)
    list_unlink(occupied, t, &trigger::occupied_prev, &trigger::occupied_next);
  if (t->flags & trigger::flag_queued_refile) list_unlink(refile, t, &trigger::refile_prev, &trigger::refile_next);
  t->flags &= ~(trigger::flag_occupied | trigger::flag_queued_refile);
  // A trigger that goes while its hits wait (an ENTER callback deleting
  // another trigger) leaves no pointer behind in the table.
  recursive_lock_guard hits_guard(&hit_lock);
  for (int32_t i = 0; i < hit_count; ++i)
    if (hits[i].hit_trigger == t) hits[i].hit_trigger = nullptr;
}

void trigger_manager::refile_trigger(trigger* t) {
  recursive_lock_guard guard(&manager_lock);
  t->update_position();
  queue_refile(t);
}

void trigger_manager::queue_refile(trigger* t) {
  recursive_lock_guard guard(&manager_lock);
  if (t->flags & trigger::flag_queued_refile) return;
  t->flags |= trigger::flag_queued_refile;
  list_append(refile, t, &trigger::refile_prev, &trigger::refile_next);
}

void trigger_manager::count_any_char(trigger* t, bool more) {
  recursive_lock_guard guard(&manager_lock);
  any_char_count += more ? 1 : -1;
  queue_refile(t);
}

void trigger_manager::count_multiple_entrance(bool more) {
  recursive_lock_guard guard(&manager_lock);
  multiple_entrance_count += more ? 1 : -1;
}

void trigger_manager::remove_occupied(trigger* t) {
  recursive_lock_guard guard(&manager_lock);
  if (!(t->flags & trigger::flag_occupied)) return;
  t->flags &= ~trigger::flag_occupied;
  list_unlink(occupied, t, &trigger::occupied_prev, &trigger::occupied_next);
}

trigger* trigger_manager::find_trigger(uint32_t trigger_id) {
  recursive_lock_guard guard(&manager_lock);
  for (trigger* t = all.head; t != nullptr; t = t->all_next)
    if (t->id == trigger_id) return t;
  return nullptr;
}

void trigger_manager::unfile(trigger* t) {
  if (t->flags & trigger::flag_in_hero_index) {
    hero_index.remove(t);
    dirty = 1;
  }
  if (t->flags & trigger::flag_in_any_char_index) {
    any_char_index.remove(t);
    dirty = 1;
  }
  t->flags &= ~(trigger::flag_in_hero_index | trigger::flag_in_any_char_index);
}

void trigger_manager::refile_one(trigger* t) {
  t->update_position();
  if (!(t->flags & trigger::flag_active)) {
    unfile(t);
    return;
  }
  vector3d centre = t->get_abs_position();
  float radius = t->get_radius();
  bool fileable = radius > 0.0f;
  hero_index.insert_sphere(t, centre, radius);
  t->flags = fileable ? (t->flags | trigger::flag_in_hero_index) : (t->flags & ~trigger::flag_in_hero_index);
  if ((t->flags & trigger::flag_use_any_char) && fileable) {
    any_char_index.insert_sphere(t, centre, radius);
    t->flags |= trigger::flag_in_any_char_index;
  } else if (t->flags & trigger::flag_in_any_char_index) {
    any_char_index.remove(t);
    t->flags &= ~trigger::flag_in_any_char_index;
  }
  dirty = 1;
}

void trigger_manager::refile_chain(uint32_t first_trigger_handle) {
  for (trigger* t = trigger_from_handle(first_trigger_handle); t != nullptr; t = t->chain_next) refile_one(t);
}

void trigger_manager::refile_pending() {
  recursive_lock_guard guard(&manager_lock);
  while (refile.head != nullptr) {
    dirty = 1;
    trigger* t = refile.head;
    list_unlink(refile, t, &trigger::refile_prev, &trigger::refile_next);
    t->flags &= ~trigger::flag_queued_refile;
    entity_base* holder = entity_base_from_handle(t->chain_holder);
    if (holder != nullptr && trigger_from_handle(holder->first_trigger) != nullptr)
      refile_chain(holder->first_trigger);
    else
      refile_one(t);
  }
  uint32_t moved = moved_entity_list_count();
  for (uint32_t i = 0; i < moved; ++i) {
    entity_base* e = entity_base_from_handle(moved_entity_list[i]);
    if (e == nullptr || trigger_from_handle(e->first_trigger) == nullptr) continue;
    dirty = 1;
    refile_chain(e->first_trigger);
  }
}

bool trigger_manager::record_hit(trigger* t, entity_base* e) {
  recursive_lock_guard guard(&hit_lock);
  if (hit_count >= static_cast<int32_t>(trigger_hit_capacity)) return false;
  hits[hit_count++] = {t, e->handle};
  return true;
}

void trigger_manager::process_hits() {
  // ENTER callbacks may make or delete triggers and entities: each hit is
  // read from the table afresh, and a deleted trigger's hits are cleared.
  for (int32_t i = 0; i < hit_count; ++i) {
    trigger* t = hits[i].hit_trigger;
    if (t == nullptr) continue;
    bool was_occupied = (t->flags & trigger::flag_occupied) != 0;
    t->flags |= trigger::flag_occupied;
    t->last_entity = hits[i].entity_handle;
    if (!was_occupied) {
      {
        recursive_lock_guard guard(&manager_lock);
        list_append(occupied, t, &trigger::occupied_prev, &trigger::occupied_next);
      }
      t->notify_enter();
    } else if (t->flags & trigger::flag_multiple_entrance) {
      t->notify_enter();
    }
  }
  recursive_lock_guard guard(&hit_lock);
  hit_count = 0;
}

void trigger_manager::process_leaves() {
  // LEAVE callbacks may delete triggers: walk by handle, re-resolving each.
  std::vector<uint32_t> walk;
  walk.reserve(occupied.count);
  for (trigger* t = occupied.head; t != nullptr; t = t->occupied_next) walk.push_back(t->handle);

  for (uint32_t trigger_handle : walk) {
    trigger* t = trigger_from_handle(trigger_handle);
    if (t == nullptr || !(t->flags & trigger::flag_occupied)) continue;

    if (!(t->flags & trigger::flags_keep_occupants)) {
      entity_base* e = entity_base_from_handle(t->last_entity);
      if (e == nullptr || !t->still_contains_point(entity_position(e))) {
        remove_occupied(t);
        t->notify_leave();
      }
      continue;
    }

    std::vector<uint32_t> departed;
    size_t before = 0;
    bool empty = false;
    {
      recursive_lock_guard guard(&trigger_occupant_lock());
      std::vector<uint32_t> staying;
      if (t->occupants != nullptr) {
        before = t->occupants->size();
        for (uint32_t h : *t->occupants) {
          entity_base* e = entity_base_from_handle(h);
          if (e == nullptr) continue;  // gone: dropped without LEAVE
          bool may_stay = e->is_alive() || (t->flags & trigger::flag_sees_dead_people);
          if (may_stay && t->still_contains_point(entity_position(e)))
            staying.push_back(h);
          else
            departed.push_back(h);
        }
        t->occupants->swap(staying);
        empty = t->occupants->empty();
      } else {
        empty = true;
      }
    }
    if (empty) remove_occupied(t);
    bool multiple = (t->flags & trigger::flag_multiple_entrance) != 0;
    for (uint32_t h : departed) {
      t->last_entity = h;
      if (multiple) {
        t->notify_leave();
        t = trigger_from_handle(trigger_handle);
        if (t == nullptr) break;
      }
    }
    if (t != nullptr && before > 0 && empty && !multiple) t->notify_leave();
  }
}

void trigger_manager::frame_advance(entity_base* hero) {
  if (!built) {
    // The loaded world's bounds; without regions the indexes span +-1000.
    vector3d lo(-1000.0f, -1000.0f, -1000.0f), hi(1000.0f, 1000.0f, 1000.0f);
    vector3d world_lo, world_hi;
    if (render_game().world_bounds_get(world_lo, world_hi) && world_lo.x <= world_hi.x) {
      lo = world_lo;
      hi = world_hi;
    }
    hero_index.init(lo, hi);
    any_char_index.init(lo, hi);
    built = 1;
  }
  refile_pending();
  if (dirty) {
    hero_index.sync();
    any_char_index.sync();
    dirty = 0;
  }
  // The jobs read the indexes under these holds; nothing files meanwhile.
  hero_index.begin_read();
  any_char_index.begin_read();
  submit_tests(hero);
  any_char_index.end_read();
  hero_index.end_read();
  process_hits();
  process_leaves();
}

void trigger_manager::submit_tests(entity_base* hero) {
  uint32_t count = 0;
  if (any_char_count < 1) {
    if (hero != nullptr) gathered[count++] = hero;
  } else {
    count = world_game().gather(gathered, trigger_gather_capacity);
    if (count > trigger_gather_capacity) {
      // The characters past the array go untested this frame; said once, as
      // a crowded scene would say it every frame.
      if (!gather_overflow_reported)
        debug_printf("trigger manager: %u characters can trigger, only the first %u are tested\n",
                     static_cast<unsigned>(count), static_cast<unsigned>(trigger_gather_capacity));
      gather_overflow_reported = true;
      count = trigger_gather_capacity;
    }
    // The hero is one of the AI system's actors; until that list exists the
    // gathering may lack it, and the hero must be tested all the same.
    if (hero != nullptr && std::find(gathered, gathered + count, hero) == gathered + count) {
      if (count == trigger_gather_capacity) --count;
      std::copy_backward(gathered, gathered + count, gathered + count + 1);
      gathered[0] = hero;
      ++count;
    }
  }
  // With the jobs on workers, they spin between the batches rather than
  // sleep; the first of the module's flags says the request is held. The
  // tests go to the workers only for a pass that pays for them: on the
  // trigger frame bench (2,000 triggers) 20 to 300 characters took 13 to
  // 31 us inline, about 0.06 us a character, and 16 to 46 us on 1, 3 and
  // 4 workers, the threaded characters costing more each the more there
  // were (their triggers and index cells read from other processors'
  // caches). No count the gathering holds paid, so only a full gathering
  // would go to the workers.
  constexpr jq_spread_rule spread_rule{trigger_gather_capacity, trigger_batch_size};
  bool job_mode = jobs_enabled && trigger_enter_job_type.registered() && jq_spread_pays(spread_rule, count);
  if (job_mode) {
    trigger_manager_enter_state.flags[0] = 1;
    jq_keep_workers_awake();
  }
  for (uint32_t first = 0; first < count; first += trigger_batch_size) {
    uint32_t n = std::min(trigger_batch_size, count - first);
    jq_job job{};
    job.payload[0] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(gathered + first));
    job.payload[3] = n;
    job.descriptor = nullptr;
    job.type_id = -1;
    ++trigger_manager_enter_state.counters[0];
    if (job_mode)
      trigger_enter_job_type.submit(job, jq_priority_normal);
    else
      trigger_enter_job_type.run_here(job);
  }
  wait_jobs();
  if (trigger_manager_enter_state.flags[0] != 0) {
    trigger_manager_enter_state.flags[0] = 0;
    jq_let_workers_sleep();
  }
}

void trigger_manager::wait_jobs() {
  if (trigger_manager_enter_state.counters[0] == 0) return;
  trigger_enter_job_type.wait();
  trigger_manager_enter_state.counters[0] = 0;
}

float trigger_manager::get_water_height(const vector3d& point, float radius, entity_base* e) {
  if (!built) return 0.0f;
  float height = -999999.0f;
  hero_index.visit_sphere_box(point, radius, [&](trigger* t) {
    if (!(t->flags & trigger::flag_water) || !t->is_box_trigger()) return;
    auto* box = static_cast<box_trigger*>(t);
    if (e != nullptr) {
      if (t->has_occupant(e->handle)) height = box->water_height(entity_position(e));
    } else if (box->sphere_test(point, radius)) {
      height = box->water_height(point);
    }
  });
  return height;
}

void trigger_attach_to_entity(trigger* t, uint32_t entity_handle) {
  recursive_lock_guard guard(&manager_lock);
  entity_base* e = entity_base_from_handle(entity_handle);
  if (e == nullptr) return;
  // Attached again: out of its old chain first, or relinking a chain's head
  // would cut the chain behind it.
  if (t->flags & trigger::flag_attached) trigger_detach_from_entity(t, t->chain_holder);
  entity_base* target = e;
  if (entity_base* owner = e->get_conglom_owner(); owner != nullptr && owner != e) {
    target = owner;
    t->flags |= trigger::flag_chain_on_conglomerate;
  }
  if (trigger* first = trigger_from_handle(target->first_trigger); first != nullptr && first != t) {
    t->chain_next = first->chain_next;
    first->chain_next = t;
  } else {
    t->chain_next = nullptr;
    target->first_trigger = t->handle;
  }
  t->flags |= trigger::flag_attached;
  t->chain_holder = target->handle;
}

void trigger_detach_from_entity(trigger* t, uint32_t entity_handle) {
  recursive_lock_guard guard(&manager_lock);
  if (!(t->flags & trigger::flag_attached)) return;
  // The chain is the holder's: the entity named, or its conglomerate owner.
  entity_base* target = entity_base_from_handle(t->chain_holder);
  if (target == nullptr) {
    if (entity_base* e = entity_base_from_handle(entity_handle)) target = chain_target(e);
  }
  if (target != nullptr) {
    trigger* first = trigger_from_handle(target->first_trigger);
    if (first == t) {
      target->first_trigger = t->chain_next != nullptr ? t->chain_next->handle : 0;
    } else {
      for (trigger* p = first; p != nullptr; p = p->chain_next)
        if (p->chain_next == t) {
          p->chain_next = t->chain_next;
          break;
        }
    }
  }
  t->flags &= ~(trigger::flag_chain_on_conglomerate | trigger::flag_attached);
  t->chain_next = nullptr;
  t->chain_holder = 0;
}

trigger* trigger_find_for_entity(entity_base* e) {
  recursive_lock_guard guard(&manager_lock);
  trigger* first = trigger_from_handle(chain_target(e)->first_trigger);
  for (trigger* t = first; t != nullptr; t = t->chain_next)
    if (t->get_owner() == e->handle) return t;
  return first;
}

void entity_drop_triggers(entity_base* e, bool delete_member_marked, bool delete_entity_marked) {
  std::vector<trigger*> doomed;
  {
    recursive_lock_guard guard(&manager_lock);
    trigger* t = trigger_from_handle(e->first_trigger);
    e->first_trigger = 0;
    while (t != nullptr) {
      trigger* next = t->chain_next;
      t->flags &= ~(trigger::flag_chain_on_conglomerate | trigger::flag_attached);
      t->chain_next = nullptr;
      t->chain_holder = 0;
      if ((delete_member_marked && (t->flags & trigger::flag_member_mark)) ||
          (delete_entity_marked && (t->flags & trigger::flag_entity_mark)))
        doomed.push_back(t);
      t = next;
    }
  }
  // Deleted once the chain is undone, so no destructor walks a half-unlinked chain.
  for (trigger* t : doomed) delete t;
}

namespace {

box_trigger* box_trigger_from_handle(uint32_t handle) {
  trigger* t = trigger_from_handle(handle);
  return t != nullptr && t->is_box_trigger() ? static_cast<box_trigger*>(t) : nullptr;
}

// A door's member carries its own box in its chain: the first box trigger
// the member itself owns.
uint32_t member_box_trigger(entity_base* member) {
  if (member == nullptr) return 0;
  recursive_lock_guard guard(&trigger_lock());
  trigger* first = trigger_find_for_entity(member);
  for (trigger* t = first; t != nullptr; t = t->chain_next)
    if (t->is_box_trigger() && t->get_owner() == member->handle) return t->handle;
  return 0;
}

// The water box's two boxes follow it with an offset and keep the entities
// inside; the water box hangs its own handlers on their extended events.
uint32_t make_water_trigger(const water_trigger_request& request) {
  auto* t = new box_trigger(string_hash(request.id), request.owner);
  if (request.has_offset) t->offset = request.offset;
  t->set_frame_axes(request.axes[0], request.axes[1], request.axes[2]);
  const uint32_t added = request.options & ~t->flags;
  t->flags |= trigger::flag_active | request.options;
  // The manager counts these kinds; a trigger's removal counts them out.
  if (g_trigger_manager != nullptr) {
    if (added & trigger::flag_multiple_entrance) g_trigger_manager->count_multiple_entrance(true);
    if (added & trigger::flag_use_any_char) g_trigger_manager->count_any_char(t, true);
  }
  t->update_position();
  return t->handle;
}

// The box an entity's image carries: removed with the entity (its mark says
// whose data it came from, which decides the tear-down's delete).
uint32_t make_box_trigger(uint32_t id, entity_base* owner, const vector3d* frame, bool member) {
  if (owner == nullptr) return 0;
  auto* t = new box_trigger(string_hash(id), owner->handle);
  t->flags |= member ? trigger::flag_member_mark : trigger::flag_entity_mark;
  t->set_frame(frame);
  if (!member && (t->flags & trigger::flag_member_mark))
    t->flags &= ~trigger::flag_active;
  else
    t->flags |= trigger::flag_active;
  t->update_position();
  return t->handle;
}

void delete_trigger(uint32_t handle) { delete trigger_from_handle(handle); }

bool trigger_contains_point(uint32_t handle, const vector3d& point) {
  const trigger* t = trigger_from_handle(handle);
  return t != nullptr && t->contains_point(point);
}

bool trigger_contains_entity(uint32_t handle, entity_base* e) {
  const trigger* t = trigger_from_handle(handle);
  return t != nullptr && e != nullptr && t->contains_point(entity_position(e));
}

float surface_height_at(uint32_t handle, const vector3d& point) {
  const box_trigger* t = box_trigger_from_handle(handle);
  return t != nullptr ? t->water_height(point) : point.y;
}

}  // namespace

// Script constants of the trigger class link as the handle of the trigger
// of that name.
uint32_t script_trigger_by_id(uint32_t trigger_id) {
  trigger* t = g_trigger_manager != nullptr ? g_trigger_manager->find_trigger(trigger_id) : nullptr;
  return t != nullptr ? t->handle : 0;
}

void trigger_manager_create() {
  if (g_trigger_manager == nullptr) g_trigger_manager = new trigger_manager();
  set_script_trigger_lookup(script_trigger_by_id);
}

void trigger_entity_answers(scene_entity_world_services& s) {
  s.drop_triggers = [](entity_base* e) { entity_drop_triggers(e, true, true); };
  s.member_box_trigger = member_box_trigger;
  s.make_water_trigger = make_water_trigger;
  s.delete_trigger = delete_trigger;
  s.trigger_contains_point = trigger_contains_point;
  s.trigger_contains_entity = trigger_contains_entity;
  s.surface_height_at = surface_height_at;
  s.make_box_trigger = make_box_trigger;
  s.door_set_up = [](door* d) { door_bind_triggers(d); };
  s.water_trigger_made = water_register_trigger_callbacks;
}

void trigger_manager_destroy() {
  trigger_manager* m = g_trigger_manager;
  if (m == nullptr) return;
  // Whatever is still registered goes with the manager: the packs still
  // loaded at shut-down are freed without their unload walks, and scripts
  // hold triggers by handle only.
  while (m->all.head != nullptr) delete m->all.head;
  set_script_trigger_lookup(nullptr);
  m->release_content();
  delete m;
  g_trigger_manager = nullptr;
}

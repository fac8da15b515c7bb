/*
 * Drives a door through closed, opening, open and closing, held as bits in door_flags. Trigger
 * events arrive through callbacks that turn a handle back into a door, pass the walking rules and
 * end in door_open or door_close. Those start a script callback and leave the door in its moving
 * state until a completion call settles it. A request against the current movement is parked as a
 * pending bit and replayed on completion. Apart from binding and handle lookups, effects and
 * questions go through the world_game table, so replacing its entries changes what the door does
 * to the world.
 */
#include "world/weapons/frame/door_play.h"

#include "core/strings/string_hash.h"
#include "entity/actor/actor_services.h"
#include "entity/events/event_registry.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/handles/entity_handle.h"
#include "entity/kinds/door.h"
#include "interfaces/sound/sound_interface.h"
#include "script/calls/script_calls.h"
#include "script/calls/script_thread_spawn.h"
#include "script/events/brisc_library_parameter_event.h"
#include "script/vm/interpreter/script_stack.h"
#include "world/objects/triggers/trigger.h"

namespace {

using namespace door_bits;

// The entity a trigger's extended event names.
template <class EVENT>
bool crossing_handle(event* e, uint32_t& out) {
  // The class hash is what makes the cast below valid; on a mismatch out keeps the caller's value.
  if (e == nullptr || e->get_class_hash() != script_event_hashes(EVENT::type).class_name) return false;
  out = static_cast<EVENT*>(e)->parameters.entity;
  return true;
}

// Resolves the handle anew for each event, so a door that has gone yields null and the event is
// dropped.
door* door_of(uint32_t handle) {
  keld_base* k = entity_from_handle(handle);
  return k != nullptr && k->is_door() ? static_cast<door*>(k) : nullptr;
}

void on_enter_event(event* e, uint32_t, uint32_t door_handle) {
  uint32_t who = 0;
  door* d = door_of(door_handle);
  if (d != nullptr && crossing_handle<brisc_sle_EXTENDED_ENTER_t>(e, who)) door_on_enter(d, who);
}

void on_leave_event(event* e, uint32_t, uint32_t door_handle) {
  uint32_t who = 0;
  door* d = door_of(door_handle);
  if (d != nullptr && crossing_handle<brisc_sle_EXTENDED_LEAVE_t>(e, who)) door_on_leave(d, who);
}

// True when at least one bit of the mask is set, which lets callers test several states at once.
bool has(const door* d, uint32_t bits) { return (d->door_flags & bits) != 0; }
void set(door* d, uint32_t bits) { d->door_flags |= bits; }
void clear(door* d, uint32_t bits) { d->door_flags &= ~bits; }

}  // namespace

// The world's own answers: the defaults read the door, its triggers and the
// script and sound areas directly; only the hero comes from the app.
const service_default_declared door_raise_declared{world_game, "raise_event", "the event registry's raise"};
const service_default_declared door_sound_declared{world_game, "post_sound", "the door's sound interface"};
const service_default_declared door_script_declared{world_game, "start_script", "the door's script object"};
const service_default_declared door_resolves_declared{world_game, "resolves", "the entity handles"};
const service_default_declared door_triggers_declared{world_game, "find_triggers", "the door's trigger members"};
const service_default_declared door_view_declared{world_game, "view_trigger", "the trigger object"};
const service_default_declared door_contains_declared{world_game, "trigger_contains_hero",
                                                      "the trigger's point test"};
const service_default_declared door_enable_declared{world_game, "set_trigger_enabled", "the trigger's flag"};
const service_default_declared door_camera_declared{world_game, "set_camera_collision",
                                                    "the door's collision flags"};

const world_game_services& door_play() { return world_game(); }

trigger* door_trigger_of(uint32_t handle) {
  keld_base* k = entity_from_handle(handle);
  return (k != nullptr && k->is_trigger()) ? static_cast<trigger*>(k) : nullptr;
}

bool door_bind_triggers(door* d) {
  uint32_t enter = 0, exit = 0;
  // Fails before any flag is changed or callback added, so a door with one trigger is left wholly
  // unbound.
  if (d == nullptr || !d->find_triggers(enter, exit)) return false;
  for (uint32_t h : {enter, exit}) {
    if (trigger* t = door_trigger_of(h)) t->flags |= trigger::flag_extended_events | trigger::flag_script_locked;
  }
  // The door is told by handle: it may go before its members' triggers do.
  add_event_callback(script_event_hashes(script_event_type::EXTENDED_ENTER).name, enter, on_enter_event, d->handle,
                     false);
  add_event_callback(script_event_hashes(script_event_type::EXTENDED_LEAVE).name, exit, on_leave_event, d->handle,
                     false);
  return true;
}


void door_open(door* d, uint32_t entity_handle) {
  // A lock refuses the request outright, even while closing, so no open_pending is left behind to
  // fire later.
  if (has(d, opening | open | locked)) return;
  if (has(d, closing)) {
    set(d, open_pending);
    return;
  }
  // The state changes before the script starts, so a callback that reports completion at once
  // finds opening already set. From closed, 0x80 becomes 0x10.
  clear(d, closed);
  set(d, opening);
  // The camera passes through an opening door unless the door says otherwise.
  if (!has(d, always_camera_collide)) world_game().set_camera_collision(d, false);
  world_game().post_sound(d, "open");
  world_game().start_script(d, "open_door(entity)", entity_handle);
}

void door_close(door* d, uint32_t entity_handle) {
  // Unlike door_open this does not test locked: a locked door that stands open can still close.
  if (has(d, closing | closed)) return;
  if (has(d, opening)) {
    set(d, close_pending);
    return;
  }
  // Collision returns as closing starts, not when it ends. A door with always_camera_collide never
  // had it removed, so it is left alone.
  if (!has(d, always_camera_collide)) world_game().set_camera_collision(d, true);
  clear(d, open);
  set(d, closing);
  world_game().post_sound(d, "close");
  world_game().start_script(d, "close_door(entity)", entity_handle);
}

void door_lock(door* d) {
  // Raised on every call, even when already locked; only the sound is limited to a real change.
  world_game().raise_event(compute_string_hash("DOOR_LOCKED"), d->handle);
  if (has(d, locked)) return;
  set(d, locked);
  world_game().post_sound(d, "locked");
}

bool door_may_walk_open(const door* d, uint32_t entity_handle) {
  const uint32_t hero = world_game().hero_handle();
  // For the hero ignore_hero alone decides, so with both flags set (0x600) he is refused while
  // others pass. A hero handle of 0 means there is no hero to match.
  if (hero != 0 && entity_handle == hero) return !has(d, ignore_hero);
  return has(d, allow_any_char);
}

void door_unlock(door* d) {
  world_game().raise_event(compute_string_hash("DOOR_UNLOCKED"), d->handle);
  if (!has(d, locked)) return;
  clear(d, locked);
  world_game().post_sound(d, "unlocked");
  uint32_t enter = 0, exit = 0;
  if (!world_game().find_triggers(d, enter, exit)) return;
  const door_trigger_view v = world_game().view_trigger(enter);
  if (!v.occupied) return;
  // A list that exists is final: if nobody on it may open the door, there is no fallback to the
  // hero. With {7, 5}, hero 5 and no extra flags, 7 is passed over and 5 opens it.
  if (v.occupants != nullptr) {
    for (uint32_t h : *v.occupants) {
      if (world_game().resolves(h) && door_may_walk_open(d, h)) {
        door_open(d, h);
        return;
      }
    }
    return;
  }
  // Without a list the occupant is unknown, so an occupied trigger is taken to hold the hero.
  if (!has(d, ignore_hero)) door_open(d, world_game().hero_handle());
}

void door_on_open_done(door* d) {
  // opening must go before the replay below, or door_close would see it and park the request
  // again.
  clear(d, opening);
  set(d, open);
  if (!has(d, close_pending)) return;
  // Cleared before the triggers are looked up, so without them the request is dropped, not kept
  // for a later cycle.
  clear(d, close_pending);
  uint32_t enter = 0, exit = 0;
  // The script is given the exit trigger's last entity, not the one that asked: a close requested
  // for 5 runs for 42 if 42 crossed last.
  if (world_game().find_triggers(d, enter, exit)) door_close(d, world_game().view_trigger(exit).last_entity);
}

void door_on_close_done(door* d) {
  clear(d, closing);
  set(d, closed);
  if (!has(d, open_pending)) return;
  clear(d, open_pending);
  uint32_t enter = 0, exit = 0;
  // door_open tests locked again, so a door locked while closing stays shut. Otherwise closing
  // with open_pending (0x120) settles to closed (0x80) and goes on to opening (0x10).
  if (world_game().find_triggers(d, enter, exit)) door_open(d, world_game().view_trigger(enter).last_entity);
}

void door_on_enter(door* d, uint32_t entity_handle) {
  if (!world_game().resolves(entity_handle) || !door_may_walk_open(d, entity_handle)) return;
  door_open(d, entity_handle);
}

void door_on_leave(door* d, uint32_t entity_handle) {
  if (!world_game().resolves(entity_handle) || !door_may_walk_open(d, entity_handle)) return;
  door_close(d, entity_handle);
}

void door_set_allow_any_char(door* d, bool on) {
  // Repeating the current value leaves the triggers untouched, so an enabled state set elsewhere
  // survives.
  if (has(d, allow_any_char) == on) return;
  if (on) {
    set(d, allow_any_char);
  } else {
    clear(d, allow_any_char);
  }
  uint32_t enter = 0, exit = 0;
  if (!world_game().find_triggers(d, enter, exit)) return;
  world_game().set_trigger_enabled(enter, on);
  world_game().set_trigger_enabled(exit, on);
}

bool door_contains_hero(door* d) {
  uint32_t enter = 0, exit = 0;
  if (!world_game().find_triggers(d, enter, exit)) return false;
  // The flag picks the source: occupant lists when anyone may use the door, otherwise a point test
  // on each trigger. A trigger without a list adds nothing.
  if (has(d, allow_any_char)) {
    const uint32_t hero = world_game().hero_handle();
    for (uint32_t t : {enter, exit}) {
      const door_trigger_view v = world_game().view_trigger(t);
      if (v.occupants == nullptr) continue;
      for (uint32_t h : *v.occupants) {
        if (h == hero) return true;
      }
    }
    return false;
  }
  return world_game().trigger_contains_hero(enter) || world_game().trigger_contains_hero(exit);
}

void door_script_lock(door* d, int32_t num) {
  if (d == nullptr) return;
  if (num != 0) {
    door_lock(d);
  } else {
    door_unlock(d);
  }
}

void door_script_animation_completed(keld_base* target, int32_t num) {
  // The kind is checked before the cast because a script can pass any entity, and writing
  // door_flags into another kind would corrupt it.
  if (target == nullptr || !target->is_door()) return;
  door* d = static_cast<door*>(target);
  if (num != 0) {
    door_on_open_done(d);
  } else {
    door_on_close_done(d);
  }
}

// The entity layer's answers to the events that animations and physics
// raise on entities: foot and hand cues, sounds, effects, trails and
// tentacles, ragdoll impacts, vulnerability, limbo, particle events and hit
// pauses. Each handler resolves the recipient and does nothing when it is
// gone.
#include <cstdint>
#include <cstring>

#include "core/debug/debug.h"
#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/scene_entity_container.h"
#include "entity/events/entity_event_services.h"
#include "entity/events/event.h"
#include "entity/events/event_registry.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "entity/model/entity_names.h"
#include "entity/model/services/entity_interface_services.h"

namespace {

constexpr uint32_t param_kind_name = 1;
constexpr uint32_t tentacle_count = 16;
constexpr uint32_t trail_count = 4;

// An event's parameters: an anim_event's records read as (kind, value)
// pairs, and its own float; other events carry none.
struct event_params {
  uint32_t count = 0;
  const anim_event::record* items = nullptr;
  float own = 0.0f;

  uint32_t kind(uint32_t i) const { return items[i].name.value; }
  uint32_t value(uint32_t i) const { return items[i].value; }
  float value_float(uint32_t i) const {
    float f;
    std::memcpy(&f, &items[i].value, sizeof(f));
    return f;
  }
};

event_params params_of(event* e) {
  event_params p;
  if (!e || (e->get_class_hash() != anim_event::mash_class_hash && !e->derives_from(anim_event::mash_class_hash)))
    return p;
  auto* a = static_cast<anim_event*>(e);
  p.own = a->fvalue;
  if (!a->records) return p;
  p.count = a->record_count;
  p.items = a->records;
  return p;
}

entity_base* recipient_of(uint32_t recipient) { return entity_base_from_handle(recipient); }

actor* actor_with_core(uint32_t recipient) {
  actor* a = actor_from_handle(recipient);
  return a && a->get_ai_core() ? a : nullptr;
}

// ---- ragdoll impacts ----

impact_tally g_impact_tally;

float tuned(float value, float fallback) { return value == -1.0f ? fallback : value; }

}  // namespace

void ragdoll_impact_sound(entity_base* e, entity_base* member_root, float speed) {
  const entity_interface_services& s = entity_interfaces();
  int32_t member = -1;
  if (member_root) {
    if (!interface_table_has_sound(e)) s.create_sound(e);
    if (!interface_table_has_sound(e)) return;
    string_hash type;
    member_root->get_type_hash(type);
    member = s.sound_member_index(e, type.value);
    if (member < 0) return;
  } else if (!interface_table_has_sound(e)) {
    return;
  }
  sound_impact_tuning t{-1.0f, -1.0f, -1.0f, -1.0f};
  s.sound_tuning(e, member, &t);
  const float threshold = tuned(t.threshold, 0.2f);
  const float maximum = tuned(t.maximum, 50.0f);
  if (speed > threshold) {
    s.set_impact_field(e, member, 0, tuned(t.first_field, 2.1f));
    if (speed > s.impact_level(e, member)) {
      entity_interfaces().sound_set_rtpc(e, string_hash("force").value, speed);
      entity_interfaces().sound_post_event(e, string_hash("impact").value);
      ++g_impact_tally.sounds;
      s.set_impact_level(e, member, speed);
      s.set_impact_field(e, member, 1, tuned(t.second_field, 0.35f));
    }
  }
  if (speed < maximum && speed > 0.1f) s.sound_set_last_impact(e, member, speed);
}

namespace {

// The impact reaction of a collision event: a ragdoll that hit the world
// thumps when fast enough; anything else rings by its sound tuning.
void collision_impact_reaction(event* ev) {
  uint32_t first = 0, other = 0;
  vector3d v(0, 0, 0);
  if (!ev || !actor_physics().ragdoll_collision(ev, &first, &other, &v)) return;
  entity_base* e = recipient_of(first);
  if (!e) return;
  if (ev->name == event_id::COLLIDE_RAGDOLL && other == 0) {
    if (v.length_squared() > 600.0f && interface_table_has_sound(e)) {
      entity_interfaces().sound_post_event(e, string_hash("wall_impact").value);
      ++g_impact_tally.sounds;
    }
    return;
  }
  ++g_impact_tally.impacts;
  entity_base* root = e->is_member() ? e->get_member_root() : nullptr;
  ragdoll_impact_sound(e, root, v.length());
}

void on_collide_ragdoll(event* ev, uint32_t, uint32_t) { collision_impact_reaction(ev); }

// ---- cues for the weapons and sound layers ----

void on_footstep_left(event* ev, uint32_t recipient, uint32_t) {
  if (entity_base* e = recipient_of(recipient)) entity_interfaces().footstep(ev, e, true);
}
void on_footstep_right(event* ev, uint32_t recipient, uint32_t) {
  if (entity_base* e = recipient_of(recipient)) entity_interfaces().footstep(ev, e, false);
}
void on_hand_plant(event* ev, uint32_t recipient, uint32_t) {
  if (entity_base* e = recipient_of(recipient)) entity_interfaces().hand_plant(ev, e);
}
void on_play_sound(event* ev, uint32_t recipient, uint32_t) {
  if (entity_base* e = recipient_of(recipient)) entity_interfaces().play_sound(ev, e);
}
void on_trail(event* ev, uint32_t recipient, uint32_t index) {
  if (entity_base* e = recipient_of(recipient)) entity_interfaces().trail(ev, e, index);
}

void on_play_sound_on_trans(event* ev, uint32_t recipient, uint32_t) {
  actor* a = actor_with_core(recipient);
  if (!a) return;
  event_params p = params_of(ev);
  if (p.count != 1 && p.count != 2) return;
  actor_ai().play_sound_on_transition(a->get_ai_core(), p.value(0));
}

void on_play_effect(event* ev, uint32_t recipient, uint32_t) {
  entity_base* e = recipient_of(recipient);
  if (!e) return;
  event_params p = params_of(ev);
  if (p.count != 1) return;
  e->add_ise_effect_on(string_hash(p.value(0)), string_hash());
}

// The data word is the tentacle's index (0 to 15). The interface's first
// index plus that index must name one of its records: data that points past
// them is refused rather than written over what follows.
void on_tentacle(event* ev, uint32_t recipient, uint32_t index) {
  entity_base* e = recipient_of(recipient);
  if (!e || !interface_table_has(e, interface_type_tentacle)) return;
  event_params p = params_of(ev);
  if (p.count < 1) return;
  uint32_t first = 0, count = 0;
  if (!entity_interfaces().tentacle_span(e, &first, &count)) return;
  uint64_t record = static_cast<uint64_t>(first) + index;
  if (index >= tentacle_count || record >= count) {
    debug_printf("entity 0x%08x: tentacle record %llu outside its %u records; not written\n", e->id,
                 static_cast<unsigned long long>(record), count);
    return;
  }
  entity_interfaces().tentacle_write(e, static_cast<uint32_t>(record), p.value_float(0));
}

void on_set_vulnerable(event* ev, uint32_t recipient, uint32_t) {
  actor* a = actor_with_core(recipient);
  if (!a) return;
  event_params p = params_of(ev);
  if (p.count != 1) return;
  // The AI zeroes the two values of its basic node and, for a timed
  // parameter (kind 2), queues the two timed records.
  actor_ai().set_vulnerable(a->get_ai_core(), p.kind(0), p.value_float(0));
}

void on_particle_event(event* ev, uint32_t recipient, uint32_t) {
  actor* a = actor_from_handle(recipient);
  if (!a) return;
  event_params p = params_of(ev);
  if (p.count < 1 || p.kind(0) != param_kind_name) return;
  if (scene_entity_world().mission_manager_state() != 4) return;
  if (scene_entity_world().run_mission_function_for(a, p.value(0))) particle_event_ran = 1;
}

void on_hit_pause(event* ev, uint32_t recipient, uint32_t) {
  actor* a = actor_with_core(recipient);
  if (!a || !a->is_alive()) return;
  event_params p = params_of(ev);
  a->set_anim_pair_from_ai(p.own, p.count > 0 ? p.value_float(0) : 0.15f);
}

}  // namespace

// An entity going into limbo: marked, its effects stopped, an actor's entity
// script paused, a vehicle's physics removed.
void entity_remove_callback(event*, uint32_t recipient, uint32_t) {
  keld_base* object = entity_from_handle(recipient);
  if (!object || !object->is_entity()) return;
  auto* e = static_cast<entity*>(object);
  if (e->flags & entity_base::flag_in_limbo) return;
  e->flags |= entity_base::flag_in_limbo;
  e->stop_all_effects();
  if (e->is_actor()) {
    const actor_extension* ext = static_cast<actor*>(e)->extension;
    if (ext && ext->entity_script) actor_script().pause(ext->entity_script);
  }
  if (e->is_vehicle()) entity_interfaces().remove_vehicle_physics(e);
}

void entity_collision_event_handler(event* ev, uint32_t first) {
  if (!ev) return;
  // A ragdoll's event reaches its reaction through the global listener
  // that delivery runs; any other collision reacts here, then is delivered.
  if (ev->name != event_id::COLLIDE_RAGDOLL) collision_impact_reaction(ev);
  raise_event_object(ev, first);
}

impact_tally impact_tally_get() { return g_impact_tally; }
void impact_tally_reset() { g_impact_tally = impact_tally{}; }

uint8_t particle_event_ran = 0;

void register_entity_event_handlers() {
  add_global_event_callback(event_id::COLLIDE_RAGDOLL, on_collide_ragdoll, 0, false);
  add_global_event_callback(event_id::FOOTSTEP_L, on_footstep_left, 0, false);
  add_global_event_callback(event_id::FOOTSTEP_R, on_footstep_right, 0, false);
  add_global_event_callback(event_id::HANDPLANT_L, on_hand_plant, 0, false);
  add_global_event_callback(event_id::HANDPLANT_R, on_hand_plant, 0, false);
  add_global_event_callback(event_id::PLAY_SOUND, on_play_sound, 0, false);
  add_global_event_callback(event_id::PLAY_SOUND_ON_TRANS, on_play_sound_on_trans, 0, false);
  add_global_event_callback(event_id::PLAY_EFFECT, on_play_effect, 0, false);
  const uint32_t trails[trail_count] = {event_id::TRAIL_1, event_id::TRAIL_2, event_id::TRAIL_3, event_id::TRAIL_4};
  for (uint32_t i = 0; i < trail_count; ++i) add_global_event_callback(trails[i], on_trail, i, false);
  const uint32_t tentacles[tentacle_count] = {
      event_id::TENTACLE_1,  event_id::TENTACLE_2,  event_id::TENTACLE_3,  event_id::TENTACLE_4,
      event_id::TENTACLE_5,  event_id::TENTACLE_6,  event_id::TENTACLE_7,  event_id::TENTACLE_8,
      event_id::TENTACLE_9,  event_id::TENTACLE_10, event_id::TENTACLE_11, event_id::TENTACLE_12,
      event_id::TENTACLE_13, event_id::TENTACLE_14, event_id::TENTACLE_15, event_id::TENTACLE_16};
  for (uint32_t i = 0; i < tentacle_count; ++i) add_global_event_callback(tentacles[i], on_tentacle, i, false);
  add_global_event_callback(event_id::SET_VULNERABLE, on_set_vulnerable, 0, false);
  add_global_event_callback(event_id::IN_LIMBO, entity_remove_callback, 0, false);
  add_global_event_callback(event_id::PARTICLE_EVENT, on_particle_event, 0, false);
  add_global_event_callback(event_id::HIT_PAUSE, on_hit_pause, 0, false);
}

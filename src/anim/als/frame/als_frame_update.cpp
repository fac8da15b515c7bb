// One frame of a logic system: its machines stepped, the animations of
// entered states started with their blend and start times, rates and
// expressions applied, the motion compensator chosen, and the frame's
// animation work queued for the animation jobs.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim/als/definition/als_blends.h"
#include "anim/als/computed/als_computed_sources.h"
#include "anim/als/frame/als_frame_services.h"
#include "anim/als/meta/als_meta_anim.h"
#include "anim/als/machine/als_script_binding.h"
#include "anim/als/animation_logic_system.h"
#include "anim/controller/animation_controller.h"
#include "anim/jobs/animation_jobs.h"
#include "anim/mocomp/motion_compensator.h"
#include "anim/mocomp/movement/biped_physics/biped_physics_mocomp.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_names.h"
#include "resources/packs/resource_context.h"

namespace als {

namespace {

static_assert(animation_frame_work_machines >= als_frame_list_size, "a frame's work holds every active machine");

// Held while a state's animation is looked up and started, before the
// resource locks.
recursive_lock animation_start_lock{};

// The second flag word's bit that skips an actor's update unless forced.
constexpr uint32_t owner_skip_update_bit = 1u << 18;

uint32_t key(const char* text) { return string_hash(text).value; }

struct param_keys {
  uint32_t blend_time_override = key("blend_time_override");
  uint32_t custom_blend_time = key("custom_blend_time");
  uint32_t start_time_offset_override = key("start_time_offset_override");
  uint32_t mirrored_animation = key("mirrored_animation");
  uint32_t blend_in_complete_time = key("BLEND_IN_COMPLETE_TIME");
};
const param_keys& keys() {
  static const param_keys k;
  return k;
}

layer_anim_entry* newest_record(animation_controller_handle* h, uint32_t layer) {
  if (!h || !h->controller || layer >= animation_controller_layer_count) return nullptr;
  controller_layer& l = h->controller->layers[layer];
  if (l.count == 0) return nullptr;
  return l.tracks[std::min<uint32_t>(l.count, 2) - 1];
}

float non_negative(float v) { return v < 0.0f ? 0.0f : v; }

// The entry flags: the state's, with its entry blend kind replaced by the
// previous state's exit blend kind when that one has one.
uint32_t entry_flags(const state* s, const state* previous) {
  uint32_t flags = s->flags;
  if (!previous) return flags;
  static constexpr uint32_t exits = NO_BLEND_OUT | QUICK_BLEND_OUT | MEDIUM_BLEND_OUT | LONG_BLEND_OUT;
  static constexpr uint32_t entries = NO_BLEND | QUICK_BLEND | MEDIUM_BLEND | LONG_BLEND;
  uint32_t exit = previous->flags & exits;
  if (exit == 0) return flags;
  // The exit kinds sit four bits above the entry kinds.
  return (flags & ~entries) | (exit >> 4);
}

// The entered state's blends list (in *list) and its entry for the previous
// state's animation, or null.
const animation_blend* blend_entry(state_machine* m, const state* previous, const animation_blends_list** list) {
  *list = static_cast<const animation_blends_list*>(m->object);
  if (!*list || !previous) return nullptr;
  hashed_name from{};
  previous->get_anim_name(&from);
  return animation_blends_list_find(*list, from);
}

}  // namespace

// The blend time of an entered state's animation.
float als_entry_blend_time(state_machine* m, const state* s, const state* previous, float length) {
  const param_keys& k = keys();
  const animation_blends_list* list = nullptr;
  const animation_blend* entry = blend_entry(m, previous, &list);
  float b = 0.0f;
  bool found = false;
  if (m->entered_with_flag) {
    b = 0.0f;
  } else if (b = m->get_float_param_or_default(k.blend_time_override, 0.0f, &found); found) {
  } else if (animation_blends_list_blend_time(list, entry, &b)) {
  } else {
    b = m->get_float_param_or_default(k.custom_blend_time, default_blend_time(entry_flags(s, previous), length),
                                      nullptr);
  }
  // A blend longer than the animation ends just before it does (never
  // before it starts).
  if (b > length) b = non_negative(length - 0.03334f);
  return b;
}

// The start time of an entered state's animation, before the blend-in
// correction.
static float entry_start_time(state_machine* m, const state* previous) {
  const animation_blends_list* list = nullptr;
  const animation_blend* entry = blend_entry(m, previous, &list);
  float fallback = list ? animation_blends_list_start_offset(list, entry) : 0.0f;
  return m->get_start_time() + m->get_float_param_or_default(keys().start_time_offset_override, fallback, nullptr);
}

void animation_logic_system::frame_update(float dt, bool force) {
  if (suspended) return;
  if (owner && (owner->flags2 & owner_skip_update_bit) && !force && !first_update_pending) return;
  if (!als_ai_source().in_world(owner)) return;

  als_variable_cache_clear(&cache);
  first_update_pending = 0;
  updated = 0;

  // The machine list, each stepped.
  state_machine* machines[als_frame_list_size];
  uint32_t machine_count = 0;
  if (base) machines[machine_count++] = base;
  for (uint32_t i = 0; i < layer_count && machine_count < als_frame_list_size; ++i)
    if (layers[i]) machines[machine_count++] = layers[i];
  for (uint32_t k = 0; k < machine_count; ++k) {
    if (k > 0) forget_machine_values(&cache);
    machines[k]->update(this);
  }

  // The active list, with each machine's time in its animation and its
  // script's frame step.
  state_machine* active[als_frame_list_size];
  float times[als_frame_list_size];
  uint32_t count = 0;
  for (uint32_t k = 0; k < machine_count; ++k) {
    if (!machines[k]->is_active()) continue;
    times[count] = machines[k]->get_anim_time();
    active[count++] = machines[k];
  }
  for (uint32_t k = 0; k < count; ++k) als_script_frame_advance(this, active[k], dt);

  // The base state's physics on entry.
  if (base && base->is_state_changed() && als_owner().has_physical_interface(owner)) {
    const state* s = base->current_state;
    uint32_t flags = s ? s->flags : 0;
    bool running = als_owner().biped_physics_running(owner);
    if (!(flags & BIPED_PHYSICS_STATE) && running)
      hand_back_from_biped_physics(this);
    else if ((flags & BIPED_PHYSICS_STATE) && !running)
      als_start_biped_physics(this, active, count, false);
    als_owner().update_capsule(owner, base);
    if (flags & CANCEL_ALL_VELOCITY) als_owner().cancel_velocity(owner, vector3d(0, 0, 0), true);
  }

  // Animations of the machines that entered a state.
  animation_controller_handle* h = controller_handle;
  bool snap = false;
  for (uint32_t k = 0; k < count; ++k) {
    state_machine* m = active[k];
    uint32_t layer = m->get_layer_id();
    layer_anim_entry* newest = newest_record(h, layer);
    if (newest) newest->include_start = 0;

    if (!m->is_state_changed() && (k > 0 || m->animation_started) && !resumed) {
      if (newest && std::floor(newest->phase) != std::floor(newest->previous_phase))
        h->set_layer_speed(layer, non_negative(m->get_playback_speed()));
      continue;
    }

    m->animation_started = 1;
    if (owner) owner->raise_event(event_id::ALS_STATE_CHANGE);
    apply_seated_in_car(this, m);
    const state* s = m->current_state;
    const state* p = m->previous_state;
    bool keep_running = s && (s->flags & USE_PREV_ANIM);
    void* slot = nullptr;
    bool animated = s && !(s->flags & NON_ANIMATED) && h && h->controller && als_owner().pack_ready(owner, &slot);
    if (!keep_running && !animated) {
      if (k == 0 && h && h->controller && !h->has_sync_slaves()) h->set_update_disabled(1);
      resumed = 0;
      continue;
    }
    if (!keep_running) {
      h->set_update_disabled(0);
      hashed_name name{};
      s->get_anim_name(&name);
      hashed_name previous_name{};
      if (p) p->get_anim_name(&previous_name);
      keep_running = (s->flags & USE_PREV_ANIM_START_TIME) && p &&
                     std::memcmp(&name, &previous_name, sizeof name) == 0;
      if (!keep_running) {
        recursive_lock_guard start_guard(&animation_start_lock);
        resource_context_scope context(static_cast<resource_pack_slot*>(slot));
        state_animation found{nullptr, nullptr};
        als_owner().find_animation(this, &name, &found.anim, &found.meta);
        if (!found.anim && !found.meta) {
          h->set_update_disabled(1);
        } else {
          float length = h->get_layer_anim_float(layer);
          float blend = als_entry_blend_time(m, s, p, length);
          float start = (s->flags & USE_PREV_ANIM_START_TIME) ? times[k] : entry_start_time(m, p);
          bool event_found = false;
          float c = m->find_state_event_ahead(keys().blend_in_complete_time, start, &event_found, nullptr);
          if (event_found && c >= 0.0f && blend > c) start -= blend - c;
          bool mirrored = m->get_int_param_or_default(keys().mirrored_animation, 0, nullptr) != 0;
          h->start_animation(found.anim, found.meta, start, blend, mirrored ? 1 : 0, 1, k == 0 ? 0 : layer, this, m,
                             is_force_looping(m) ? 1 : 0);
        }
        if (s->flags & FORCE_STANDING) snap = true;
      }
    }
    // The new (or the running) animation plays at the state's speed.
    if (newest_record(h, layer)) h->set_layer_speed(layer, non_negative(m->get_playback_speed()));
    resumed = 0;
  }

  for (uint32_t k = 0; k < machine_count; ++k) machines[k]->latch(this);

  // Rates, expressions and the freeze answer.
  bool freeze = true;
  for (uint32_t k = 0; k < count; ++k) {
    state_machine* m = active[k];
    const state* s = m->current_state;
    if (!s) continue;
    if (!(s->flags & SUSPENDED)) freeze = false;
    if (!(s->flags & NON_ANIMATED) && h && h->controller) {
      float weight = s->get_time_scale(m->get_anim_time(), m->get_anim_length());
      h->set_layer_speed_scale(m->get_layer_id(), non_negative(weight));
    }
    if (k == 0) als_update_state_expression(expression, m, owner);
  }

  // The machine whose state drives the motion compensator.
  for (int32_t k = static_cast<int32_t>(count) - 1; k >= 0; --k) {
    state_machine* m = active[k];
    const state* s = m->current_state;
    if (!s) continue;
    bool takes = false;
    if (m->is_state_changed() && (k == 0 || (s->flags & USE_THIS_LAYERS_MOCOMP)))
      takes = true;
    else if (k == 0 && mocomp_layer != 0)
      takes = true;
    else if (k > 0 && static_cast<uint32_t>(k) == mocomp_layer && (s->flags & USE_THIS_LAYERS_MOCOMP))
      break;
    if (!takes) continue;
    forget_machine_values(&cache);
    mocomp_layer = static_cast<uint32_t>(k);
    keep_or_replace_motion_compensator(s, m->get_layer_id());
    bool running = als_owner().biped_physics_running(owner);
    if (k == 0) {
      const bool biped = mocomp && mocomp->is_a(biped_physics_mocomp::mash_class_hash);
      if ((s->flags & BIPED_PHYSICS_STATE) && biped && !running)
        als_start_biped_physics(this, active, count, true);
    } else if (running) {
      hand_back_from_biped_physics(this);
    }
    break;
  }

  if (snap && owner) als_owner().manage_standing(owner);

  forget_machine_values(&cache);
  if (freeze) {
    set_suspended(true);
    return;
  }

  const state* base_state = base ? base->current_state : nullptr;
  if (base_state && (base_state->flags & BIPED_PHYSICS_STATE) && !(base_state->flags & BIPED_PHYSICS_BLEND_ANIM)) {
    if (h && h->controller) h->advance(dt);
    return;
  }

  // A state whose class hash names no class has no motion compensator: it
  // neither prepares nor queues one.
  if (mocomp) mocomp->pre_update(dt);
  // The frame's work, appended under one hold of the batch lock.
  animation_frame_work work;
  work.controller = h && h->controller ? h : nullptr;
  work.mocomp = mocomp;
  work.dt = dt;
  work.event_count = work.pre_event_count = work.layer_count = 0;
  for (uint32_t k = 0; k < count; ++k) {
    state_machine* m = active[k];
    bool has_events = m->events && m->events->count > 0;
    bool has_pre_events = m->pre_events && m->pre_events->count > 0;
    if (has_events) work.events[work.event_count++] = m;
    if (has_pre_events) work.pre_events[work.pre_event_count++] = m;
    if (!has_events && !has_pre_events) {
      uint32_t layer = m->get_layer_id();
      if (newest_record(h, layer)) work.layers[work.layer_count++] = &h->controller->layers[layer];
    }
  }
  animation_manager_add_frame_work(work);
}

void als_start_biped_physics(animation_logic_system* system, state_machine** active, uint32_t count,
                             bool from_mocomp) {
  const state* s = system->base ? system->base->current_state : nullptr;
  // Unless the motion compensator asked for it, it moves the body once more
  // so that the body leaves with the animation's velocity.
  if (!from_mocomp && !(s && (s->flags & BIPED_PHYS_NO_VELOCITY)))
    system->run_motion_compensator_now(mocomp_biped_start_step);
  als_owner().start_biped_physics(system, active, count, from_mocomp);
}

}  // namespace als

#pragma once
// combat_target_record: what the hero's cameras, z-lock and threat warning
// keep of one entity they may frame or lock onto. A plain heap object owned
// by the combat target list (combat_target_list.h); it holds its entity by
// handle and resolves it at each use, so an entity that goes away leaves a
// record that tests out of range and that the list's next record pass drops.
//
// Kinds: 0 a vehicle, 1 an enemy actor, 2 a friendly or neutral actor, 3 an
// actor in the puppet-facing state, 4 anything else. Kind 5 never stands in
// a record: it asks combat_target_list::get_or_create to decide the kind.

#include <algorithm>
#include <cstdint>

#include "core/math/smoothing/float_spring.h"
#include "core/math/vector3d.h"
#include "entity/actor/actor.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/measures/distance_clip_range.h"

class actor;
class entity_base;

namespace combat_target_kind {
inline constexpr int32_t vehicle = 0;
inline constexpr int32_t enemy = 1;
inline constexpr int32_t friendly = 2;
inline constexpr int32_t puppet_facing = 3;
inline constexpr int32_t other = 4;
inline constexpr int32_t by_relation = 5;  // an argument only: decide from the entity
}  // namespace combat_target_kind

// The ranges a kind starts with (and that set_far_range(-1) restores).
inline constexpr float combat_target_default_near = 50.0f;
inline constexpr float combat_target_default_far = 250.0f;
inline constexpr float combat_target_default_far_other = 400.0f;  // kind 4

struct combat_target_record {
  vector3d position;  // the entity's position at the last step
  entity_handle entity;
  int32_t kind;
  int32_t level;  // target choice takes only records at or above the list's top_level
  bool updated;
  bool refreshed;
  bool in_range;      // the last in-range test: the hysteresis state
  bool held_by_hero;  // held for the hero's z-lock or threat entity
  bool ignore_line_of_sight;
  float weight;          // feeds selection_bias; the list's scoring overwrites it
  float priority_boost;  // 0..1, cleared by every step
  float disabled_time;   // 0 enabled; -1 disabled by script; > 0 disabled for that long
  float near_range;      // the record's own ranges, used while the entity does not resolve
  float far_range;
  float_spring score;  // value: the current score; target: the wanted one

  // Kind 1, level 2, ranges 50 and 250, everything else 0 or false; the
  // position from the entity when the handle resolves.
  explicit combat_target_record(entity_handle h);

  // The kind with its line-of-sight flag, weight and level (and, with
  // apply_ranges, its default ranges); the priority boost goes back to 0.
  void set_kind(int32_t k, bool apply_ranges);
  void set_ranges(float near_range_, float far_range_);
  // far >= 0 sets the far range only; anything else restores both defaults.
  void set_far_range(float far_range_);
  void set_priority_boost(float b);  // clamped to [0, 1]
  // dt < 0 snaps the spring to the target; otherwise one spring step.
  void set_score(float target, float dt) {
    if (dt < 0.0f)
      snap_score(target);
    else
      score.update(dt, target);
  }
  // Snaps value and target to s, velocity 0, no snap pending.
  void snap_score(float s) {
    score.target = s;
    score.value = s;
    score.velocity = 0.0f;
    score.reset_pending = 0;
  }

  // The per-pass step: spring rates by focus, the disabled countdown, the
  // boost cleared, the position refreshed, and a 0.1 s disable while the
  // actor's carry module holds a link.
  void step(float dt, bool focused);
  // The same with the record's entity already resolved (e is get_entity()).
  void step(float dt, bool focused, entity_base* e);
  // Entering needs the near distance, staying only the far one (or the far
  // one always with use_far). Never in range while disabled. Stores the
  // answer in in_range.
  bool is_in_range(const vector3d& point, bool use_far);
  // The same for a pass that has just stepped the record: e is get_entity()
  // and position is still where e stands.
  bool is_in_range_after_step(const vector3d& point, bool use_far, const entity_base* e);
  // The record pass's work on a record that stays, in one call: step, the
  // updated and refreshed flags, and is_in_range_after_step (its answer).
  // a is e when e is an actor, else null. In line: the pass runs it for
  // every record every frame.
  bool pass(float dt, bool focused, const vector3d& point, bool use_far, entity_base* e, actor* a) {
    step(dt, focused, e, a);
    updated = refreshed = true;
    return in_range_after_step(point, use_far, e);
  }

  entity_base* get_entity() const;
  actor* get_actor() const;  // the entity when it is an actor
  // The entity's distance-clip class's near and far distances, or the
  // record's own ranges while the entity does not resolve.
  float near_radius() const;
  float far_radius() const;
  // The same for a resolved entity (e is get_entity()).
  float near_radius(const entity_base* e) const;
  float far_radius(const entity_base* e) const;
  // The z-lock cycling's angle bias: 0.5 - weight - 0.5 * priority_boost.
  float selection_bias() const;
  // disabled_time is not 0 (a NaN counts as 0).
  bool is_disabled() const;

 private:
  // a is e when e is an actor: its position is then read without a call
  // through the table, and only an actor with an AI can hold a carry link.
  void step(float dt, bool focused, entity_base* e, actor* a) {
    // A focused score moves slowly, so that the scores a view reset snapped
    // hold while the reset's hold lasts.
    if (focused) {
      score.stiffness = 0.5f;
      score.damping = 1.0f;
      score.friction = 10.0f;
    } else {
      score.stiffness = 50.0f;
      score.damping = 5.0f;
      score.friction = 5.0f;
    }
    if (disabled_time > 0.0f) disabled_time = std::max(disabled_time - dt, 0.0f);
    priority_boost = 0.0f;
    if (e == nullptr) return;
    if (a != nullptr) {
      a->get_abs_position(position);
      if (a->get_ai_core() != nullptr && carry_link_held(a)) disabled_time = 0.1f;
    } else {
      e->get_abs_position(position);
    }
  }
  bool in_range_after_step(const vector3d& point, bool use_far, const entity_base* e) {
    bool result = false;
    if (disabled_time == 0.0f && e != nullptr) {
      float n = 0.0f, f = 0.0f;
      get_distance_clip_range(e, &n, &f);
      const float r = (use_far || in_range) ? f : n;
      result = vector3d_length_squared(vector3d_sub(position, point)) < r * r;
    }
    in_range = result;
    return result;
  }
  // The actor's carry module holds a link (either end); false without one.
  static bool carry_link_held(actor* a);
};

/*
 * Keeps one camera or lock-on candidate up to date and answers whether it is in range of a point.
 * The entity is held by handle and resolved again on use, so a record can outlive it. A step
 * counts down the disabled time and refreshes the stored position, and the range test then reads
 * both. The answer is stored in the record and decides which radius the next test uses, so these
 * calls depend on their order.
 */
#include "hero/cameras/targets/combat_target_record.h"

#include <algorithm>
#include <cmath>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "entity/actor/actor.h"
#include "entity/model/measures/distance_clip_range.h"
#include "entity/model/entity_base.h"

namespace {

// Null for a handle that no longer resolves and for an object that is not an entity_base; the
// second check is what makes the downcast valid.
inline entity_base* resolve(entity_handle h) {
  keld_base* k = entity_from_handle(h);
  return k != nullptr && k->is_entity_base() ? static_cast<entity_base*>(k) : nullptr;
}

// A carrier and a carried actor leave the camera's choice while the link
// lasts: the pair moves as one and the carried one cannot be fought.
bool carry_link_held(actor* a) {
  ai_core* core = a->get_ai_core();
  if (core == nullptr) return false;
  auto* carry = static_cast<std_carry_inode*>(core->get_inode(ai_inode_carry));
  // Either end of the link counts: being carried, or having links of one's own.
  return carry != nullptr && (carry->carried_by != nullptr || carry_inode_has_links(carry));
}

}  // namespace

combat_target_record::combat_target_record(entity_handle h)
    : position{0.0f, 0.0f, 0.0f},
      entity(h),
      kind(combat_target_kind::enemy),
      level(2),
      updated(false),
      refreshed(false),
      in_range(false),
      held_by_hero(false),
      ignore_line_of_sight(false),
      weight(0.0f),
      priority_boost(0.0f),
      disabled_time(0.0f),
      near_range(combat_target_default_near),
      far_range(combat_target_default_far),
      score() {
  score.value = 0.0f;
  score.target = 0.0f;
  // With an unresolved handle the position stays at the origin.
  if (entity_base* e = resolve(h)) e->get_abs_position(position);
}

// The weight set here feeds selection_bias: with no boost, kind 3 gives 0.5 - 1 = -0.5, kind 4
// gives 0.1 and the others 0.5.
void combat_target_record::set_kind(int32_t k, bool apply_ranges) {
  kind = k;
  priority_boost = 0.0f;
  switch (k) {
    case combat_target_kind::puppet_facing:
      ignore_line_of_sight = false;
      weight = 1.0f;
      level = 2;
      break;
    case combat_target_kind::other:
      ignore_line_of_sight = true;
      weight = 0.4f;
      level = 0;
      break;
    case combat_target_kind::vehicle:
    case combat_target_kind::enemy:
    case combat_target_kind::friendly:
      ignore_line_of_sight = false;
      weight = 0.0f;
      level = 2;
      break;
    default:
      ignore_line_of_sight = false;
      weight = 0.0f;
      level = 0;
      break;
  }
  // Without apply_ranges, ranges set earlier survive the change of kind.
  if (apply_ranges) {
    near_range = combat_target_default_near;
    far_range = k == combat_target_kind::other ? combat_target_default_far_other : combat_target_default_far;
  }
}

void combat_target_record::set_ranges(float near_range_, float far_range_) {
  near_range = near_range_;
  far_range = far_range_;
}

void combat_target_record::set_far_range(float far_range_) {
  // A NaN fails this comparison too and so restores the defaults.
  if (far_range_ >= 0.0f) {
    far_range = far_range_;
    return;
  }
  near_range = combat_target_default_near;
  far_range = kind == combat_target_kind::other ? combat_target_default_far_other : combat_target_default_far;
}

// The next step zeroes the boost, so it has to be set again after each step to keep counting.
void combat_target_record::set_priority_boost(float b) { priority_boost = std::clamp(b, 0.0f, 1.0f); }

void combat_target_record::step(float dt, bool focused) { step(dt, focused, get_entity()); }

// A null entity still gets its countdown and spring rates, but keeps its last position.
void combat_target_record::step(float dt, bool focused, entity_base* e) {
  step(dt, focused, e, e != nullptr && e->is_actor() ? static_cast<actor*>(e) : nullptr);
}

// The leading :: picks the file's own function; without it this member would call itself without
// end.
bool combat_target_record::carry_link_held(actor* a) { return ::carry_link_held(a); }

bool combat_target_record::is_in_range(const vector3d& point, bool use_far) {
  bool result = false;
  if (disabled_time == 0.0f) {
    if (entity_base* e = get_entity()) {
      // With clip distances of 40 and 50, an entity 45 away stays in range if it was in, but
      // cannot enter.
      const float r = (use_far || in_range) ? far_radius(e) : near_radius(e);
      // Reads the live position, not the stored one, so no step is needed first.
      vector3d at;
      e->get_abs_position(at);
      result = vector3d_length_squared(vector3d_sub(at, point)) < r * r;
    }
  }
  // A disabled or unresolved record is stored as out, so it must come within the near distance
  // again unless use_far is set.
  in_range = result;
  return result;
}

bool combat_target_record::is_in_range_after_step(const vector3d& point, bool use_far, const entity_base* e) {
  return in_range_after_step(point, use_far, e);
}

entity_base* combat_target_record::get_entity() const { return resolve(entity); }

actor* combat_target_record::get_actor() const {
  entity_base* e = get_entity();
  return e != nullptr && e->is_actor() ? static_cast<actor*>(e) : nullptr;
}

float combat_target_record::near_radius() const { return near_radius(get_entity()); }

float combat_target_record::far_radius() const { return far_radius(get_entity()); }

float combat_target_record::near_radius(const entity_base* e) const {
  if (e == nullptr) return near_range;
  float n = 0.0f, f = 0.0f;
  get_distance_clip_range(e, &n, &f);
  return n;
}

float combat_target_record::far_radius(const entity_base* e) const {
  if (e == nullptr) return far_range;
  float n = 0.0f, f = 0.0f;
  get_distance_clip_range(e, &n, &f);
  return f;
}

float combat_target_record::selection_bias() const { return 0.5f - weight - 0.5f * priority_boost; }

bool combat_target_record::is_disabled() const { return !std::isnan(disabled_time) && disabled_time != 0.0f; }

/*
 * Carries out a dodge as a state on the vehicle's brain stack. The constructor picks a side from
 * the record's current lane, and each frame then lays two capsule guards along the lanes, updates
 * them and reads whether they are blocked to decide which of three lines to steer along. Steering
 * and pedals go into the state's controls. Handing over means calling end() and, where a
 * particular state should follow, requesting it from the brain. Losing the lane ends the dodge,
 * since the guards and steering lines derive from it.
 */
#include "ai/traffic/brain/vehicle_dodge.h"

#include <cstdlib>

#include "ai/traffic/brain/ai_vehicle_record.h"
#include "ai/traffic/brain/follow_lane.h"
#include "ai/traffic/road/traffic_lanes.h"
#include "core/math/geometry/segment_geometry.h"

namespace {

vector3d negated(const vector3d& v) { return vector3d(-v.x, -v.y, -v.z); }

// A capsule along a lane ahead of the vehicle's projection on it, from 2 m
// to `reach` + 2 m along m, one unit above the lane point (whatever the
// lane's height).
void place_along(ai_vehicle_guard_capsule& g, const ai_vehicle_record& r, const traffic_lane& lane,
                 const vector3d& m, float reach) {
  vector3d q = lane.start;
  closest_point_on_line(r.position(), lane.start, lane.end, &q);
  const vector3d raised(q.x, q.y + 1.0f, q.z);
  g.a = vector3d_add_scaled(raised, m, 2.0f);
  g.b = vector3d_add_scaled(raised, m, reach + 2.0f);
  // Half the width makes the capsule sweep the vehicle's own track: a car 2 m wide gets a radius
  // of 1 m.
  g.radius = r.width() / 2.0f;
  g.set_active(true);
}

ai_vehicle_guard_capsule* new_guard() {
  auto* g = new ai_vehicle_guard_capsule();
  g->flags = guard_flag_active | guard_flag_include_characters;
  return g;
}

}  // namespace

ai_vehicle_state_dodge::ai_vehicle_state_dodge(ai_vehicle_record* r)
    : ai_vehicle_state(r), guard_ahead(new_guard()), guard_on_dodge_lane(new_guard()) {
  r->add_guard(guard_ahead);
  r->add_guard(guard_on_dodge_lane);
  // The side comes first because place_guards reads dodge_lane to place or switch off the second
  // guard.
  choose_side();
  place_guards();
}

ai_vehicle_state_dodge::~ai_vehicle_state_dodge() {
  // The state owns both guards, so they leave the record before they are deleted; otherwise it
  // would keep pointers to freed memory.
  record->remove_guard(guard_ahead);
  record->remove_guard(guard_on_dodge_lane);
  delete guard_ahead;
  delete guard_on_dodge_lane;
}

void ai_vehicle_state_dodge::on_purpose_changed() {
  const uint32_t p = record->purpose;
  // A held vehicle stops dodging whatever its purpose.
  if (record->held != 0 ||
      (p != vehicle_purpose_wander && p != vehicle_purpose_go_to && p != vehicle_purpose_chase))
    end();
}

void ai_vehicle_state_dodge::request(uint32_t kind) {
  if (record->brain != nullptr) record->brain->request_state(kind);
}

void ai_vehicle_state_dodge::choose_side() {
  ai_vehicle_record& r = *record;
  dodge_lane_index = -1;
  dodge_lane = nullptr;
  if (r.lane == nullptr) return;
  const traffic_lane& lane = *r.lane;
  const int32_t n = lane_sibling_count(lane);
  const int32_t k = lane.index;
  const int32_t lower = k > 0 ? sibling_lane(lane, k - 1) : -1;
  const int32_t upper = k < n - 1 ? sibling_lane(lane, k + 1) : -1;
  // Characters do not count for a vehicle that warns them off.
  uint32_t flags = guard_flag_active | guard_flag_include_characters;
  if ((r.vehicle_flags & vehicle_flag_warn_peds) != 0) flags &= ~guard_flag_include_characters;
  auto is_free = [&r, flags](int32_t index) {
    const traffic_lane* other = traffic_lane_at(index);
    return other != nullptr && lane_guard_clear(r, *other, other->unit_direction, 2.0f, r.length() + 4.0f, flags);
  };
  const bool lower_free = lower >= 0 && is_free(lower);
  const bool upper_free = upper >= 0 && is_free(upper);

  int32_t chosen;
  // This test precedes k == 0 so that a lone lane (n = 1, k = 0) lands here, with side -1 and no
  // dodge lane. Edge lanes have one choice and take it even when blocked; only a middle lane
  // compares both sides, tossing a coin when they are equally free or blocked.
  if (k >= n - 1) {
    side = -1;
    chosen = lower;
  } else if (k == 0) {
    side = 1;
    chosen = upper;
  } else if (lower_free && !upper_free) {
    side = -1;
    chosen = lower;
  } else if (upper_free && !lower_free) {
    side = 1;
    chosen = upper;
  } else if ((std::rand() & 1) != 0) {
    side = 1;
    chosen = upper;
  } else {
    side = -1;
    chosen = lower;
  }
  dodge_lane = traffic_lane_at(chosen);
  // The index is kept only when the lane resolves, so a non-null dodge_lane means the index can be
  // given to set_lane.
  dodge_lane_index = dodge_lane != nullptr ? chosen : -1;

  const vector3d d = lane.unit_direction;
  const float s3 = static_cast<float>(side) * 3.0f;
  // The lane direction turned a quarter in the ground plane: heading +z with side 1, d = (0, 0, 1)
  // gives o = (3, 0, 0).
  const vector3d o(d.z * s3, 0.0f, -d.x * s3);
  offset_start = vector3d_add(lane.start, o);
  offset_end = vector3d_add(lane.end, o);
}

void ai_vehicle_state_dodge::place_guards() {
  const ai_vehicle_record& r = *record;
  if (r.lane == nullptr) return;
  // Looks further ahead with speed: at speed 6 a 4 m car gets a reach of 5, so its guards span 2
  // to 7 m ahead.
  const float reach = r.speed / 6.0f + r.length();
  place_along(*guard_ahead, r, *r.lane, r.travel_direction(), reach);
  if (dodge_lane == nullptr) {
    guard_on_dodge_lane->set_active(false);
    return;
  }
  const vector3d m = r.reversed != 0 ? negated(dodge_lane->unit_direction) : dodge_lane->unit_direction;
  place_along(*guard_on_dodge_lane, r, *dodge_lane, m, reach);
}

void ai_vehicle_state_dodge::frame_advance(float dt) {
  if (!is_active()) return;
  ai_vehicle_record& r = *record;
  if (r.lane == nullptr) {
    end();
    return;
  }
  age += dt;
  place_guards();
  // Runs after placing, so that guard_blocked below answers for this frame's position.
  r.update_guards(true);

  // Two seconds stuck ends even a brand new dodge; the one second test at the end also requires
  // the dodge to be a second old.
  if (r.stuck_time >= 2.0f) {
    end();
    request(ai_vehicle_state_kind_backup);
    return;
  }

  // The chase target and fellow pursuers never count as in the way.
  constexpr uint32_t ignore = guard_class_chase_target | guard_class_fellow_pursuer;
  const vector3d here = r.position();
  if (r.guard_blocked(guard_ahead, ignore, 0)) {
    if (dodge_lane != nullptr && !r.guard_blocked(guard_on_dodge_lane, ignore, 0)) {
      controls.set_steering(r.steer_along(dodge_lane->start, dodge_lane->end, 4.0f));
      // segment_point_distance is squared: within 1 m.
      if (segment_point_distance(here, dodge_lane->start, dodge_lane->end) <= 1.0f) {
        // There is no return after this: the lane end test below already uses the new lane, and
        // the pedals are still set for this frame.
        r.set_lane(dodge_lane_index);
        end();
      }
    } else {
      controls.set_steering(r.steer_along(offset_start, offset_end, 3.0f));
    }
  } else {
    controls.set_steering(r.steer_along(r.lane->start, r.lane->end, 4.0f));
    // Within 0.1 m: back on the lane.
    if (segment_point_distance(here, r.lane->start, r.lane->end) <= 0.01f) end();
  }

  if (r.lane_end_passed()) {
    end();
    return;
  }
  // Full gas below the turning speed, coasting from it upward; the dodge itself does not brake.
  if (r.speed >= r.turn_speed()) {
    controls.drive_mode = vehicle_drive_coast;
    controls.gas_pedal = 0.0f;
  } else {
    controls.drive_mode = vehicle_drive_forward;
    controls.gas_pedal = 1.0f;
  }
  controls.brake_pedal = 0.0f;

  const uint32_t purpose = r.effective_purpose();
  // No state is requested here, so the one below on the stack resumes.
  if (purpose == vehicle_purpose_chase && r.ahead_of_target()) {
    end();
  } else if (purpose == vehicle_purpose_go_to && r.is_purpose_done()) {
    end();
    request(ai_vehicle_state_kind_stop);
  } else if (r.stuck_time >= 1.0f && age >= 1.0f) {
    end();
    request(ai_vehicle_state_kind_backup);
  }
}

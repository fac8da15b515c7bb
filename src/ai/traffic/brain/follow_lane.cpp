/*
 * Drives a vehicle along its lane and decides when another state takes over. An active frame
 * places the guards, secures a lane, plans or advances the route, and has lane_controls turn
 * steering and stop conditions into pedals; then it tries the handovers in the order back-up,
 * stop, dodge, slam. Lane, route and stuck counters live in the shared record, the timers and both
 * guards in the state. The free functions find neighbour lanes, probe them with a temporary
 * capsule and tell whether the guards may be queried this frame.
 */
#include "ai/traffic/brain/follow_lane.h"

#include <cmath>
#include <cstdlib>

#include "ai/traffic/brain/ai_vehicle_record.h"
#include "ai/traffic/brain/vehicle_slam.h"
#include "ai/traffic/pool/traffic_pool.h"
#include "ai/traffic/road/road_queries.h"
#include "ai/traffic/road/traffic_lanes.h"
#include "core/math/geometry/segment_geometry.h"
#include "entity/kinds/vehicle.h"

namespace {

float distance_squared(const vector3d& a, const vector3d& b) { return vector3d_sub(a, b).length_squared(); }

}  // namespace

// `index` is the lane's place across the road, the result its place in the lane table; the two
// must not be mixed up. The first match wins.
int32_t sibling_lane(const traffic_lane& lane, int32_t index) {
  const road_segment* s = lane.segment;
  if (s == nullptr || s->lists == nullptr || index < 0) return -1;
  const mash_vector<uint16_t>& list = s->lists[lane.direction];
  for (uint32_t i = 0; i < list.count; ++i) {
    const traffic_lane* other = traffic_lane_at(list.data[i]);
    if (other != nullptr && other->index == index) return list.data[i];
  }
  return -1;
}

// Counts the lane itself too. A lane without a road gives 0, which try_lane_change treats like a
// single lane.
int32_t lane_sibling_count(const traffic_lane& lane) {
  const road_segment* s = lane.segment;
  return s != nullptr && s->lists != nullptr ? static_cast<int32_t>(s->lists[lane.direction].count) : 0;
}

bool lane_guard_clear(ai_vehicle_record& r, const traffic_lane& lane, const vector3d& m, float from, float to,
                      uint32_t flags) {
  // A local guard, never added to the record, so it needs no remove_guard.
  ai_vehicle_guard_capsule g;
  g.flags = flags;
  vector3d q = lane.start;
  closest_point_on_line(r.position(), lane.start, lane.end, &q);
  // With q at z = 60, m along +z, from 4 and to 10, the capsule runs from z = 64 to z = 70 on the
  // lane's line.
  g.a = vector3d_add_scaled(q, m, from);
  g.b = vector3d_add_scaled(q, m, to);
  g.radius = 1.5f;
  r.update_guard(&g);
  return !r.guard_blocked(&g, 0, 0);
}

namespace {

// vehicle_has_query_turn, inlined into the lane frame that asks it each frame.
[[gnu::always_inline]] inline bool has_query_turn(const ai_vehicle_record& record) {
  if (record.owner == nullptr) return false;
  const uint32_t handle = record.owner->handle;
  const std::vector<live_vehicle>& list = g_live_vehicle_list;
  uint32_t slot = record.live_slot;
  // live_slot is only a remembered guess: erasing an earlier entry shifts the list, so the handle
  // must match before the slot is used. Otherwise the list is searched and the slot stored again.
  if (slot >= list.size() || list[slot].handle != handle) {
    const auto it = live_vehicle_list_find(handle);
    // A vehicle that is not in the live list has no turn, so its guards keep their last hits.
    if (it == g_live_vehicle_list.end()) return false;
    slot = static_cast<uint32_t>(it - g_live_vehicle_list.begin());
    record.live_slot = slot;
  }
  return list[slot].turn != 0;
}

}  // namespace

bool vehicle_has_query_turn(const ai_vehicle_record& record) { return has_query_turn(record); }

ai_vehicle_state_follow_lane::ai_vehicle_state_follow_lane(ai_vehicle_record* r) : ai_vehicle_state(r) {
  near_guard.flags = guard_flag_active | guard_flag_warn_peds | guard_flag_include_characters;
  far_guard.flags = guard_flag_warn_peds | guard_flag_include_characters;
  far_guard.set_active((r->vehicle_flags & vehicle_flag_aggressive) != 0);
  // Both guards are added, placed and queried under one lock. Placing must come before
  // update_guards, which would otherwise test them where they do not belong; querying here gives
  // the first frame hits to go by without waiting for a turn.
  recursive_lock_guard hold(&collision_lock);
  r->add_guard(&near_guard);
  r->add_guard(&far_guard);
  place_near_guard(*r, near_guard);
  place_far_guard(*r, far_guard);
  r->update_guards();
}

// The record refers to guards that are members of this state, so they must be taken out before the
// members are destroyed.
ai_vehicle_state_follow_lane::~ai_vehicle_state_follow_lane() {
  recursive_lock_guard hold(&collision_lock);
  record->remove_guard(&near_guard);
  record->remove_guard(&far_guard);
}

void ai_vehicle_state_follow_lane::on_purpose_changed() {
  record->signal.off();
  // Changing between wander and go-to, or setting the same one again, keeps this state and its
  // timers; a held vehicle or any other purpose ends it.
  if (record->held != 0 ||
      (record->purpose != vehicle_purpose_wander && record->purpose != vehicle_purpose_go_to))
    end();
}

void ai_vehicle_state_follow_lane::request(uint32_t kind) {
  if (record->brain != nullptr) record->brain->request_state(kind);
}

// The first rule that matches sets the controls. Called once a frame, from
// the frame below: inlined there.
[[gnu::always_inline]] inline void ai_vehicle_state_follow_lane::lane_controls(float dt, float steering, bool turning,
                                                                               bool spectacle, bool stop_line,
                                                                               float stop_brake) {
  ai_vehicle_record& r = *record;
  const float turn = r.turn_speed();
  // A turn can only lower the target: with max_speed 10 and a turn speed of 4 it is 4, and at 6
  // m/s e is then 2, enough for the power brake below.
  const float target = turning && turn < r.max_speed ? turn : r.max_speed;
  const float e = r.speed - target;
  // The mode of the previous frame, read before it is overwritten; the rules near the target speed
  // use it to carry on gently with what the car was doing.
  const uint32_t mode = controls.drive_mode;
  controls.set_steering(steering);
  if (r.guard_blocked(&near_guard, 0, 0) || e > 1.5f || (std::fabs(steering) > 0.5f && r.speed > turn)) {
    controls.drive_mode = vehicle_drive_power_brake;
    controls.brake_pedal = 1.0f;
    controls.gas_pedal = 0.0f;
    if ((r.vehicle_flags & (vehicle_flag_aggressive | vehicle_flag_warn_peds)) == 0) horn = 1;
  } else if (spectacle) {
    controls.drive_mode = vehicle_drive_power_brake;
    controls.brake_pedal = 1.0f;
    controls.gas_pedal = 0.0f;
    // The reset in frame_advance covers only the plain brake mode, so this power-brake wait has to
    // clear the counters itself.
    r.stuck_time = 0.0f;
    r.stuck_count = 0;
  } else if (stop_line) {
    controls.drive_mode = vehicle_drive_brake;
    controls.brake_pedal = stop_brake;
    // Below a fifth of the target the car gets gas even at full lock, so that it can pull away in
    // a bend; above that, hard steering falls through to coasting.
    controls.gas_pedal = 0.0f;
  } else if (r.speed < 0.2f * target || (e < -0.5f && std::fabs(steering) < 0.5f)) {
    controls.drive_mode = vehicle_drive_forward;
    controls.gas_pedal = r.ramp_pedal(dt, controls.gas_pedal);
    controls.brake_pedal = 0.0f;
  } else if (e < -0.5f) {
    controls.set(vehicle_drive_coast, controls.steering, 0.0f, 0.0f);
  } else if (e < 0.0f && mode == vehicle_drive_forward) {
    // Within 0.5 m/s under the target, a car already on the gas holds a light 0.1 and any other
    // coasts; the brake rule below mirrors this above the target. This avoids switching pedals
    // around e = 0.
    controls.set(vehicle_drive_forward, controls.steering, 0.1f, 0.0f);
  } else if (e > 0.5f) {
    controls.drive_mode = vehicle_drive_brake;
    controls.gas_pedal = 0.0f;
    controls.brake_pedal = r.ramp_pedal(dt, controls.brake_pedal);
  } else if (e > 0.0f && mode == vehicle_drive_brake) {
    controls.set(vehicle_drive_brake, controls.steering, 0.0f, 0.1f);
  } else {
    controls.set(vehicle_drive_coast, controls.steering, 0.0f, 0.0f);
  }
}

void ai_vehicle_state_follow_lane::frame_advance(float dt) {
  if (!is_active()) return;
  ai_vehicle_record& r = *record;
  const bool held = r.held != 0;
  const uint32_t flags = r.vehicle_flags;
  age += dt;
  horn = 0;

  // Guards: queried only on the vehicle's query turn; otherwise they keep
  // the hits of their last query.
  place_near_guard(r, near_guard);
  // Set again each frame because the vehicle's flags may change while the state lives.
  far_guard.set_active((flags & vehicle_flag_aggressive) != 0);
  if (far_guard.is_active()) place_far_guard(r, far_guard);
  if (has_query_turn(r)) r.update_guards();

  if (r.lane == nullptr) {
    if (!held && r.purpose == vehicle_purpose_go_to) {
      r.advance_route();
      r.reversed = 0;
      if (r.lane != nullptr && !r.route.empty() && (flags & vehicle_flag_either_way) != 0) {
        const traffic_lane* next = traffic_lane_at(static_cast<int32_t>(r.route.back()));
        if (next != nullptr) {
          const vector3d to_next = vector3d_unit(vector3d_sub(next->end, r.position()));
          // A lane direction at 90 degrees or more to the way to the next lane's end means driving
          // this lane backwards.
          if (vector3d_dot(r.lane->unit_direction, to_next) < 0.0001f) r.reversed = 1;
        }
      }
    } else {
      r.snap_to_nearest_lane();
      r.reversed = 0;
    }
  }
  if (r.lane == nullptr) return;

  // Wander planning: one random successor ahead.
  if (!held && r.purpose == vehicle_purpose_wander && r.route.empty() && r.waypoints.empty()) {
    lane_link_list next{};
    lane_neighbours(r.lane_index, 1, next, false, false, false, false, true);
    // The count check also guards the modulo. A lane without successors leaves the route empty,
    // and at its end the car snaps to the nearest lane instead.
    if (next.count > 0) r.route.push_back(next.lanes[static_cast<uint32_t>(std::rand()) % next.count]);
  }

  if (r.lane_end_passed()) {
    if (!r.route.empty() || !r.waypoints.empty()) {
      r.advance_route();
      r.reversed = 0;
      if (r.lane != nullptr && (flags & vehicle_flag_either_way) != 0) {
        const vector3d p = r.position();
        // Nearer to the end than to the start means driving toward the start: 10 m from the end of
        // a 50 m lane compares 1600 with 100 and sets reversed.
        if (distance_squared(p, r.lane->start) > distance_squared(p, r.lane->end)) r.reversed = 1;
      }
    } else {
      r.snap_to_nearest_lane();
    }
    // A route that ran out leaves no lane to drive this frame.
    if (r.lane == nullptr) return;
  }

  const uint32_t mode = controls.drive_mode;
  if (!held && r.purpose == vehicle_purpose_wander && r.speed >= 4.0f &&
      (mode == vehicle_drive_coast || mode == vehicle_drive_forward)) {
    lane_change_time += dt;
    // One roll in four per 4 s of unbroken driving; slowing below 4 m/s or braking starts the
    // count again.
    if (lane_change_time >= 4.0f) {
      if (std::rand() % 4 == 0) try_lane_change();
      lane_change_time = 0.0f;
    }
  } else {
    lane_change_time = 0.0f;
  }
  if (r.lane == nullptr) return;

  // Dropping below 2 m/s restarts the count, so a slam needs 2 s of unbroken cruising.
  cruise_time = r.speed >= 2.0f ? cruise_time + dt : 0.0f;

  const vector3d here = r.position();
  const bool spectacle = !r.is_script_owned() && (ai_world().spectacle_point_contains(here, 3) ||
                                                  ai_world().spectacle_point_contains(here, 1));

  const float steering = r.steer_along_lane(r.length());
  // The side of a turn close ahead (-1 for none) sets the indicator below.
  const int32_t turn_side = r.turn_side_ahead();
  const bool turning = turn_side >= 0;
  float stop_brake = 0.0f;
  const bool stop_line = r.must_stop_at_lane_end(&stop_brake, turning);

  // Must run before the handovers, since its choice of mode may clear the stuck time they test.
  lane_controls(dt, steering, turning, spectacle, stop_line, stop_brake);

  if (controls.drive_mode == vehicle_drive_brake) {
    // Braking by choice never counts as stuck.
    r.stuck_time = 0.0f;
    r.stuck_count = 0;
  }

  // Resetting age gives the car at least a second of lane following before it may back up again. A
  // wanderer drops its planned lane and picks anew; a go-to route is kept.
  if (!spectacle && r.stuck_time >= 1.0f && age >= 1.0f) {
    age = 0.0f;
    if (r.effective_purpose() == vehicle_purpose_wander) r.route.clear();
    request(ai_vehicle_state_kind_backup);
    return;
  }
  if (!held && r.purpose == vehicle_purpose_go_to && r.is_purpose_done()) {
    age = 0.0f;
    request(ai_vehicle_state_kind_stop);
    return;
  }
  if (!spectacle && (flags & vehicle_flag_aggressive) != 0 &&
      (r.guard_blocked(&far_guard, 0, 0) || r.guard_blocked(&near_guard, 0, 0))) {
    age = 0.0f;
    if (r.effective_purpose() == vehicle_purpose_wander) r.route.clear();
    request(ai_vehicle_state_kind_dodge);
    return;
  }
  if ((flags & vehicle_flag_may_slam) != 0 && cruise_time >= 2.0f) {
    const float a = r.aggression();
    // The roll is made each frame: aggression 0.25 gives 25, a one in four chance, and 0 never
    // passes. Without a target cruise_time stays, so the next frame may roll again.
    if (std::rand() % 100 < static_cast<int>(a * 100.0f)) {
      if (const uint32_t target = find_slam_target(r)) {
        age = 0.0f;
        // Stored before the request so that the slam state finds its target in the record.
        r.slam_target = target;
        r.route.clear();
        request(ai_vehicle_state_kind_slam);
        cruise_time = 0.0f;
        return;
      }
    }
  }

  if (flags == 0) {
    if (turning) r.signal.signal(static_cast<uint32_t>(turn_side));
  } else {
    r.signal.off();
  }
}

void ai_vehicle_state_follow_lane::try_lane_change() {
  ai_vehicle_record& r = *record;
  if (r.lane == nullptr) return;
  const traffic_lane& lane = *r.lane;
  const int32_t n = lane_sibling_count(lane);
  const int32_t k = lane.index;
  // The cheap tests come first; the capsule queries below run only for a car past its lane's end
  // on a road with several lanes.
  if (n < 2 || !r.lane_end_passed()) return;

  // A capsule along each neighbour lane beside and ahead of the vehicle.
  const int32_t below = k > 0 ? sibling_lane(lane, k - 1) : -1;
  const int32_t above = k < n - 1 ? sibling_lane(lane, k + 1) : -1;
  auto free_lane = [&r](int32_t index) {
    const traffic_lane* other = traffic_lane_at(index);
    if (other == nullptr) return false;
    vector3d m = other->unit_direction;
    // A reversed car travels against the lane, so the probe must point that way to lie ahead of
    // it.
    if (r.reversed != 0) m = vector3d(-m.x, -m.y, -m.z);
    return lane_guard_clear(r, *other, m, 4.0f, r.length() + 6.0f,
                            guard_flag_active | guard_flag_include_characters);
  };
  const bool below_free = below >= 0 && free_lane(below);
  const bool above_free = above >= 0 && free_lane(above);
  int32_t to = -1;
  if (below_free && above_free)
    to = (std::rand() & 1) != 0 ? above : below;
  else if (below_free)
    to = below;
  else if (above_free)
    to = above;
  if (to < 0) return;
  // The old route led on from the lane being left; a wanderer plans a new successor on its next
  // frame.
  r.route.clear();
  r.set_lane(to);
}

#pragma once
// A vehicle's AI data: what it is meant to do (its purpose), the lane it
// drives and the lanes planned ahead, its speed and timers, its tunables and
// the guard volumes that watch for obstacles. One per vehicle, owned by its
// vehicle_ai; every change is made under the collision_lock by the
// vehicle_ai entry points.

#include <bit>
#include <cmath>
#include <cstdint>
#include <list>
#include <vector>

#include "ai/traffic/brain/ai_vehicle_guard.h"
#include "ai/traffic/pool/traffic_shared.h"
#include "ai/traffic/road/traffic_lanes.h"
#include "core/math/matrix4x4.h"
#include "core/math/geometry/segment_math_inline.h"
#include "core/math/vector3d.h"
#include "entity/kinds/vehicle.h"
#include "resources/params/param_list.h"

class ai_vehicle_brain;
struct pursuit_member;
struct pursuit_group;
class ai_vehicle_guard;
class actor;
class entity_base;

// Purposes.
inline constexpr uint32_t vehicle_purpose_idle = 0;
inline constexpr uint32_t vehicle_purpose_stop = 1;
inline constexpr uint32_t vehicle_purpose_wander = 2;
inline constexpr uint32_t vehicle_purpose_go_to = 3;
inline constexpr uint32_t vehicle_purpose_chase = 4;
inline constexpr uint32_t vehicle_purpose_script = 5;
inline constexpr uint32_t vehicle_purpose_slim = 6;

// Bits of the vehicle flags word.
inline constexpr uint32_t vehicle_flag_either_way = 1u << 0;   // lanes may be driven against their direction
inline constexpr uint32_t vehicle_flag_aggressive = 1u << 1;   // stuck detection, far guard, faster pedals
inline constexpr uint32_t vehicle_flag_warn_peds = 1u << 2;    // pedestrians are warned, not blocking
inline constexpr uint32_t vehicle_flag_may_slam = 1u << 3;     // may ram other cars
inline constexpr uint32_t vehicle_flag_single_lanes = 1u << 4; // single-lane (and restricted) lanes allowed

struct ai_vehicle_record {
  explicit ai_vehicle_record(vehicle* v);
  ~ai_vehicle_record();
  ai_vehicle_record(const ai_vehicle_record&) = delete;
  ai_vehicle_record& operator=(const ai_vehicle_record&) = delete;

  vehicle* owner;
  void* physics_part = nullptr;
  void* body = nullptr;  // a rigid_body; its velocity gives the speed
  void* wheel_controller = nullptr;
  ai_vehicle_brain* brain = nullptr;
  pursuit_member* pursuit = nullptr;
  uint32_t vehicle_flags = 0;
  std::list<vector3d> waypoints;
  std::list<float> waypoint_radii;
  // The lanes planned ahead; the next one to drive is at the back.
  std::vector<uint32_t> route;
  uint32_t slam_target = 0;
  float stuck_time = 0.0f;
  float moving_time = 0.0f;
  uint32_t stuck_count = 0;
  uint8_t mass_boost_on = 0;
  // The current lane is driven from its end to its start.
  uint8_t reversed = 0;
  vector3d backup_origin{0.0f, 0.0f, 0.0f};
  int32_t lane_index = -1;
  traffic_lane* lane = nullptr;
  float max_speed = 10.0f;
  // Stored for scripts; no driving code reads it.
  float speed_factor = 1.0f;
  float speed = 0.0f;
  float previous_speed = 0.0f;
  float acceleration = 0.0f;
  uint8_t purpose_done = 0;
  uint32_t purpose = vehicle_purpose_idle;
  uint32_t purpose_argument = 0;
  vector3d purpose_position{0.0f, 0.0f, 0.0f};
  float purpose_radius = 0.0f;
  // "aggression" 0.0 and "chase_distance" 10.0 to begin with.
  param_list params;
  // While set the brain behaves as if the purpose were stop.
  uint8_t held = 0;
  std::vector<ai_vehicle_guard*> guards;  // registered by the states, not owned
  // Where the vehicle's entry in the live-vehicle list was last found: tried
  // first each frame and searched for again when it holds another vehicle
  // (the list changes only as vehicles come and go).
  mutable uint32_t live_slot = 0;
  // The vehicle's turn signal (the vehicle's frame blinks it). Kept here:
  // the vehicle entity's layout has no room for it.
  turn_signal signal{};

  // ---- purposes ----
  uint32_t effective_purpose() const { return held != 0 ? vehicle_purpose_stop : purpose; }
  bool is_purpose_done() const { return held == 0 && purpose_done != 0; }
  vector3d get_purpose_position() const;
  void reset_purpose();
  void update_pursuit_group();
  void set_purpose(uint32_t p, uint32_t argument);
  bool set_purpose_position(uint32_t p, const vector3d& position, float radius);
  void set_purpose_waypoints(uint32_t p, const std::vector<vector3d>& positions, const std::vector<float>& radii);
  // The group of the record's pursuit membership, or null.
  pursuit_group* pursuit_group_of() const;

  // ---- per frame ----
  // Speed and acceleration from the body, stuck detection, arrival.
  void frame_update(float dt);
  void check_purpose_done();
  // value + dt / r (r 3 for aggressive vehicles, else 10), kept within
  // [0.1, 1]: a ramped pedal never drops below 0.1.
  float ramp_pedal(float dt, float value) const {
    const float r = (vehicle_flags & vehicle_flag_aggressive) != 0 ? 3.0f : 10.0f;
    float v = value + dt / r;
    if (v > 1.0f) v = 1.0f;
    if (v < 0.1f) v = 0.1f;
    return v;
  }
  float get_param(const char* name, float fallback) const;
  // The "aggression" parameter; a value outside [0, 1] is stored back
  // clamped.
  float aggression();

  // ---- the vehicle ----
  // These and the lane accessors below are asked many times a frame by
  // every driving state, from other units: defined here so they inline.
  bool is_script_owned() const { return owner != nullptr && owner->claim_count > 0; }
  vector3d position() const {
    if (owner == nullptr || owner->world_po == nullptr) return vector3d(0.0f, 0.0f, 0.0f);
    const matrix4x4& m = *owner->world_po;
    return vector3d(m.m[3][0], m.m[3][1], m.m[3][2]);
  }
  // The transform's z axis with its w term left out.
  vector3d forward() const {
    if (owner == nullptr || owner->world_po == nullptr) return vector3d(0.0f, 0.0f, 1.0f);
    const matrix4x4& m = *owner->world_po;
    return vector3d(m.m[2][0], m.m[2][1], m.m[2][2]);
  }
  float length() const { return owner != nullptr ? owner->box_size.z : 0.0f; }
  float width() const { return owner != nullptr ? owner->box_size.x : 0.0f; }
  void raise_event(uint32_t event_id) const;

  // ---- lanes ----
  void set_lane(int32_t index);
  void advance_route();
  void snap_to_nearest_lane();
  // Travel start and end of the current lane (swapped when reversed) and the
  // travel direction.
  vector3d travel_start() const {
    if (lane == nullptr) return vector3d(0.0f, 0.0f, 0.0f);
    return reversed != 0 ? lane->end : lane->start;
  }
  vector3d travel_end() const {
    if (lane == nullptr) return vector3d(0.0f, 0.0f, 0.0f);
    return reversed != 0 ? lane->start : lane->end;
  }
  vector3d travel_direction() const {
    if (lane == nullptr) return vector3d(0.0f, 0.0f, 0.0f);
    const vector3d d = lane->unit_direction;
    return reversed != 0 ? vector3d(-d.x, -d.y, -d.z) : d;
  }
  bool lane_end_passed() const;
  bool within_lane_span() const;
  bool turn_ahead(uint32_t side) const;
  // A turn either way ahead (one test for both sides).
  bool turning_ahead() const;
  // The side (0 or 1) of the turn onto the next lane of the route when it
  // lies close ahead, else -1.
  int32_t turn_side_ahead() const;
  bool must_stop_at_lane_end(float* brake, bool turning) const;
  float turn_speed() const {
    const float s = max_speed * ((vehicle_flags & vehicle_flag_aggressive) != 0 ? 0.6f : 0.4f);
    return s < 10.0f ? s : 10.0f;
  }
  // Steering toward the point `look_ahead` along the line a -> b (b -> a on
  // a reversed lane) beyond the front's nearest point of the line grown by
  // four lengths at both ends; full lock when the vehicle faces away.
  float steer_along(const vector3d& a, const vector3d& b, float look_ahead) const;
  // steer_along over the current lane's start and end (the lane must be
  // set), with the lane's own unit direction: no root to take each frame.
  float steer_along_lane(float look_ahead) const;
  // Steering toward `to` along from -> to; full lock when facing away from
  // that direction. Not clamped.
  float steer_toward(const vector3d& from, const vector3d& to) const;

  // ---- guards ----
  // Registration clears the guard's hits; each takes the collision_lock.
  void add_guard(ai_vehicle_guard* g);
  void remove_guard(ai_vehicle_guard* g);
  // With query set, queries every active registered guard.
  void update_guards(bool query = true);
  // One query of the guard by its kind, then the pedestrians it touches
  // are warned.
  void update_guard(ai_vehicle_guard* g);
  // Whether a hit of the guard blocks: hits of a class in `ignore` (or, with
  // `require`, of no class in it), the vehicle's own members and, for a
  // vehicle that warns pedestrians, characters do not.
  bool guard_blocked(const ai_vehicle_guard* g, uint32_t ignore, uint32_t require) const {
    // Most guards hold no hit: answered here, without a call.
    if (g == nullptr || g->hits.empty()) return false;
    return hits_block(*g, ignore, require);
  }
  // guard_blocked for any registered guard.
  bool any_guard_blocked(uint32_t ignore, uint32_t require) const;
  // Tells a wandering pedestrian which way to jump from this vehicle.
  void warn_pedestrian(actor* a) const;
  // The chasing vehicle is in front of its target on the same road segment.
  bool ahead_of_target() const;

  // ---- slams ----
  // Whether a chase slam may come from that side of the target: side 1 from
  // its lane with the next lower index, side 0 the next higher.
  bool can_slam_side(uint32_t side) const;

 private:
  // steer_along from a to b (already swapped for a reversed lane) with u
  // the unit of b - a.
  float steer_along_unit(const vector3d& a, const vector3d& b, const vector3d& u, float look_ahead) const;
  // guard_blocked for a guard with hits.
  bool hits_block(const ai_vehicle_guard& g, uint32_t ignore, uint32_t require) const;
  // must_stop_at_lane_end once the front is within 8 m of the lane's end
  // (d2 its squared distance): what the lane's signal says.
  bool stop_for_signal(float d2, float* brake, bool turning) const;
  // forward . ((0, 1, 0) x w): which side of the heading w lies on.
  static float side_of(const vector3d& forward, const vector3d& w) { return forward.x * w.z - forward.z * w.x; }
  // Negated on the non-negative side; small values damped tenfold.
  static float signed_and_damped(float magnitude, float side) {
    float s = side >= 0.0f ? -magnitude : magnitude;
    if (std::fabs(s) < 0.09f) s = s / 10.0f;
    return s;
  }
  // Equal in every bit (a +0 and a -0 differ, a NaN equals its own bits).
  static bool same_bits(const vector3d& a, const vector3d& b) {
    return std::bit_cast<uint32_t>(a.x) == std::bit_cast<uint32_t>(b.x) &&
           std::bit_cast<uint32_t>(a.y) == std::bit_cast<uint32_t>(b.y) &&
           std::bit_cast<uint32_t>(a.z) == std::bit_cast<uint32_t>(b.z);
  }

  // The grown segment that steering last projected onto, by its exact ends
  // (its start is the projection's own): a vehicle steers along one lane
  // for many frames, and the segment's own direction and length cost a root
  // and a division each time. Ends equal to the bit give the same segment,
  // so the answers do not change.
  mutable vector3d steer_to{0.0f, 0.0f, 0.0f};
  mutable segment_projection steer_segment{};
  mutable uint8_t steer_segment_kept = 0;
};

// The lane route to the target from the vehicle's position into the record
// (emptied first); the target and radius become the purpose position and
// radius. False when no route is found.
bool vehicle_plan_trick_line(ai_vehicle_record& record, const vector3d& target, float radius);
// The record's route as a polyline with the road widths.
bool vehicle_get_trick_line(const ai_vehicle_record& record, std::vector<vector3d>& points,
                            std::vector<float>& widths);

// The projection tests of a point against a segment: within its span, or
// past its end (a segment shorter than 0.0001 counts as passed). Both
// compare the unnormalised projection with the squared length, which says
// the same as the projection on the unit direction without its root and
// division: the brains ask them every frame.
inline bool point_within_segment_span(const vector3d& p, const vector3d& a, const vector3d& b) {
  const vector3d ab = vector3d_sub(b, a);
  const float length_squared = ab.length_squared();
  if (length_squared < 0.0001f * 0.0001f) return false;
  const float t = vector3d_dot(vector3d_sub(p, a), ab);
  return t >= 0.0f && t <= length_squared;
}
inline bool point_beyond_segment_end(const vector3d& p, const vector3d& a, const vector3d& b) {
  const vector3d ab = vector3d_sub(b, a);
  const float length_squared = ab.length_squared();
  if (length_squared < 0.0001f * 0.0001f) return true;
  return vector3d_dot(vector3d_sub(p, a), ab) > length_squared;
}

// The lane tests and the steering that every driving state runs each frame
// are defined here, so they inline into the states' frames: out of line,
// each cost a call with its arguments on the stack and its float result
// through the x87 stack, and the steering's long chain of roots and
// divisions could not overlap the tests around it.

[[gnu::always_inline]] inline bool ai_vehicle_record::lane_end_passed() const {
  if (lane == nullptr) return false;
  const vector3d a = travel_start();
  // 3 m beyond the travel end.
  const vector3d b = vector3d_add_scaled(travel_end(), travel_direction(), 3.0f);
  return point_beyond_segment_end(position(), a, b);
}

[[gnu::always_inline]] inline int32_t ai_vehicle_record::turn_side_ahead() const {
  if (lane == nullptr || route.empty()) return -1;
  const vector3d e = travel_end();
  if (vector3d_sub(position(), e).length_squared() >= 400.0f) return -1;
  const traffic_lane* next = traffic_lane_at(static_cast<int32_t>(route.back()));
  if (next == nullptr) return -1;
  const vector3d d = travel_direction();
  vector3d n = next->unit_direction;
  // n points away from the end the vehicle reaches.
  if (vector3d_sub(next->start, e).length_squared() > vector3d_sub(next->end, e).length_squared())
    n = vector3d(-n.x, -n.y, -n.z);
  if (std::fabs(vector3d_dot(n, d)) > 0.5f) return -1;
  const vector3d h = vector3d_unit(vector3d(d.x, 0.0f, d.z));
  const float q = h.z * n.x - h.x * n.z;
  return q > 0.0f ? 0 : 1;
}

[[gnu::always_inline]] inline bool ai_vehicle_record::must_stop_at_lane_end(float* brake, bool turning) const {
  if (lane == nullptr) return false;
  // Vehicles that may drive either way or drive aggressively run signals.
  if ((vehicle_flags & (vehicle_flag_either_way | vehicle_flag_aggressive)) != 0) return false;
  const vector3d h = vector3d_add_scaled(position(), lane->unit_direction, length() * 0.5f);
  const float d2 = vector3d_sub(lane->end, h).length_squared();
  if (d2 >= 64.0f) return false;
  return stop_for_signal(d2, brake, turning);
}

[[gnu::always_inline]] inline float ai_vehicle_record::steer_along_lane(float look_ahead) const {
  // The lane's unit direction is unit(end - start), made when the lanes
  // were built; its negation is unit(start - end) to the bit. A lane of no
  // length (a zero direction) takes the general path, whose zero is +0.
  const vector3d d = lane->unit_direction;
  if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f) return steer_along(lane->start, lane->end, look_ahead);
  if (reversed != 0) return steer_along_unit(lane->end, lane->start, vector3d(-d.x, -d.y, -d.z), look_ahead);
  return steer_along_unit(lane->start, lane->end, d, look_ahead);
}

[[gnu::always_inline]] inline float ai_vehicle_record::steer_along_unit(const vector3d& a, const vector3d& b,
                                                                          const vector3d& u, float look_ahead) const {
  const vector3d fwd = forward();
  const float len = length();
  const vector3d front = vector3d_add_scaled(position(), fwd, len * 0.5f);
  const vector3d side(u.z, 0.0f, -u.x);
  const float grow = 4.0f * len;
  const vector3d from = vector3d_add_scaled(a, u, -grow);
  const vector3d to = vector3d_add_scaled(b, u, grow);
  if (steer_segment_kept == 0 || !same_bits(from, steer_segment.a) || !same_bits(to, steer_to)) {
    steer_segment = segment_projection_of(from, to);
    steer_to = to;
    steer_segment_kept = 1;
  }
  vector3d c = a;
  segment_project(steer_segment, front, &c);
  const vector3d target = vector3d_add_scaled(c, u, look_ahead);
  const vector3d t = vector3d_unit(vector3d_sub(target, front));
  const float k = side_of(fwd, t);
  if (vector3d_dot(fwd, u) < -0.3f) {
    float which = k;
    // Near the target the front's side of the line decides.
    if (vector3d_sub(front, target).length_squared() <= look_ahead * look_ahead)
      which = vector3d_dot(vector3d_unit(vector3d_sub(front, a)), side);
    return which >= 0.0f ? -1.0f : 1.0f;
  }
  float magnitude = vector3d_angle_between_inline(fwd, t);
  if (magnitude > 1.0f) magnitude = 1.0f;
  float s = signed_and_damped(magnitude, k);
  if (len > 7.5f && std::fabs(s) > 0.3f && speed > 5.0f) s = s * 0.75f;
  return s;
}

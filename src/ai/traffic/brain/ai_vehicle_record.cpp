#include "ai/traffic/brain/ai_vehicle_record.h"

#include <algorithm>
#include <cmath>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/traffic/brain/ai_vehicle_brain.h"
#include "ai/traffic/brain/ai_vehicle_guard.h"
#include "ai/traffic/brain/pursuit_groups.h"
#include "ai/traffic/vehicle_ai.h"
#include "entity/actor/actor.h"
#include "entity/handles/entity_handle.h"
#include "physics/collision_geometry.h"
#include "ai/traffic/road/road_queries.h"
#include "ai/traffic/road/traffic_lanes.h"
#include "ai/traffic/pool/traffic_pool.h"
#include "core/math/geometry/geometry.h"
#include "core/strings/string_hash.h"
#include "entity/kinds/vehicle.h"
#include "entity/model/entity_names.h"
#include "physics/engine/phys_world.h"

namespace {

// The behaviour modules a warned pedestrian needs.
constexpr uint32_t ai_module_kind_wander = 8;
constexpr uint32_t ai_module_kind_civilian = 17;

uint32_t param_name(const char* name) { return compute_string_hash(name); }

float distance_squared(const vector3d& a, const vector3d& b) { return vector3d_sub(a, b).length_squared(); }

}  // namespace

ai_vehicle_record::ai_vehicle_record(vehicle* v) : owner(v) {
  params.set_float(param_name("aggression"), 0.0f);
  params.set_float(param_name("chase_distance"), 10.0f);
}

ai_vehicle_record::~ai_vehicle_record() {
  if (pursuit != nullptr) {
    // Groups change only under the collision_lock.
    recursive_lock_guard hold(&collision_lock);
    pursuit_group_leave(pursuit);
    pursuit = nullptr;
  }
  params.release();
}

// ---- purposes -------------------------------------------------------------------------------

vector3d ai_vehicle_record::get_purpose_position() const {
  return held != 0 ? vector3d(0.0f, 0.0f, 0.0f) : purpose_position;
}

void ai_vehicle_record::reset_purpose() {
  set_lane(-1);
  waypoints.clear();
  waypoint_radii.clear();
  route.clear();
  purpose_done = 0;
  purpose = vehicle_purpose_idle;
  purpose_argument = 0;
  purpose_position = vector3d(0.0f, 0.0f, 0.0f);
  purpose_radius = 0.0f;
  update_pursuit_group();
}

void ai_vehicle_record::update_pursuit_group() {
  if (pursuit != nullptr) {
    pursuit_group_leave(pursuit);
    pursuit = nullptr;
  }
  if (held == 0 && purpose == vehicle_purpose_chase && owner != nullptr)
    pursuit = pursuit_group_join(owner->handle, purpose_argument);
}

void ai_vehicle_record::set_purpose(uint32_t p, uint32_t argument) {
  reset_purpose();
  purpose = p;
  purpose_argument = argument;
  update_pursuit_group();
}

bool ai_vehicle_record::set_purpose_position(uint32_t p, const vector3d& position, float radius) {
  reset_purpose();
  purpose = p;
  purpose_position = position;
  purpose_radius = radius;
  if (position.x == 0.0f && position.y == 0.0f && position.z == 0.0f) {
    reset_purpose();
    return false;
  }
  if (!vehicle_plan_trick_line(*this, position, radius)) {
    reset_purpose();
    return false;
  }
  update_pursuit_group();
  return true;
}

void ai_vehicle_record::set_purpose_waypoints(uint32_t p, const std::vector<vector3d>& positions,
                                              const std::vector<float>& radii) {
  reset_purpose();
  purpose = p;
  if (!positions.empty() && radii.size() == positions.size()) {
    vehicle_plan_trick_line(*this, positions[0], radii[0]);
    for (size_t i = 1; i < positions.size(); ++i) {
      waypoints.push_back(positions[i]);
      waypoint_radii.push_back(radii[i]);
    }
  }
  update_pursuit_group();
}

// ---- per frame ------------------------------------------------------------------------------

void ai_vehicle_record::frame_update(float dt) {
  if (body != nullptr) {
    const vector4& v = static_cast<const rigid_body*>(body)->velocity;
    speed = vector3d(v.x, v.y, v.z).length();
    // A frame without time leaves the acceleration as it was.
    if (dt > 0.0f) acceleration = (speed - previous_speed) / dt;
    previous_speed = speed;
  } else {
    speed = 0.0f;
    previous_speed = 0.0f;
    acceleration = 0.0f;
  }

  const bool watched = held == 0 &&
                       (purpose == vehicle_purpose_wander || purpose == vehicle_purpose_go_to ||
                        purpose == vehicle_purpose_chase) &&
                       (vehicle_flags & vehicle_flag_aggressive) != 0;
  if (watched && speed <= 2.0f) {
    stuck_time += dt;
    if (moving_time > 0.0f) {
      ++stuck_count;
      moving_time = 0.0f;
    }
    if (stuck_time >= 3.0f && mass_boost_on == 0 && owner != nullptr) {
      // The drive force scales with the mass: the boost pushes harder.
      owner->set_mass(owner->mass + 5.0f);
      mass_boost_on = 1;
    }
    if (stuck_time > 10.0f || stuck_count >= 9) {
      stuck_time = 0.0f;
      stuck_count = 0;
      raise_event(event_id::VEHICLE_STUCK);
    }
  } else {
    moving_time += dt;
    if (stuck_time > 0.0f) stuck_time = 0.0f;
    if (mass_boost_on != 0) {
      if (owner != nullptr) owner->set_mass(owner->mass - 5.0f);
      mass_boost_on = 0;
    }
    if (moving_time >= 3.0f) stuck_count = 0;
  }
  check_purpose_done();
}

void ai_vehicle_record::check_purpose_done() {
  if (held != 0) return;
  const uint8_t was = purpose_done;
  uint8_t done = 0;
  if (purpose == vehicle_purpose_go_to && waypoints.empty() && route.empty() && lane != nullptr) {
    if (lane_end_passed()) {
      done = 1;
    } else {
      vector3d c = lane->start;
      closest_point_on_segment(purpose_position, lane->start, lane->end, &c);
      if (distance_squared(position(), c) < purpose_radius * purpose_radius) done = 1;
    }
  }
  purpose_done = done;
  if (was == 0 && done != 0) raise_event(event_id::VEHICLE_PURPOSE_DONE);
}

float ai_vehicle_record::get_param(const char* name, float fallback) const {
  return params.get_float(param_name(name), fallback, nullptr);
}

float ai_vehicle_record::aggression() {
  const uint32_t name = param_name("aggression");
  float a = params.get_float(name, 0.0f, nullptr);
  if (a < 0.0f || a > 1.0f) {
    a = a < 0.0f ? 0.0f : 1.0f;
    params.set_float(name, a);
  }
  return a;
}

// ---- the vehicle ----------------------------------------------------------------------------

void ai_vehicle_record::raise_event(uint32_t id) const {
  if (owner != nullptr) owner->raise_event(id);
}

// ---- lanes ----------------------------------------------------------------------------------

void ai_vehicle_record::set_lane(int32_t index) {
  lane = traffic_lane_at(index);
  lane_index = lane != nullptr ? index : -1;
}

void ai_vehicle_record::advance_route() {
  if (route.empty() && !waypoints.empty()) {
    const vector3d next = waypoints.front();
    const float radius = waypoint_radii.empty() ? 0.0f : waypoint_radii.front();
    vehicle_plan_trick_line(*this, next, radius);
    waypoints.pop_front();
    if (!waypoint_radii.empty()) waypoint_radii.pop_front();
  }
  if (!route.empty()) {
    set_lane(static_cast<int32_t>(route.back()));
    route.pop_back();
  } else {
    set_lane(-1);
  }
}

void ai_vehicle_record::snap_to_nearest_lane() {
  const vector3d p = position();
  set_lane(find_nearest_lane(p.x, p.y, p.z, nullptr, nullptr, nullptr, false, false,
                             (vehicle_flags & vehicle_flag_single_lanes) != 0, !is_script_owned()));
}

bool ai_vehicle_record::within_lane_span() const {
  return lane != nullptr && point_within_segment_span(position(), lane->start, lane->end);
}

bool ai_vehicle_record::turn_ahead(uint32_t side) const { return turn_side_ahead() == static_cast<int32_t>(side); }

bool ai_vehicle_record::turning_ahead() const { return turn_side_ahead() >= 0; }

bool ai_vehicle_record::stop_for_signal(float d2, float* brake, bool turning) const {
  const int32_t sig = ai_world().lane_signal_state(lane_index, turning);
  if (sig == 1 && d2 < 9.0f) return false;  // too late to stop at caution
  if (sig != 1 && sig != 2) return false;
  if (brake != nullptr) *brake = d2 < 1.0f ? 1.0f : 0.1f;
  return true;
}

float ai_vehicle_record::steer_along(const vector3d& a_in, const vector3d& b_in, float look_ahead) const {
  const vector3d& a = reversed != 0 ? b_in : a_in;
  const vector3d& b = reversed != 0 ? a_in : b_in;
  return steer_along_unit(a, b, vector3d_unit(vector3d_sub(b, a)), look_ahead);
}

float ai_vehicle_record::steer_toward(const vector3d& from, const vector3d& to) const {
  const vector3d fwd = forward();
  const vector3d front = vector3d_add_scaled(position(), fwd, length() * 0.5f);
  const vector3d u = vector3d_unit(vector3d_sub(to, from));
  const vector3d t = vector3d_unit(vector3d_sub(to, front));
  const float magnitude = vector3d_dot(fwd, u) >= 0.0f ? vector3d_angle_between(fwd, t) : 1.0f;
  return signed_and_damped(magnitude, side_of(fwd, t));
}

// ---- guards ---------------------------------------------------------------------------------

void ai_vehicle_record::add_guard(ai_vehicle_guard* g) {
  if (g == nullptr) return;
  recursive_lock_guard hold(&collision_lock);
  g->clear_hits();
  if (std::find(guards.begin(), guards.end(), g) == guards.end()) guards.push_back(g);
}

void ai_vehicle_record::remove_guard(ai_vehicle_guard* g) {
  recursive_lock_guard hold(&collision_lock);
  guards.erase(std::remove(guards.begin(), guards.end(), g), guards.end());
}

void ai_vehicle_record::update_guards(bool query) {
  recursive_lock_guard hold(&collision_lock);
  if (!query) return;
  for (ai_vehicle_guard* g : guards)
    if (g->is_active()) update_guard(g);
}

void ai_vehicle_record::update_guard(ai_vehicle_guard* g) {
  if (g == nullptr) return;
  g->clear_hits();
  switch (g->get_kind()) {
    case ai_vehicle_guard_kind_sphere:
      static_cast<ai_vehicle_guard_sphere*>(g)->query(*this);
      break;
    case ai_vehicle_guard_kind_capsule:
      static_cast<ai_vehicle_guard_capsule*>(g)->query(*this);
      break;
    default:
      break;
  }
  if ((g->flags & guard_flag_warn_peds) == 0 || (vehicle_flags & vehicle_flag_warn_peds) == 0) return;
  for (uint32_t handle : g->hits) {
    keld_base* k = entity_from_handle(handle);
    if (k == nullptr || !k->is_actor()) continue;
    auto* a = static_cast<actor*>(k);
    const ai_core* core = a->get_ai_core();
    if (core != nullptr && core->get_inode(ai_module_kind_civilian) != nullptr) warn_pedestrian(a);
  }
}

void ai_vehicle_record::warn_pedestrian(actor* a) const {
  if (a == nullptr || speed < 0.5f) return;
  const ai_core* core = a->get_ai_core();
  info_node* wander = core != nullptr ? core->get_inode(ai_module_kind_wander) : nullptr;
  if (wander == nullptr || a->world_po == nullptr) return;
  const matrix4x4& m = *a->world_po;
  const vector3d actor_x(m.m[0][0], m.m[0][1], m.m[0][2]);
  const vector3d actor_forward(m.m[2][0], m.m[2][1], m.m[2][2]);
  // Coincident positions give the zero vector: the car counts as beside.
  const vector3d d = vector3d_unit(vector3d_sub(position(), vector3d(m.m[3][0], m.m[3][1], m.m[3][2])));
  const float f = vector3d_dot(actor_forward, d);
  uint32_t direction;
  if (std::fabs(f) > 0.5f)
    direction = vector3d_dot(actor_x, d) > 0.0f ? 2u : 1u;  // ahead or behind
  else
    direction = f > 0.0f ? 4u : 3u;  // to one side
  vehicle_guard_request_dodge_car(wander, direction);
}

namespace {

// Two records chasing in the same pursuit group.
bool same_pursuit_group(const ai_vehicle_record& a, const ai_vehicle_record& b) {
  const pursuit_group* g = a.pursuit_group_of();
  return g != nullptr && g == b.pursuit_group_of();
}

}  // namespace

bool ai_vehicle_record::hits_block(const ai_vehicle_guard& g, uint32_t ignore, uint32_t require) const {
  const entity_base* target = chase_target_of(*this);
  for (uint32_t handle : g.hits) {
    auto* e = static_cast<entity_base*>(entity_from_handle(handle));
    if (e == nullptr) continue;  // destroyed since the query
    uint32_t k = 0;
    if (e == target) k |= guard_class_chase_target;
    if (pursuit != nullptr) {
      const ai_vehicle_record* other = brain_record_of(e);
      if (other != nullptr && same_pursuit_group(*this, *other)) k |= guard_class_fellow_pursuer;
    }
    if ((k & ignore) != 0 || (require != 0 && (k & require) == 0)) continue;
    if (owner != nullptr && e->parent == owner) continue;  // a part of this vehicle
    const collision_geometry* geometry = e->get_colgeom();
    const bool character = geometry != nullptr && geometry->get_geometry_kind() == colgeom_kind_capsule;
    // Warned pedestrians jump aside instead of stopping the car.
    if (character && (vehicle_flags & vehicle_flag_warn_peds) != 0) continue;
    return true;
  }
  return false;
}

bool ai_vehicle_record::any_guard_blocked(uint32_t ignore, uint32_t require) const {
  for (const ai_vehicle_guard* g : guards)
    if (guard_blocked(g, ignore, require)) return true;
  return false;
}

bool ai_vehicle_record::ahead_of_target() const {
  const entity_base* t = chase_target_of(*this);
  const ai_vehicle_record* other = t != nullptr && t->is_vehicle() ? brain_record_of(t) : nullptr;
  if (other == nullptr || lane == nullptr || other->lane == nullptr || lane->segment != other->lane->segment)
    return false;
  const vector3d d = vector3d_unit(vector3d_sub(position(), entity_row(t, 3)));
  return vector3d_dot(entity_row(t, 2), d) > 0.0001f;
}

// ---- trick lines ----------------------------------------------------------------------------

bool vehicle_plan_trick_line(ai_vehicle_record& record, const vector3d& target, float radius) {
  record.route.clear();
  record.purpose_position = target;
  record.purpose_radius = radius;
  const bool single = (record.vehicle_flags & vehicle_flag_single_lanes) != 0;
  const bool restricted = single && !record.is_script_owned();
  const bool whole = (record.vehicle_flags & vehicle_flag_either_way) != 0;
  return find_trick_line(record.position(), target, radius, single, restricted, whole, record.route);
}

bool vehicle_get_trick_line(const ai_vehicle_record& record, std::vector<vector3d>& points,
                            std::vector<float>& widths) {
  return lane_route_to_polyline(record.route, points, widths);
}

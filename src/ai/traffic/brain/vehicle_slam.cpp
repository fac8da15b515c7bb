/*
 * Picks a slam target, decides which sides a pursuing vehicle may slam from, and runs the two slam
 * states frame by frame. Each frame a state resolves its target again, ends if that is gone, and
 * otherwise calls advance_phases, which places the lines through virtual hooks, steers along them
 * and moves the phase on. The approach line follows the target's matrix in each approach frame,
 * while the slam line stays fixed in the world once the turn has begun. The state's own
 * frame_advance then ends it on the done phase or on a timeout.
 */
#include "ai/traffic/brain/vehicle_slam.h"

#include <cstdlib>

#include "ai/traffic/brain/ai_vehicle_record.h"
#include "ai/traffic/brain/pursuit_groups.h"
#include "ai/traffic/pool/traffic_pool.h"
#include "ai/traffic/road/road_network.h"
#include "ai/traffic/road/traffic_lanes.h"
#include "entity/kinds/vehicle.h"

namespace {

constexpr vector3d up(0.0f, 1.0f, 0.0f);

// (P - c) . n >= 0 with n = (unit(d - c) x up) * sign. A line of no length
// has no direction (the zero vector), so every position counts as across.
bool line_crossed(const vector3d& p, const vector3d& c, const vector3d& d, float sign) {
  // The normal points from the approach side toward the target. For a line along +z at x = 2 and
  // sign 1 it is -x, so x = 3.5 gives -1.5 (not crossed) and x = 1.9 gives 0.1 (crossed).
  const vector3d n = vector3d_scale(vector3d_cross(vector3d_unit(vector3d_sub(d, c)), up), sign);
  return vector3d_dot(vector3d_sub(p, c), n) >= 0.0f;
}

}  // namespace

// ---- the choices that start a slam ----------------------------------------------------------

uint32_t find_slam_target(const ai_vehicle_record& record) {
  const uint32_t self = record.owner != nullptr ? record.owner->handle : 0;
  const vector3d p = record.position();
  const vector3d fwd = record.forward();
  uint32_t best = 0;
  float best_d2 = 400.0f;  // within 20 m
  for (live_vehicle& entry : g_live_vehicle_list) {
    entity_base* e = entity_base_from_handle(entry.handle);
    // Stored before the skips, so the vehicle's own entry is refreshed too and a handle that is
    // gone leaves null.
    entry.entity = e;
    if (e == nullptr || entry.handle == self) continue;
    const vector3d to = vector3d_sub(entity_row(e, 3), p);
    if (vector3d_dot(fwd, to) <= 0.0f) continue;
    // Strictly nearer replaces: the first found wins ties.
    const float d2 = to.length_squared();
    if (d2 < best_d2) {
      best_d2 = d2;
      best = entry.handle;
    }
  }
  return best;
}

bool ai_vehicle_record::can_slam_side(uint32_t side) const {
  const pursuit_group* group = pursuit_group_of();
  if (held != 0 || purpose != vehicle_purpose_chase || group == nullptr) return false;
  const ai_vehicle_record* t = brain_record_of(purpose_entity_of(*this));
  if (t == nullptr || t->lane == nullptr) return false;
  // Only the lead of a role slams.
  if (pursuit->index != 0) return false;
  // Both sides start open and the checks below can only close them, so role and lane limits add
  // up: a lead behind, with an inner member in the group and the target in the last lane, has no
  // side left.
  bool inner = true, outer = true;  // side 1, side 0
  switch (pursuit->role) {
    case pursuit_role_behind:
      if (group->count_role(pursuit_role_inner) > 0) inner = false;
      if (group->count_role(pursuit_role_outer) > 0) outer = false;
      break;
    case pursuit_role_inner:
      outer = false;
      break;
    case pursuit_role_outer:
      inner = false;
      break;
    default:
      break;
  }
  const traffic_lane& l = *t->lane;
  // The limits come from the target's lane, not the chaser's. With 3 lanes, index 2 closes the
  // outer side; a single lane on a one-way road closes both.
  const int32_t m = road_segment_lane_count(l.segment, l.direction);
  if (l.index == 0) {
    // On a two-way road the slam may come from across the centre.
    const road_profile* profile = road_network_profile(l.segment);
    if (profile != nullptr && profile->one_way == 1) inner = false;
  }
  if (l.index == m - 1) outer = false;
  return side == 1 ? inner : outer;
}

// ---- the phases ----------------------------------------------------------------------------

void ai_vehicle_state_slam_phases::advance_phases(float dt) {
  ai_vehicle_record& r = *record;
  r.update_guards();
  phase_time += dt;
  // The clock restarts after dt was added, so this frame counts no time: at 0.25 s a frame, 2 s is
  // reached on the ninth.
  if (phase == slam_phase_new) {
    phase = slam_phase_approach;
    phase_time = 0.0f;
  }
  if (phase == slam_phase_approach) {
    place_approach();
    const vector3d p = r.position();
    // Past B it brakes along the line, unless it may slam, which keeps it
    // driving.
    const bool overshot = point_beyond_segment_end(p, approach_start, approach_end) &&
                          (r.vehicle_flags & vehicle_flag_may_slam) == 0;
    const float steering = r.steer_along(approach_start, approach_end, 3.0f);
    if (overshot) {
      controls.set(vehicle_drive_brake, steering, 0.0f, 1.0f);
    } else if (point_within_segment_span(p, approach_start, approach_end)) {
      // The slam block below is a separate if, so the turn starts in this same frame. begin_slam
      // has to run before it: a chase slam's line has no length until then and would count as
      // crossed at once.
      phase = slam_phase_slam;
      phase_time = 0.0f;
      begin_slam();
    } else {
      controls.set(vehicle_drive_forward, steering, 1.0f, 0.0f);
    }
  }
  if (phase == slam_phase_slam) {
    if (slam_line_crossed()) {
      phase = slam_phase_done;
      phase_time = 0.0f;
    } else {
      // A sharp turn toward the line (no look-ahead), full gas.
      controls.set(vehicle_drive_forward, r.steer_along(slam_start, slam_end, 0.0f), 1.0f, 0.0f);
    }
  }
}

// ---- the chase slam -------------------------------------------------------------------------

ai_vehicle_state_chase_slam::ai_vehicle_state_chase_slam(ai_vehicle_record* r) : ai_vehicle_state_slam_phases(r) {
  target = purpose_entity_of(*r);
  // Side number 1 is the target's -x side and 0 its +x side, hence the opposite signs. side stays
  // 0 when both are open or the target is no vehicle, and the coin flip settles it.
  if (target != nullptr && target->is_vehicle()) {
    // Refused on both sides it takes -1.
    if (!r->can_slam_side(1)) side = 1.0f;
    if (!r->can_slam_side(0)) side = -1.0f;
  }
  if (side == 0.0f) side = (std::rand() & 1) == 0 ? 1.0f : -1.0f;
}

void ai_vehicle_state_chase_slam::on_purpose_changed() {
  target = purpose_entity_of(*record);
  if (target == nullptr) end();
}

void ai_vehicle_state_chase_slam::place_approach_line() {
  const vector3d x = entity_row(target, 0), fwd = entity_row(target, 2), pos = entity_row(target, 3);
  const float s = side * 3.5f;
  // The run-up grows with speed: at 30 the line starts 5.5 m behind the target.
  const float d = record->speed / 10.0f + 2.5f;
  approach_start = vector3d_add_scaled(vector3d_add_scaled(pos, fwd, -d), x, s);
  approach_end = vector3d_add_scaled(vector3d_add(pos, fwd), x, s);
}

void ai_vehicle_state_chase_slam::place_slam_line() {
  slam_start = vector3d_add_scaled(entity_row(target, 3), entity_row(target, 0), 2.0f * side);
  slam_end = vector3d_add(slam_start, entity_row(target, 2));
}

bool ai_vehicle_state_chase_slam::slam_line_crossed() const {
  return line_crossed(record->position(), slam_start, slam_end, side);
}

void ai_vehicle_state_chase_slam::frame_advance(float dt) {
  if (!is_active()) return;
  target = purpose_entity_of(*record);
  // The line hooks read the target's matrix without a check, so a null target must not get past
  // here.
  if (target == nullptr) {
    end();
    return;
  }
  advance_phases(dt);
  // Each limit covers its own phase, as the clock restarts at the turn; a long approach takes
  // nothing from the 0.5 s.
  if (phase == slam_phase_done || (phase == slam_phase_approach && phase_time >= 2.0f) ||
      (phase == slam_phase_slam && phase_time >= 0.5f))
    end();
}

// ---- the slam -------------------------------------------------------------------------------

ai_vehicle_state_slam::ai_vehicle_state_slam(ai_vehicle_record* r)
    : ai_vehicle_state_slam_phases(r), target_handle(r->slam_target) {
  side = 1.0f;
}

void ai_vehicle_state_slam::place_lines() {
  const vector3d p = record->position();
  const vector3d x = entity_row(target, 0), fwd = entity_row(target, 2), pos = entity_row(target, 3);
  // Chosen again in each approach frame, so a vehicle that changes side or passes its target gets
  // new lines; once the turn begins both values hold.
  side = vector3d_dot(vector3d_sub(p, pos), x) >= 0.0f ? 1.0f : -1.0f;
  direction = vector3d_dot(vector3d_sub(pos, p), fwd) >= 0.0f ? 1.0f : -1.0f;
  const float s = side * 3.5f;
  const float d = record->speed / 5.0f + 4.0f;
  approach_start = vector3d_add_scaled(vector3d_add_scaled(pos, fwd, -d * direction), x, s);
  approach_end = vector3d_add_scaled(vector3d_add_scaled(pos, fwd, direction), x, s);
  // Taking s off the finished approach points puts the line on the target's axis (3.5 - 3.5 = 0),
  // so these two must come after them.
  slam_start = vector3d_add_scaled(approach_start, x, -s);
  slam_end = vector3d_add_scaled(approach_end, x, -s);
}

bool ai_vehicle_state_slam::slam_line_crossed() const {
  // With direction -1 the line runs backward and the cross product flips; multiplying the signs
  // keeps the normal pointing from the vehicle's side to the axis.
  return line_crossed(record->position(), slam_start, slam_end, side * direction);
}

void ai_vehicle_state_slam::frame_advance(float dt) {
  if (!is_active()) return;
  target = entity_base_from_handle(target_handle);
  if (target == nullptr) {
    end();
    return;
  }
  advance_phases(dt);
  if (phase == slam_phase_done || phase_time >= 3.0f) end();
}

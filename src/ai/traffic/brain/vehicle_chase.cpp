/*
 * Runs a vehicle's chase of a target, frame by frame. Each frame finds the target's lane, places
 * and updates the guards, settles the vehicle's role in its pursuit group, and from that role
 * picks the lane to drive in. Steering follows that lane, while the pedals follow the difference
 * between the current speed and one that holds a set distance. At the end the frame may hand over
 * to the dodge, backup or slam state. The order matters, because roles need the target lane and
 * the later checks need the gap and the guard results.
 */
#include "ai/traffic/brain/vehicle_chase.h"

#include <initializer_list>

#include <algorithm>
#include <cstdlib>

#include "ai/traffic/brain/ai_vehicle_record.h"
#include "ai/traffic/brain/follow_lane.h"
#include "ai/traffic/brain/pursuit_groups.h"
#include "ai/traffic/road/traffic_lanes.h"
#include "ai/traffic/vehicle_ai.h"
#include "entity/kinds/vehicle.h"

namespace {

// Class masks of the blocking test: the chase target, fellow pursuers.
constexpr uint32_t ignore_target_and_pursuers = 3;

float distance_squared(const vector3d& a, const vector3d& b) { return vector3d_sub(a, b).length_squared(); }

// Anything that is not a vehicle counts as zero length, so the gap to it is measured to its
// centre.
float entity_length(const entity_base* e) {
  return e != nullptr && e->is_vehicle() ? static_cast<const vehicle*>(e)->box_size.z : 0.0f;
}

}  // namespace

ai_vehicle_state_chase::ai_vehicle_state_chase(ai_vehicle_record* r) : ai_vehicle_state(r) {
  // Only the near guard starts active; place_guards() switches the other three on while the
  // vehicle is aggressive.
  near_guard.flags = guard_flag_active | guard_flag_warn_peds | guard_flag_include_characters;
  far_guard.flags = guard_flag_warn_peds | guard_flag_include_characters;
  side_guard_1.flags = guard_flag_include_characters;
  side_guard_0.flags = guard_flag_include_characters;
  recursive_lock_guard hold(&collision_lock);
  for (ai_vehicle_guard* g : std::initializer_list<ai_vehicle_guard*>{&near_guard, &far_guard, &side_guard_1, &side_guard_0}) r->add_guard(g);
}

// The guards are members of this state and the record was handed their addresses, so they must be
// taken off it before they are destroyed.
ai_vehicle_state_chase::~ai_vehicle_state_chase() {
  recursive_lock_guard hold(&collision_lock);
  for (ai_vehicle_guard* g : std::initializer_list<ai_vehicle_guard*>{&near_guard, &far_guard, &side_guard_1, &side_guard_0}) record->remove_guard(g);
}

void ai_vehicle_state_chase::on_purpose_changed() {
  if (record->held != 0 || record->purpose != vehicle_purpose_chase) end();
}

void ai_vehicle_state_chase::request(uint32_t kind) {
  if (record->brain != nullptr) record->brain->request_state(kind);
}

int32_t ai_vehicle_state_chase::update_target_lane() {
  // Reset first, so a target without a brain record or a lane gives -1 instead of last frame's
  // lane.
  target_lane_index = -1;
  const ai_vehicle_record* t = brain_record_of(target);
  if (t != nullptr && t->lane != nullptr) target_lane_index = t->lane_index;
  return target_lane_index;
}

void ai_vehicle_state_chase::place_guards() {
  ai_vehicle_record& r = *record;
  place_near_guard(r, near_guard);
  const bool aggressive = (r.vehicle_flags & vehicle_flag_aggressive) != 0;
  far_guard.set_active(aggressive);
  side_guard_1.set_active(aggressive);
  side_guard_0.set_active(aggressive);
  if (!aggressive) return;
  place_far_guard(r, far_guard);
  place_side_guard(r, side_guard_1, 1);
  place_side_guard(r, side_guard_0, 0);
}

void ai_vehicle_state_chase::update_role() {
  pursuit_member* me = record->pursuit;
  pursuit_group* group = record->pursuit_group_of();
  if (me == nullptr || group == nullptr || target_lane == nullptr) return;
  const int32_t n1 = group->count_role(pursuit_role_behind);
  const int32_t n2 = group->count_role(pursuit_role_inner);
  const int32_t n3 = group->count_role(pursuit_role_outer);
  const int32_t lane = target_lane->index;
  const int32_t m = road_segment_lane_count(target_lane->segment, target_lane->direction);
  // With three lanes, lane 0 has no inner side and lane 2 no outer side; lane 1 has both.
  const bool inner_lane = lane - 1 >= 0 && lane - 1 < m;
  const bool outer_lane = lane + 1 < m;
  const uint32_t entry = me->role;
  // Both sides open: a coin flip (odd takes the outer side).
  auto either_side = [] { return (std::rand() & 1) != 0 ? pursuit_role_outer : pursuit_role_inner; };

  switch (entry) {
    // An unassigned member is in none of the three counts. The first to join sees n1 = 0 and goes
    // behind; the second sees n1 = 1 and may take an open side.
    case pursuit_role_unassigned: {
      // Side roles only while the followers outnumber them.
      const bool inner = inner_lane && n2 < n1;
      const bool outer = outer_lane && n3 < n1;
      if (inner && outer)
        me->role = either_side();
      else if (outer)
        me->role = pursuit_role_outer;
      else if (inner)
        me->role = pursuit_role_inner;
      else
        me->role = pursuit_role_behind;
      break;
    }
    case pursuit_role_behind: {
      // This member is itself counted in n1, so it compares the sides with the followers that
      // would remain. A lone follower has t = 0 and stays; with two followers and an empty side,
      // one may move out.
      const int32_t t = n1 - 1;
      const bool inner = inner_lane && n2 < t;
      const bool outer = outer_lane && n3 < t;
      if (inner)
        me->role = outer ? either_side() : pursuit_role_inner;
      else if (outer)
        me->role = pursuit_role_outer;
      break;
    }
    // Here n2 includes this member. Changing sides needs a lead of at least two: 2 against 0
    // becomes 1 against 1, whereas moving at 1 against 0 would just mirror the imbalance and
    // invite a move back.
    case pursuit_role_inner:
      if (n2 > n1 || !inner_lane)
        me->role = pursuit_role_behind;
      else if (n2 > n3 + 1 && outer_lane)
        me->role = pursuit_role_outer;
      break;
    case pursuit_role_outer:
      if (n3 > n1 || !outer_lane)
        me->role = pursuit_role_behind;
      else if (n3 > n2 + 1 && inner_lane)
        me->role = pursuit_role_inner;
      break;
    default:
      break;
  }
  // The search below compares indices within a role, so they must already match the new role.
  if (me->role != entry) group->renumber();

  // The member nearest to the target leads its role.
  const vector3d goal = entity_row(target, 3);
  const float mine = distance_squared(record->position(), goal);
  for (size_t i = 0; i < group->members.size(); ++i) {
    pursuit_member* other = group->members[i];
    // Looks just at members placed behind this one in the same role. The first that is nearer to
    // the target trades list positions with it, which leaves the order of the other roles alone.
    // There is at most one swap a call, so a larger disorder is sorted out over several frames.
    if (other == me || other->role != me->role || other->index <= me->index) continue;
    const entity_base* e = entity_base_from_handle(other->vehicle);
    if (e == nullptr || distance_squared(entity_row(e, 3), goal) >= mine) continue;
    auto self = std::find(group->members.begin(), group->members.end(), me);
    std::iter_swap(self, group->members.begin() + static_cast<std::ptrdiff_t>(i));
    break;
  }
  // Turns the swapped list positions into new indices.
  group->renumber();

  if (me->role != entry) {
    // The planned route led to the lane of the old role, so it is dropped before planning again.
    record->route.clear();
    replan();
  }
}

int32_t ai_vehicle_state_chase::lane_for_role() const {
  // Inner is one lane number below the target's and outer one above: with the target in lane 1,
  // they are 0 and 2. A number off the segment, or one without a sibling lane, falls back to the
  // target's own lane.
  if (target_lane == nullptr) return target_lane_index;
  const pursuit_member* me = record->pursuit;
  int32_t number = target_lane->index;
  if (me != nullptr && me->role == pursuit_role_inner) --number;
  if (me != nullptr && me->role == pursuit_role_outer) ++number;
  if (number < 0 || number >= road_segment_lane_count(target_lane->segment, target_lane->direction))
    return target_lane_index;
  const int32_t beside = sibling_lane(*target_lane, number);
  return beside >= 0 ? beside : target_lane_index;
}

void ai_vehicle_state_chase::replan() {
  ai_vehicle_record& r = *record;
  if (r.lane == nullptr) {
    r.snap_to_nearest_lane();
    if (r.lane == nullptr) return;
  }
  // On the target's own segment no route is needed, so the role's lane is taken directly.
  if (target_lane != nullptr && r.lane->segment == target_lane->segment) {
    r.set_lane(lane_for_role());
    r.route.clear();
    return;
  }
  if (r.within_lane_span()) return;
  const int32_t j = update_target_lane();
  const road_intersection* toward = lane_end_intersection(r.lane_index, 1);
  if (toward != lane_end_intersection(j, 0) && toward != lane_end_intersection(j, 1)) {
    // A route is kept for up to 3 seconds, so a moving target does not force a new plan at each
    // call.
    if (r.route.empty() || route_time >= 3.0f) {
      vehicle_plan_trick_line(r, entity_row(target, 3), 1.0f);
      route_time = 0.0f;
    }
    // The next planned lane (none when the route is empty).
    if (r.route.empty()) {
      r.set_lane(-1);
    } else {
      // The route is stored with its next lane last, hence the pop from the back.
      r.set_lane(static_cast<int32_t>(r.route.back()));
      r.route.pop_back();
    }
    return;
  }
  // The lane ends where the target's lane starts or ends.
  r.set_lane(lane_for_role());
  r.route.clear();
}

// The first rule that matches sets the pedals.
void ai_vehicle_state_chase::set_speed_controls(float dt, float e, bool stop_line, float stop_brake) {
  ai_vehicle_record& r = *record;
  // The previous mode is read before a rule replaces it, as small errors depend on it. An e of
  // -0.3 keeps light gas when already driving forward but coasts otherwise; an e of 0.3 keeps
  // light braking only after braking.
  const uint32_t mode = controls.drive_mode;
  if (r.ahead_of_target()) {
    // In front of the target: let it pass.
    controls.drive_mode = vehicle_drive_brake;
    controls.gas_pedal = 0.0f;
    controls.brake_pedal = 1.0f;
  } else if (r.guard_blocked(&near_guard, 0, 0)) {
    controls.drive_mode = vehicle_drive_power_brake;
    controls.gas_pedal = 0.0f;
    controls.brake_pedal = 1.0f;
    if ((r.vehicle_flags & (vehicle_flag_aggressive | vehicle_flag_warn_peds)) == 0) horn = 1;
  } else if (stop_line) {
    controls.drive_mode = vehicle_drive_brake;
    controls.gas_pedal = 0.0f;
    controls.brake_pedal = stop_brake;
  } else if (e < -0.5f) {
    controls.drive_mode = vehicle_drive_forward;
    controls.gas_pedal = r.ramp_pedal(dt, controls.gas_pedal);
    controls.brake_pedal = 0.0f;
  } else if (e < 0.0f && mode == vehicle_drive_forward) {
    controls.gas_pedal = 0.1f;
    controls.brake_pedal = 0.0f;
  } else if (e > 0.5f) {
    controls.drive_mode = vehicle_drive_brake;
    controls.gas_pedal = 0.0f;
    controls.brake_pedal = r.ramp_pedal(dt, controls.brake_pedal);
  } else if (e > 0.0f && mode == vehicle_drive_brake) {
    controls.brake_pedal = 0.1f;
    controls.gas_pedal = 0.0f;
  } else {
    controls.drive_mode = vehicle_drive_coast;
    controls.gas_pedal = 0.0f;
    controls.brake_pedal = 0.0f;
  }
}

void ai_vehicle_state_chase::frame_advance(float dt) {
  if (!is_active()) return;
  ai_vehicle_record& r = *record;
  // Cleared each frame, so the horn lasts only as long as the blocked near guard sets it again.
  horn = 0;

  target = purpose_entity_of(r);
  if (target == nullptr) {
    end();
    return;
  }
  age += dt;
  // A target that is not a vehicle on a lane leaves the controls as they are.
  if (update_target_lane() < 0) return;
  target_lane = traffic_lane_at(target_lane_index);
  place_guards();
  r.update_guards();

  const vector3d goal = entity_row(target, 3);
  // Distance between the two ends rather than the centres: 20 m apart with lengths 5 and 4 gives
  // 20 - 2.5 - 2 = 15.5. Overlap would go negative and is clamped to zero.
  const float apart = vector3d_sub(r.position(), goal).length() - r.length() * 0.5f - entity_length(target) * 0.5f;
  gap = apart > 0.0f ? apart : 0.0f;
  if (!r.route.empty()) route_time += dt;
  // Counts unbroken time at 2 or faster; one slower frame starts it over.
  aggression_time = r.speed >= 2.0f ? aggression_time + dt : 0.0f;

  update_role();
  if (r.lane == nullptr || target_lane_index != last_target_lane_index || r.lane_end_passed()) replan();
  if (r.lane == nullptr) return;
  last_target_lane_index = target_lane_index;

  controls.set_steering(r.steer_along(r.lane->start, r.lane->end, r.length() + 1.0f));
  const bool turning = r.turning_ahead();
  float stop_brake = 0.0f;
  const bool stop_line = r.must_stop_at_lane_end(&stop_brake, turning);

  const pursuit_member* me = r.pursuit;
  // With the default distance, the lead keeps 10 m and the member with index 2 keeps 10 + 24 = 34
  // m.
  float follow = r.get_param("chase_distance", 10.0f);
  // Members further back keep 12 m more per place.
  if (me != nullptr && me->index > 0) follow += static_cast<float>(me->index) * 12.0f;

  float target_speed = r.max_speed;
  if (turning && r.turn_speed() < target_speed) target_speed = r.turn_speed();
  const vehicle_ai* target_ai = vehicle_ai_of(target);
  // Matches the target's speed, plus the surplus gap. A target at 15 with gap 20 and follow 10
  // gives 25, and with gap 4 gives 9. A standing target at gap 4 gives -6, which makes the speed
  // error positive and brakes the car.
  const float closing = (target_ai != nullptr ? target_ai->get_velocity().length() : 0.0f) + (gap - follow);
  const float desired = closing < target_speed ? closing : target_speed;
  set_speed_controls(dt, r.speed - desired, stop_line, stop_brake);

  // Unlike the pedal rule, this test passes over the target and fellow pursuers, so closing in on
  // them does not start a dodge.
  if ((r.vehicle_flags & vehicle_flag_aggressive) != 0 &&
      (r.guard_blocked(&far_guard, ignore_target_and_pursuers, 0) ||
       r.guard_blocked(&near_guard, ignore_target_and_pursuers, 0))) {
    age = 0.0f;
    r.route.clear();
    request(ai_vehicle_state_kind_dodge);
    return;
  }
  // One blocked flank overrides the lane steering with a small fixed turn; with both blocked the
  // lane steering stands.
  const bool flank_1 = r.guard_blocked(&side_guard_1, 0, 0);
  const bool flank_0 = r.guard_blocked(&side_guard_0, 0, 0);
  if (flank_1 && !flank_0) controls.steering = 0.2f;
  if (flank_0 && !flank_1) controls.steering = -0.2f;

  // The power brake used for a blocked near guard is a different mode, so it does not clear the
  // stuck counters.
  if (controls.drive_mode == vehicle_drive_brake) {
    // Braking by choice never counts as stuck.
    r.stuck_time = 0.0f;
    r.stuck_count = 0;
  }
  // The age condition gives the chase a full second after a reset before it can back up again.
  if (r.stuck_time >= 1.0f && age >= 1.0f) {
    age = 0.0f;
    r.set_lane(-1);
    r.route.clear();
    request(ai_vehicle_state_kind_backup);
    return;
  }

  const float a = r.aggression();
  // More aggression shortens the wait: 0.25 needs 9 seconds, 1 needs none. Only the lead of a role
  // may slam.
  if (a > 0.0f && me != nullptr && me->index == 0 && aggression_time >= (1.0f - a) * 12.0f) {
    const bool side_1 = r.can_slam_side(1);
    const bool side_0 = r.can_slam_side(0);
    // Reset whether or not a slam follows, so a failed try has to wait the whole time again.
    aggression_time = 0.0f;
    // Two of three rolls pass, and the gap may exceed the follow distance by at most 4, so 14 m
    // with the default.
    if (std::rand() % 3 != 0 && (side_1 || side_0) && gap <= follow + 4.0f) {
      age = 0.0f;
      r.route.clear();
      request(ai_vehicle_state_kind_chase_slam);
    }
  }
}

/*
 * Once a frame this turns the hero's state and movement into trick events raised on the owner.
 * Latches set by other code come first, then the detectors compare the owner's position, velocity
 * and orientation with what they stored in earlier frames. All that memory lives in the detector
 * records inside the player interface, so apart from the table of event hashes nothing is kept
 * here. The null move must come last, because it depends on whether the frame has already counted
 * a trick event.
 */
#include "hero/player_interface/tricks/trick_events.h"

#include <cmath>

#include "core/strings/string_hash.h"
#include "entity/model/entity_base.h"
#include "hero/player_interface/webs/web_line.h"
#include "interfaces/player/player_interface.h"
#include "render/city/world_clock.h"

namespace {

constexpr float orbit_full_angle = 5.4977871f;  // 315 degrees

struct trick_event_ids {
  uint32_t big_air = compute_string_hash("TD_BIG_AIR");
  uint32_t loop = compute_string_hash("TD_LOOP");
  uint32_t orbit = compute_string_hash("TD_ORBIT");
  uint32_t wall_sprint = compute_string_hash("TD_WALL_SPRINT");
  uint32_t wall_jump = compute_string_hash("TD_WALL_JUMP");
  uint32_t wall_zip = compute_string_hash("TD_WALL_ZIP");
  uint32_t wall_tap = compute_string_hash("TD_WALL_TAP");
  uint32_t ground_bounce = compute_string_hash("TD_GROUND_BOUNCE");
  uint32_t zip = compute_string_hash("TD_ZIP");
  uint32_t super_speed = compute_string_hash("TD_SUPER_SPEED");
  uint32_t null_move = compute_string_hash("TD_NULL_MOVE");
};

// The names are hashed once, on the first call, and the same table serves every later frame.
const trick_event_ids& ids() {
  static const trick_event_ids table;
  return table;
}

void raise_latch(entity_base* owner, trick_latch& latch, uint32_t id) {
  if (latch.pending == 0) return;
  // Cleared before the raise, so a latch set again while the event is being raised is kept for the
  // next update instead of being wiped.
  latch.pending = 0;
  owner->raise_event(id);
}

// The horizontal offset of the owner from the swing web's anchor; zero
// without a web (the point above the owner stands in for the anchor).
void radial_offset(const player_interface& pi, const vector3d& position, float& x, float& z) {
  vector3d anchor{position.x, position.y + 1.0f, position.z};
  if (void* web = pi.get_swing_web(); web != nullptr) hero_world().web_anchor(web, &anchor);
  x = position.x - anchor.x;
  z = position.z - anchor.z;
}

// Restarts the count from the current direction. With no horizontal offset it stores the zero
// vector, which avoids a division by zero and which update_orbit reads as "no direction yet".
void orbit_reset(trick_orbit_detector& orbit, float rx, float rz) {
  const float length = std::sqrt(rx * rx + rz * rz);
  if (length > 0.0f) {
    orbit.previous_x = rx / length;
    orbit.previous_z = rz / length;
  } else {
    orbit.previous_x = orbit.previous_z = 0.0f;
  }
  orbit.previous_angle = 0.0f;
  orbit.total_angle = 0.0f;
}

void update_orbit(player_interface& pi, entity_base* owner, const vector3d& position) {
  trick_orbit_detector& orbit = pi.orbit_detector;
  float rx, rz;
  radial_offset(pi, position, rx, rz);
  if (pi.state_id != hero_state_swing) {
    // The reset waits for the first swing frame, so the new count starts from the direction the
    // hero has then, not from where the last swing ended.
    orbit.reset_pending = 1;
    return;
  }
  if (orbit.reset_pending != 0) {
    orbit_reset(orbit, rx, rz);
    orbit.reset_pending = 0;
  }
  const float length = std::sqrt(rx * rx + rz * rz);
  // Coming too close to the anchor drops the turn gathered so far; it does not pause it.
  if (length < orbit.min_radius) {
    orbit_reset(orbit, rx, rz);
    return;
  }
  const float ux = rx / length, uz = rz / length;
  // A detector that has no direction yet (fresh, or reset at the anchor)
  // starts counting here: measured from the zero vector the first turn
  // would count a quarter circle that never happened.
  if (orbit.previous_x == 0.0f && orbit.previous_z == 0.0f) {
    orbit.previous_x = ux;
    orbit.previous_z = uz;
    return;
  }
  float cosine = orbit.previous_x * ux + orbit.previous_z * uz;
  // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN, and a
  // NaN would stay in total_angle.
  cosine = cosine < -1.0f ? -1.0f : (cosine > 1.0f ? 1.0f : cosine);
  float angle = std::acos(cosine);
  // The sign of the 2D cross product gives the direction of the turn: from (1, 0) to (0, 1) it is
  // 1 and the angle stays positive, the other way round it is negative.
  if (orbit.previous_x * uz - ux * orbit.previous_z < 0.0f) angle = -angle;
  // A reversal starts over from this frame's direction, and the reversing step itself is not
  // counted: 300 degrees one way and then 30 steps of 10 back leave 290.
  if ((angle > 0.0f && orbit.previous_angle < 0.0f) || (angle < 0.0f && orbit.previous_angle > 0.0f)) {
    orbit_reset(orbit, rx, rz);
    return;
  }
  orbit.total_angle += std::fabs(angle);
  orbit.previous_angle = angle;
  if (orbit.total_angle >= orbit_full_angle) {
    owner->raise_event(ids().orbit);
    // The excess is dropped. At 10 degrees a frame the event comes at 320, and the next orbit
    // starts from 0.
    orbit_reset(orbit, rx, rz);
  }
  orbit.previous_x = ux;
  orbit.previous_z = uz;
}

void update_null_move(player_interface& pi, entity_base* owner) {
  trick_null_move_detector& detector = pi.null_move_detector;
  if (!detector.any_counted()) {
    const bool wall_sprinting = pi.is_wall_sprinting();
    const bool jumping = pi.is_jumping();
    // An end is seen for one frame only, since the flags below are overwritten at once; if that
    // frame does not fire, the next one is back to the long idle.
    const bool wall_sprint_ended = detector.was_wall_sprinting != 0 && !wall_sprinting;
    const bool jump_ended = detector.was_jumping != 0 && !jumping;
    detector.was_wall_sprinting = wall_sprinting ? 1 : 0;
    detector.was_jumping = jumping ? 1 : 0;
    const float now = world_game_time();
    bool fire;
    if (!wall_sprint_ended && !jump_ended) {
      fire = now - detector.last_event_time >= detector.long_idle;
    } else {
      fire = now - detector.last_event_time >= detector.short_idle;
      // A wall sprint that runs on along the ground, or goes over into a jump or a fall, is still
      // movement and gets no null move.
      if (wall_sprint_ended && pi.state_id == hero_state_standing &&
          (hero_world().is_running(&pi) || hero_world().is_sprinting(&pi)))
        fire = false;
      if (wall_sprint_ended && (jumping || pi.is_falling())) fire = false;
    }
    if (fire) {
      owner->raise_event(ids().null_move);
      // Only a fired null move restarts the wait here; a frame with a trick leaves the time as it
      // was.
      detector.last_event_time = now;
    }
  }
  // Cleared on frames with tricks too, otherwise one trick would block the null move for good.
  detector.clear_counts();
}

}  // namespace

const service_default_declared trick_web_anchor_declared{hero_world, "web_anchor", "the web line's own anchor"};
const service_default_declared trick_running_declared{hero_world, "is_running",
                                                      "the player interface's own running answer"};
const service_default_declared trick_sprinting_declared{hero_world, "is_sprinting",
                                                        "the player interface's own sprinting answer"};

void player_interface_update_trick_events(player_interface& pi, float dt) {
  entity_base* owner = pi.owner;
  if (owner == nullptr) return;
  const trick_event_ids& id = ids();

  raise_latch(owner, pi.wall_jump_latch, id.wall_jump);
  raise_latch(owner, pi.wall_zip_latch, id.wall_zip);
  raise_latch(owner, pi.wall_tap_latch, id.wall_tap);
  raise_latch(owner, pi.ground_bounce_latch, id.ground_bounce);
  raise_latch(owner, pi.zip_latch, id.zip);

  vector3d position, velocity;
  owner->get_abs_position(position);
  owner->get_abs_velocity(velocity);

  trick_big_air_detector& big_air = pi.big_air_detector;
  // The start height follows the hero until the jump begins and then stays fixed. With a start at
  // 2 and a minimum rise of 10, each rising frame from height 12 up raises the event.
  if (pi.state_id == hero_state_jump) {
    if (velocity.y > 0.0f && position.y - big_air.start_height >= big_air.min_rise) owner->raise_event(id.big_air);
  } else {
    big_air.start_height = position.y;
  }

  trick_loop_detector& loop = pi.loop_detector;
  if (pi.state_id == hero_state_swing) {
    // The apex is the frame where vertical speed turns from rising to falling. Storing zero
    // outside a swing keeps a climb made before the swing from counting as its first half.
    if (velocity.y < 0.0f && loop.last_vertical_speed > 0.0f && owner->world_po != nullptr) {
      const matrix4x4& m = *owner->world_po;
      const vector3d up{m.m[1][0], m.m[1][1], m.m[1][2]};
      const vector3d forward{m.m[2][0], m.m[2][1], m.m[2][2]};
      // For a unit up row, 0.75 allows about 41 degrees off fully upside down. The speed is
      // measured along the hero's forward row, so drifting sideways or backwards does not count.
      if (up.y < 0.0f && -up.y > 0.75f && vector3d_dot(velocity, forward) > 1.75f) owner->raise_event(id.loop);
    }
    loop.last_vertical_speed = velocity.y;
  } else {
    loop.last_vertical_speed = 0.0f;
  }

  update_orbit(pi, owner, position);

  if (pi.state_id == hero_state_wall_sprint) owner->raise_event(id.wall_sprint);
  if (velocity.length() >= pi.super_speed_detector.speed_threshold) owner->raise_event(id.super_speed);

  update_null_move(pi, owner);
}

void player_interface_set_trick_latch(player_interface& pi, trick_latch_kind kind) {
  trick_latch* latch = nullptr;
  switch (kind) {
    case trick_latch_kind::wall_jump: latch = &pi.wall_jump_latch; break;
    case trick_latch_kind::wall_zip: latch = &pi.wall_zip_latch; break;
    case trick_latch_kind::wall_tap: latch = &pi.wall_tap_latch; break;
    case trick_latch_kind::ground_bounce: latch = &pi.ground_bounce_latch; break;
    case trick_latch_kind::zip: latch = &pi.zip_latch; break;
  }
  // Setting a latch twice before the next update still raises one event. Each kind needs its own
  // case above, since this writes through the pointer the switch chose.
  latch->pending = 1;
}

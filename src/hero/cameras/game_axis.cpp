/*
 * Turns two analog controls into one stick: a deflection with dead zone, a magnitude, an angle, a
 * hold time and a count of repeated flicks, then turns that stick into world directions seen
 * through a camera. Each frame the stick is sampled first and the directions are worked out from
 * it afterwards, since the second step reads the stick, its previous value and its angle. Controls
 * are either owned, and then updated, configured and deleted here, or borrowed from elsewhere and
 * only read. Last frame's values are kept beside the current ones, so presses, releases and small
 * movements show up as differences between the two.
 */
#include "hero/cameras/game_axis.h"

#include <algorithm>
#include <cmath>

#include "core/math/scalar/fast_math.h"
#include "core/math/vector4.h"
#include "entity/model/entity_math.h"
#include "hero/player_interface/controls/game_control.h"

namespace {

// Deflection at or below this counts as a centred stick.
constexpr float tiny = 0.0001f;
// A held stick that moves by this much (squared) steers with the live camera.
constexpr float hold_release_distance_sq = 0.002f;
// Within 30 degrees of the owner's up (or down) axis the camera's z axis
// says little about where "forward" is on the ground.
constexpr float steep_view_cosine = 0.866f;

// The axis stores the dead zone as given; only the copy handed to a control is capped.
float capped(float dead_zone) { return std::min(dead_zone, game_control::max_dead_zone); }

// vector3d_unit(sx * a - sy * b)
vector3d stick_in_plane(const vector3d& a, const vector3d& b, const float stick_xy[2]) {
  // Negative stick y means forward, hence the minus: (0, -1) gives +b and (1, 0) gives a. The
  // result has unit length, so how far the stick is pushed has to be taken from magnitude.
  const float sx = stick_xy[0], sy = stick_xy[1];
  return vector3d_unit(vector3d(sx * a.x - sy * b.x, sx * a.y - sy * b.y, sx * a.z - sy * b.z));
}

// The row vector v turned by m's 3x3 part.
vector3d turned(const vector3d& v, const matrix4x4& m) {
  return vector3d(v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
                  v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
                  v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]);
}

// How far apart two flick angles in [0, 2 pi) lie, measured across the 0 /
// 2 pi seam when one sits just above 0 and the other just below 2 pi.
float flick_distance(float now, float last, float tolerance) {
  // With a tolerance of 0.3, now = 0.1 and last = 6.2 take the second branch and give about 0.083
  // + 0.1 = 0.183, where a plain difference would give 6.1.
  if (last < tolerance && now >= two_pi - tolerance) return (two_pi - now) + last;
  if (now < tolerance && last >= two_pi - tolerance) return (two_pi - last) + now;
  return std::fabs(now - last);
}

// Both arguments are references, so the pointer and its flag are cleared together and a second
// call does nothing. A borrowed control is only forgotten, because its lender deletes it.
void delete_owned(game_control*& control, uint8_t& borrowed) {
  if (control != nullptr && borrowed == 0) {
    control->release_children();
    delete control;
  }
  control = nullptr;
  borrowed = 0;
}

// A control's value fields, taps' direction and press-delay timer back to
// rest, with the press threshold an axis reset gives.
void rest_control(game_control& c) {
  c.previous_value = c.value = 0.0f;
  c.previous_analog = c.analog = 0.0f;
  c.held_time = c.last_held_time = 0.0f;
  c.press_threshold = 0.4f;
  c.press_delay_timer = c.press_delay;
  c.flags = static_cast<uint16_t>(c.flags & ~game_control::direction_bits);
}

}  // namespace

game_axis::game_axis() { init_fields(); }

game_axis::~game_axis() { release_controls(); }

// Overwrites the control pointers without deleting anything, so an axis that already owns controls
// must go through release_controls first.
void game_axis::init_fields() {
  device = game_control::any_device;
  dead_zone = dead_zone_setting = 0.0f;
  x_control = y_control = nullptr;
  previous_magnitude = magnitude = 0.0f;
  previous_stick[0] = previous_stick[1] = stick[0] = stick[1] = 0.0f;
  previous_angle = angle = 0.0f;
  hold_time = tap_timer = 0.0f;
  tap_window = tap_window_default;
  tap_angle_tolerance = tap_angle_tolerance_default;
  // Outside [0, 2 pi), so it cannot be mistaken for a real flick direction.
  last_tap_angle = -1.0f;
  held = enabled = 0;
  x_control_borrowed = y_control_borrowed = 0;
  per_control_dead_zone = 0;
  reserved_51 = 0;
  tap_count = 0;
  heap_made = 0;
  reserved_55[0] = reserved_55[1] = reserved_55[2] = 0;
}

void game_axis::post_unmash() { init_fields(); }

void game_axis::release_controls() {
  delete_owned(x_control, x_control_borrowed);
  delete_owned(y_control, y_control_borrowed);
}

// The vertical source comes first here, while borrow_controls takes the horizontal control first.
// Device and dead zones set earlier on the axis are passed on to the new controls.
void game_axis::bind_controls(uint32_t vertical_source, uint32_t horizontal_source) {
  release_controls();
  x_control = new game_control(horizontal_source);
  y_control = new game_control(vertical_source);
  x_control->set_device(device);
  y_control->set_device(device);
  x_control->dead_zone = capped(dead_zone);
  y_control->dead_zone = capped(dead_zone_setting);
}

// The device is remembered even with no controls bound, so a later bind_controls picks it up.
// Borrowed controls keep their lender's device.
void game_axis::set_device(int32_t d) {
  device = d;
  if (x_control != nullptr && x_control_borrowed == 0) x_control->set_device(d);
  if (y_control != nullptr && y_control_borrowed == 0) y_control->set_device(d);
}

void game_axis::set_dead_zone(float value) {
  dead_zone = dead_zone_setting = value;
  if (x_control != nullptr && x_control_borrowed == 0) x_control->dead_zone = capped(value);
  if (y_control != nullptr && y_control_borrowed == 0) y_control->dead_zone = capped(value);
  // Back to one dead zone applied to the stick's combined length in update, rather than one for
  // each control.
  per_control_dead_zone = 0;
}

void game_axis::set_dead_zones(float x, float y) {
  dead_zone = x;
  dead_zone_setting = y;
  per_control_dead_zone = 1;
  if (x_control != nullptr && x_control_borrowed == 0) x_control->dead_zone = capped(x);
  if (y_control != nullptr && y_control_borrowed == 0) y_control->dead_zone = capped(y);
}

// Owned controls are deleted before the pointers are replaced. The lender must keep its controls
// alive for as long as this axis reads them.
void game_axis::borrow_controls(game_control* horizontal, game_control* vertical) {
  release_controls();
  x_control = horizontal;
  y_control = vertical;
  x_control_borrowed = horizontal != nullptr ? 1 : 0;
  y_control_borrowed = vertical != nullptr ? 1 : 0;
}

// Copies the pointers held at this moment, so if the other axis binds new controls later, this
// must be called again.
void game_axis::borrow_controls_of(const game_axis* other) {
  if (other == nullptr) {
    borrow_controls(nullptr, nullptr);
    return;
  }
  borrow_controls(other->x_control, other->y_control);
}

// Clears the motion state only: bindings, device, dead zones, tap settings and the enabled and
// held flags stay. Borrowed controls are left to their lender.
void game_axis::reset() {
  if (x_control != nullptr && x_control_borrowed == 0) rest_control(*x_control);
  if (y_control != nullptr && y_control_borrowed == 0) rest_control(*y_control);
  magnitude = previous_magnitude = 0.0f;
  stick[0] = stick[1] = 0.0f;
  previous_stick[0] = stick[0];
  previous_stick[1] = stick[1];
  angle = previous_angle = 0.0f;
  hold_time = tap_timer = 0.0f;
  tap_count = 0;
  last_tap_angle = -1.0f;
}

void game_axis::update(float dt, bool skip_sampling) {
  previous_stick[0] = stick[0];
  previous_stick[1] = stick[1];
  // Owned controls are fed zero samples rather than skipped, so they do not stay frozen at their
  // last value while the axis is off.
  if (enabled == 0 || held != 0) {
    if (x_control != nullptr && x_control_borrowed == 0) x_control->apply_sample(dt, 0.0f, 0.0f);
    if (y_control != nullptr && y_control_borrowed == 0) y_control->apply_sample(dt, 0.0f, 0.0f);
    stick[0] = stick[1] = 0.0f;
  } else {
    // Borrowed controls are not advanced here, so the lender has to update first for this axis to
    // read the current frame's values.
    if (x_control != nullptr && x_control_borrowed == 0) x_control->update(dt, false, skip_sampling);
    if (y_control != nullptr && y_control_borrowed == 0) y_control->update(dt, false, skip_sampling);
    if (per_control_dead_zone != 0) {
      stick[0] = x_control != nullptr ? x_control->get_deadzoned_value(false) : 0.0f;
      stick[1] = y_control != nullptr ? y_control->get_deadzoned_value(false) : 0.0f;
    } else {
      const float hx = x_control != nullptr ? x_control->get_input_value(false) : 0.0f;
      const float hy = y_control != nullptr ? y_control->get_input_value(false) : 0.0f;
      // The dead zone works on the length of the stick vector, which keeps its direction. For
      // (0.3, 0.4) the length is 0.5; if that rescales to 0.25, the stick becomes (0.15, 0.2).
      const float m = std::sqrt(hx * hx + hy * hy);
      const float rescaled = game_control_dead_zone_rescale(m, dead_zone);
      if (rescaled > tiny && m > 0.0f) {
        stick[0] = hx * rescaled / m;
        stick[1] = hy * rescaled / m;
      } else {
        stick[0] = stick[1] = 0.0f;
      }
    }
  }

  previous_magnitude = magnitude;
  // A square-cornered stick at (1, 1) has length 1.41, so magnitude is capped while stick itself
  // is not.
  magnitude = std::min(1.0f, std::sqrt(stick[0] * stick[0] + stick[1] * stick[1]));

  previous_angle = angle;
  // Zero is stick y = -1 and the angle grows towards +x: (1, 0) gives pi / 2 and (-1, 0) gives 3
  // pi / 2. A centred stick also reads 0, so check magnitude before using the angle.
  angle = magnitude > tiny ? wrap_angle_2pi(half_pi - fast_atan2(-stick[1], stick[0])) : 0.0f;

  // On the frame of release neither branch runs, so hold_time still tells how long the stick was
  // held; the next centred frame clears it.
  if (magnitude > tiny && previous_magnitude > tiny)
    hold_time += dt;
  else if (previous_magnitude < tiny)
    hold_time = 0.0f;

  // Expiry is handled before the new flick, so a flick that arrives just too late starts again at
  // a count of 1.
  if (tap_count > 0) {
    tap_timer += dt;
    if (tap_timer > tap_window) {
      tap_count = 0;
      tap_timer = 0.0f;
    }
  }
  // A flick is the frame on which the stick leaves the centre. Two in nearly the same direction
  // within tap_window give a count of 2.
  if (magnitude > tiny && previous_magnitude < tiny && tap_timer <= tap_window) {
    // A flick in another direction starts no series of its own: it only
    // moves the direction the next flick is compared with.
    if (!(tap_count > 0 && flick_distance(angle, last_tap_angle, tap_angle_tolerance) >= tap_angle_tolerance))
      ++tap_count;
    last_tap_angle = angle;
    tap_timer = 0.0f;
  }
}

// ---- player_axis_control ----

player_axis_control::player_axis_control() {
  const vector3d zero(0.0f, 0.0f, 0.0f);
  // A zero owner_up marks that no frame has been tracked yet; track_view tests for it.
  previous_view_up = view_up = previous_view_facing = view_facing = zero;
  previous_owner_up = owner_up = zero;
  reset_directions();
}

void player_axis_control::post_unmash() {
  game_axis::post_unmash();
  const vector3d zero(0.0f, 0.0f, 0.0f);
  previous_view_up = view_up = previous_view_facing = view_facing = zero;
  previous_owner_up = owner_up = zero;
  reset_directions();
}

void player_axis_control::reset_directions() {
  const vector3d forward(0.0f, 0.0f, 1.0f);
  previous_ground_direction = ground_direction = forward;
  previous_view_plane_direction = view_plane_direction = forward;
  previous_screen_direction = screen_direction = forward;
}

vector3d* player_axis_control::get_ground_direction(vector3d* out, const matrix4x4& view, const matrix4x4& owner,
                                                    const float stick_xy[2], uint32_t) {
  return stick_world_direction(out, view, owner, stick_xy);
}

// Uses the view's x and z axes, so pushing forward follows the camera's facing, pitch included.
vector3d* player_axis_control::get_view_plane_direction(vector3d* out, const matrix4x4& view, const matrix4x4&,
                                                        const float stick_xy[2], uint32_t) {
  *out = stick_in_plane(po_axis(view, 0), po_axis(view, 2), stick_xy);
  return out;
}

// Uses the view's x and y axes, so pushing forward means up on the screen.
vector3d* player_axis_control::get_screen_direction(vector3d* out, const matrix4x4& view, const matrix4x4&,
                                                    const float stick_xy[2], uint32_t) {
  *out = stick_in_plane(po_axis(view, 0), po_axis(view, 1), stick_xy);
  return out;
}

void player_axis_control::update_with_view(float dt, const matrix4x4& camera, const matrix4x4& owner, bool hold) {
  game_axis::update(dt, false);
  track_view(camera, owner, hold);
}

void player_axis_control::track_view(const matrix4x4& camera, const matrix4x4& owner, bool hold) {
  // Before the first frame the tracked axes are zero; a hold that starts on
  // that frame must keep this frame's camera, not a zero one.
  const bool first_frame = vector3d_dot(owner_up, owner_up) == 0.0f;
  if (first_frame) {
    view_up = po_axis(camera, 1);
    view_facing = po_axis(camera, 2);
    owner_up = po_axis(owner, 1);
  }
  // The live camera is stored first; a hold further down puts the previous axes back over it.
  previous_view_up = view_up;
  view_up = po_axis(camera, 1);
  previous_view_facing = view_facing;
  view_facing = po_axis(camera, 2);
  previous_owner_up = owner_up;
  owner_up = po_axis(owner, 1);

  previous_ground_direction = ground_direction;
  previous_view_plane_direction = view_plane_direction;
  previous_screen_direction = screen_direction;

  // With no deflection there is nothing to steer by, so the owner's and camera's own axes stand
  // in. The live camera stays stored, ready for a hold to start from.
  if (magnitude <= tiny) {
    ground_direction = vector3d_unit(po_axis(owner, 2));
    view_plane_direction = vector3d_unit(po_axis(camera, 2));
    screen_direction = vector3d_unit(po_axis(camera, 1));
    return;
  }

  const float moved_x = stick[0] - previous_stick[0];
  const float moved_y = stick[1] - previous_stick[1];
  // Restoring the stick makes the next frame compare against the same held position, so slow drift
  // adds up until it releases the hold. A move of (0.03, 0.03) gives 0.0018 and holds; (0.04,
  // 0.03) gives 0.0025 and releases.
  if (hold && moved_x * moved_x + moved_y * moved_y < hold_release_distance_sq) {
    stick[0] = previous_stick[0];
    stick[1] = previous_stick[1];
    angle = previous_angle;
    const float d = vector3d_dot(previous_owner_up, owner_up);
    // For unit axes this is a turn of less than about 0.8 degrees since the last frame.
    if (d > 0.9999f) {
      view_up = previous_view_up;
      view_facing = previous_view_facing;
    } else {
      // The owner's up turned (a wall, a ceiling): the held camera turns
      // along with it.
      vector3d axis = vector3d_cross(previous_owner_up, owner_up);
      float a = std::sqrt(vector3d_dot(axis, axis));
      if (d < 0.0f) a += 1.5708f;
      if (a < tiny) axis = po_axis(owner, 0);
      matrix4x4 r;
      matrix4x4_from_axis_angle(r, vector3d_unit(axis), a);
      view_up = turned(previous_view_up, r);
      view_facing = turned(previous_view_facing, r);
    }
  }

  // Built from the tracked axes, not from camera, so a held view reaches all three directions.
  matrix4x4 basis;
  basis.set_from_facing_up(view_facing, view_up, vector3d(0.0f, 0.0f, 0.0f));
  vector3d out;
  ground_direction = *get_ground_direction(&out, basis, owner, stick, 0);
  view_plane_direction = *get_view_plane_direction(&out, basis, owner, stick, 0);
  screen_direction = *get_screen_direction(&out, basis, owner, stick, 0);
}

vector3d* stick_world_direction(vector3d* out, const matrix4x4& view, const matrix4x4& owner, const float stick_xy[2]) {
  const vector3d owner_up = po_axis(owner, 1);
  const float c = vector3d_dot(po_axis(view, 2), owner_up);
  vector3d forward = po_axis(view, 2);
  // Looking along the owner's up, the camera's top points backwards, so forward is its negated y
  // axis. Looking down, the top points forwards and y is used as it is: with owner up (0, 1, 0)
  // and view z (0, -1, 0), c is -1.
  if (c > steep_view_cosine) {
    const vector3d y = po_axis(view, 1);
    forward = vector3d(-y.x, -y.y, -y.z);
  } else if (c < -steep_view_cosine) {
    forward = po_axis(view, 1);
  }
  matrix4x4 basis;
  basis.set_from_facing_up(forward, owner_up, vector3d(0.0f, 0.0f, 0.0f));
  *out = stick_in_plane(po_axis(basis, 0), po_axis(basis, 2), stick_xy);
  return out;
}

void bind_game_axis_mash_classes() {
  mash_bind_class<game_axis>();
  mash_bind_class<player_axis_control>();
  mash_bind_class<quellan_axis_control>();
}

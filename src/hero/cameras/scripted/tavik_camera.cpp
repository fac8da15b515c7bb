#include "hero/cameras/scripted/tavik_camera.h"

#include <cmath>

#include "core/math/matrix4x4.h"
#include "entity/model/entity_math.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"
#include "physics/collision/queries/local_collision_query.h"

vector3d orbit_point(const vector3d& centre, float radius, float yaw, float pitch) {
  // World +x turned by yaw about +y (right-handed): (cos, 0, -sin). The side
  // axis s = d x up is horizontal and at right angles to d, so turning d
  // about s by pitch keeps it in the vertical plane of d: d cos + up sin.
  const float cy = std::cos(yaw), sy = std::sin(yaw);
  const float cp = std::cos(pitch), sp = std::sin(pitch);
  const vector3d d(cy * cp, sp, -sy * cp);
  return vector3d_add_scaled(centre, d, radius);
}

tavik_camera::tavik_camera(string_hash name)
    : game_camera(name, nullptr),
      look_target(0.0f, 0.0f, 0.0f),
      roll(0.0f),
      collide(false),
      side_axis_mode(false),
      orientation_locked(false),
      side_axis(0.0f, 0.0f, 0.0f),
      last_safe_position(0.0f, 0.0f, 0.0f),
      control_priority(no_owner),
      target_value(0.0f),
      speed_factor(1.0f),
      override_on(false),
      override_vector(0.0f, 0.0f, 0.0f) {
  if (world_po != nullptr) last_safe_position = po_position(*world_po);
}

void tavik_camera::set_override(bool on, const vector3d& vector) {
  override_on = on;
  if (on) override_vector = vector;
}

void tavik_camera::apply_view(const entity_base* source) {
  if (is_held()) return;
  game_camera::apply_view(source);
  if (local_po == nullptr) return;
  // One unit ahead of the copied view, in the frame the look target lives in.
  set_look_target(vector3d_add(po_position(*local_po), po_axis(*local_po, 2)));
}

vector3d tavik_camera::set_look_target(const vector3d& point) {
  look_target = point;
  return point;
}

void tavik_camera::get_look_target(vector3d* out) const {
  if (out != nullptr) *out = look_target;
}

void tavik_camera::set_roll(float radians) { roll = radians; }

bool tavik_camera::set_collide(bool on) {
  collide = on;
  return on;
}

void tavik_camera::reset_blend(int32_t) { set_roll(0.0f); }

void tavik_camera::set_side_axis_mode(bool on, float x, float y, float z) {
  side_axis_mode = on;
  if (on) side_axis = vector3d(x, y, z);
}

bool tavik_camera::move_toward(const vector3d& goal, const vector3d& goal_look, float goal_roll, float steps) {
  if (local_po == nullptr) return false;
  // A step count below 1 would carry the camera past its goal and back; it
  // (and a count that is no number) means "get there now".
  const float k = steps >= 1.0f ? 1.0f / steps : 1.0f;
  const vector3d c = po_position(*local_po);
  const vector3d d = vector3d_sub(goal, c);
  const float l = d.length();
  vector3d next = c;
  if (l > 0.0f) {
    float part = k;
    if (l * k < shortest_step) part = shortest_step / l < 1.0f ? shortest_step / l : 1.0f;
    // The last step lands on the goal itself, not on c + (goal - c).
    next = part >= 1.0f ? goal : vector3d_add_scaled(c, d, part);
    set_rel_position(next);
  }
  if (k >= 1.0f) {
    look_target = goal_look;
    roll = goal_roll;
  } else {
    look_target = vector3d_add_scaled(look_target, vector3d_sub(goal_look, look_target), k);
    roll += (goal_roll - roll) * k;
  }
  return vector3d_distance(goal, next) < 0.001f && vector3d_distance(goal_look, look_target) < 0.01f &&
         std::fabs(goal_roll - roll) < 0.01f;
}

namespace {

using namespace local_collision;


// The orbit centre in the parent's frame, by its position only: an orbit
// about a point does not turn with a turning parent.
vector3d orbit_centre(const entity_base* cam, const vector3d& centre) {
  if (cam->parent == nullptr || cam->parent->world_po == nullptr) return centre;
  return vector3d_sub(centre, po_position(*cam->parent->world_po));
}

}  // namespace

bool tavik_camera::orbit_toward(const vector3d& centre, float radius, float yaw, float pitch, float steps) {
  const vector3d c = orbit_centre(this, centre);
  return move_toward(orbit_point(c, radius, yaw, pitch), c, roll, steps);
}

void tavik_camera::orbit_set(const vector3d& centre, float radius, float yaw, float pitch) {
  const vector3d c = orbit_centre(this, centre);
  look_target = c;
  set_rel_position(orbit_point(c, radius, yaw, pitch));
}

vector3d tavik_camera::collide_from(const vector3d& prev, const vector3d& position) const {
  vector3d p = position;
  const vector3d d = vector3d_sub(p, prev);
  const float l = d.length();
  if (l > 0.00001f) {
    // The sweep reaches the clearance past the new position, so that a wall
    // just beyond it still stops the camera short.
    vector3d hit;
    if (camera_line_check(prev, vector3d_add_scaled(prev, d, (l + collision_radius) / l), &hit, nullptr))
      p = vector3d_add_scaled(hit, vector3d_sub(prev, p), collision_radius / l);
  }
  return camera_push_out_sphere(prev, collision_radius, vector3d_sub(p, prev));
}

void tavik_camera::frame_advance(float dt) {
  if (is_held() || local_po == nullptr || world_po == nullptr) return;
  const matrix4x4* parent_world = parent != nullptr ? parent->world_po : nullptr;
  vector3d p = po_position(*world_po);
  if (collide) {
    vector3d prev = last_safe_position;
    // After a cut the old safe position means nothing: sweep from the look
    // target, one unit in front of the view just taken.
    if (dirty_frames > 0) prev = parent_world != nullptr ? po_transform_point(*parent_world, look_target) : look_target;
    p = collide_from(prev, p);
  }
  last_safe_position = p;
  if (dirty_frames > 0) --dirty_frames;
  if (parent_world != nullptr) {
    matrix4x4 inverse;
    matrix4x4_orthonormal_inverse(inverse, *parent_world);
    set_rel_position(po_transform_point(inverse, p));
  } else {
    set_rel_position(p);
  }
  orient();
  game_camera_apply_effect_offset(*this, dt);
}

void game_camera_apply_effect_offset(tavik_camera& camera, float dt) {
  vector3d offset(0.0f, 0.0f, 0.0f);
  camera.apply_effects(&offset, dt);
  camera.aim_with_offset(offset);
}

void tavik_camera::orient() {
  matrix4x4 m = *local_po;
  const vector3d position = po_position(m);
  if (side_axis_mode) {
    // The look target and the local position share the parent's frame.
    const vector3d f = vector3d_unit(vector3d_sub(look_target, position));
    vector3d x = vector3d_unit(side_axis);
    if (x.length_squared() == 0.0f) x = vector3d(1.0f, 0.0f, 0.0f);
    side_axis = x;
    const vector3d y = vector3d_unit(vector3d_cross(f, x));
    // A target on the side axis (or on the camera) leaves no frame to build.
    if (y.length_squared() == 0.0f) return;
    const vector3d z = vector3d_unit(vector3d_cross(x, y));
    matrix4x4_from_vectors(m, x, y, z, position);
    set_rel_po(m);
    return;
  }
  if (orientation_locked) return;
  matrix4x4_look_at(m, look_target);
  if (std::fabs(roll) >= 0.001f) {
    matrix4x4 r, rolled;
    matrix4x4_set_rotation_about_neg_z(r, roll);
    matrix4x4_multiply(rolled, r, m);  // turns the axes about the camera's own view axis
    m = rolled;
  }
  set_rel_po(m);
}

void tavik_camera::aim_with_offset(const vector3d& offset) {
  if (local_po == nullptr || world_po == nullptr || offset.length_squared() <= 0.0001f) return;
  const matrix4x4& w = *world_po;
  const vector3d eye = po_position(w);
  const vector3d up = po_axis(w, 1);
  // The eye stays where it is: a shake turns the debug camera's aim.
  const vector3d z = vector3d_unit(vector3d_add(po_axis(w, 2), offset));
  const vector3d x = vector3d_unit(vector3d_cross(up, z));
  if (z.length_squared() == 0.0f || x.length_squared() == 0.0f) return;
  const vector3d y = vector3d_cross(z, x);
  matrix4x4 aimed;
  matrix4x4_from_vectors(aimed, x, y, z, eye);
  set_abs_po(aimed);
}

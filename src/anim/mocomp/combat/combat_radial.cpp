#include "anim/mocomp/combat/combat_radial.h"

#include <new>

#include "anim/als/definition/als_class_names.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/animation_logic_system.h"
#include "anim/als/als_variable_names.h"
#include "anim/mocomp/combat/combat_steps.h"
#include "core/math/scalar/fast_math.h"
#include "core/math/geometry/spline.h"
#include "entity/model/entity_names.h"

namespace als {

namespace {

// A target closer than this has no direction to circle from.
constexpr float smallest_radius = 1e-4f;

// o turned about the unit axis by -angle radians (right-hand rule).
vector3d turned(const vector3d& o, const vector3d& axis, float angle) {
  matrix4x4 r;
  r.set_rotation_about_axis(axis, angle);
  return po_transform_direction(r, o);
}

}  // namespace

void combat_radial_move_and_face::initialize(animation_logic_system* system, uint32_t layer_id) {
  combat::bind_and_begin(*this, system, layer_id);
}

void combat_radial_move_and_face::read_signal_times() {
  move_begin = combat::start_signal_time(layer, event_id::MOVE_BEGIN);
  move_end = combat::end_signal_time(layer, event_id::MOVE_END);
}

void combat_radial_move_and_face::release_arc() {
  delete arc_spline;
  arc_spline = nullptr;
}

void combat_radial_move_and_face::begin(float dt) {
  if (begun) return;
  begun = true;
  read_signal_times();
  anim_time = layer ? layer->get_anim_time() : 0.0f;
  closest_distance_allowed = float_param(layer, als_param::closest_distance_allowed, 2.0f);
  max_rotation_angle = float_param(layer, als_param::max_rotation_angle, 120.0f);
  desired_distance = held_number_or(layer, als_var::DESIRED_DISTANCE, 0.0f);
  release_arc();
  arc_built = false;
  build_arc(dt, false);
}

void combat_radial_move_and_face::pre_update(float dt) {
  combat::begin_or_follow(*this, dt, [&] { build_arc(dt, false); });
}

void combat_radial_move_and_face::build_arc(float dt, bool first) {
  (void)dt;
  (void)first;
  vector3d delta;
  if (arc_built || !owner || !owner->world_po || !held_vector(layer, als_var::COMBAT_PRIMARY_TARGET_DELTA, &delta))
    return;
  float r = delta.length();
  // A target where the owner stands gives no circle (its angle would divide
  // by a radius of 0): wait for an offset to circle from.
  if (!(r > smallest_radius)) return;
  arc_built = true;
  const vector3d o_pos = owner_position(owner);
  const vector3d y = owner_axis(owner, 1);
  const vector3d target = v3_add(o_pos, delta);
  const vector3d d = orientation::unit(delta);
  float r_mid = r;
  if (closest_distance_allowed > r) {
    // Too close: spiral out to the allowed distance, the middle halfway.
    r_mid = (closest_distance_allowed - r) * 0.5f + r;
    r = closest_distance_allowed;
  }
  float theta = desired_distance / (r * two_pi) * 360.0f;
  if (theta > max_rotation_angle) theta = max_rotation_angle;
  const vector3d o = v3_scale(d, -1.0f);
  const vector3d mid = v3_add(target, v3_scale(turned(o, y, theta * 0.5f * radians_per_degree), r_mid));
  const vector3d end = v3_add(target, v3_scale(turned(o, y, theta * radians_per_degree), r));
  arc_spline = new (std::nothrow) spline();
  if (!arc_spline) return;
  arc_spline->mode = spline_mode_catmull_rom;
  arc_spline->control_points.clear();
  arc_spline->control_points.push_back(o_pos);
  arc_spline->control_points.push_back(mid);
  arc_spline->control_points.push_back(end);
  arc_spline->table_dirty = true;
  // The knot table now, so that no frame after this one allocates.
  arc_spline->rebuild_knot_distances();
  arc_progress = 0.0f;
}

vector3d& combat_radial_move_and_face::compute_position(vector3d& p, float dt) {
  (void)dt;
  p = owner_position(owner);
  if (!arc_spline) return p;
  float u;
  const float window = move_end - move_begin;
  if (anim_time < move_begin)
    u = 0.0f;
  else if (anim_time > move_end || !(window > 0.0f))
    u = 1.0f;  // a window without length is over once its time is reached
  else
    u = (anim_time - move_begin) / window;
  if (u < 0.0f) u = 0.0f;
  if (u > 1.0f) u = 1.0f;
  if (u > arc_progress) arc_progress = u;
  spline_get_point(*arc_spline, p, arc_progress, 0);
  return p;
}

matrix4x4& combat_radial_move_and_face::compute_orientation(matrix4x4& m, float dt) {
  (void)dt;
  m = *owner->world_po;
  const vector3d facing = held_vector_or(layer, als_var::COMBAT_PRIMARY_TARGET_DELTA_NORM, po_axis(m, 2));
  combat::yaw_toward(m, po_axis(m, 1), facing, INFINITY);
  return m;
}

void combat_radial_move_and_face::update(float dt) { combat::turn_then_move(*this, dt); }

void combat_radial_move_and_face::deactivate() { release_arc(); }

}  // namespace als

/*
 * Picks a desired facing from the owner's physics velocity, falling back to a held variable and
 * then to the current facing. One orientation reads the velocity at every call; the two initial
 * forms sample it in initialize and return the stored result afterwards. The base initialize has
 * to run before the sampling, which reads the layer and the owner. The results are only targets,
 * and the actual turning is left to the simple orientation.
 */
#include "anim/mocomp/orientation/velocity_orientations.h"

#include "anim/als/definition/als_class_names.h"
#include "anim/als/als_variable_names.h"
#include "anim/mocomp/mocomp_interfaces.h"
#include "anim/mocomp/orientation/orientation_variant_support.h"

namespace als {

namespace {

constexpr vector3d world_up(0.0f, 1.0f, 0.0f);

vector3d negated(const vector3d& v) { return vector3d(-v.x, -v.y, -v.z); }

// The facing an initial-velocity orientation holds: the horizontal velocity
// (else DESIRED_FORWARD_VECTOR, else the current facing), the current facing
// below 1 unit a second, +z when that is vertical; then "inverse_velocity"
// and "use_x_facing" (which takes -x, after the inversion).
vector3d sample_initial_forward(const simple_orientation& mocomp) {
  const state_machine* layer = mocomp.layer;
  const bool inverse = orientation::int_param(layer, als_param::inverse_velocity, 0) != 0;
  const bool use_x = orientation::int_param(layer, als_param::use_x_facing, 0) != 0;
  const vector3d facing = owner_axis(mocomp.owner, 2);
  vector3d v;
  if (!als_owner().get_velocity(mocomp.owner, &v))
    v = held_vector_or(layer, als_var::DESIRED_FORWARD_VECTOR, facing);
  v.y = 0.0f;
  // Compares squared horizontal speed: (0.3, -9, 0) leaves 0.09 once the fall is dropped, so the
  // current facing is used.
  if (v.x * v.x + v.z * v.z < 1.0f) v = facing;
  v = orientation::unit(v);
  // For unit vectors this is the squared sine of the angle to vertical, so it catches anything
  // within about 6 degrees of straight up or down. Only the facing can get here vertical, as the
  // other sources were flattened.
  if (vector3d_length_squared(v3_cross(v, world_up)) < 0.01f) v = vector3d(0.0f, 0.0f, 1.0f);
  if (inverse) v = negated(v);
  // From +z the frame's x axis is +x, so the result is -x; with the inversion applied first, v is
  // -z and the result is +x.
  if (use_x) {
    matrix4x4 m;
    m.set_from_facing_up(v, world_up, vector3d(0.0f, 0.0f, 0.0f));
    v = negated(po_axis(m, 0));
  }
  return v;
}

}  // namespace

void velocity_orientation::get_desired_orientation(animation_logic_system*, state_machine*, vector3d& forward,
                                                   vector3d& up) {
  const bool facing_disabled =
      layer && layer->is_variable_set(als_var::DISABLE_MOCOMP_FACING) &&
      layer->number_variable(als_var::DISABLE_MOCOMP_FACING) != 0.0f;
  const vector3d facing = owner_axis(owner, 2);
  vector3d d;
  // When facing is disabled the velocity isn't queried at all, and d is filled by the other
  // branch.
  if (!facing_disabled && als_owner().get_velocity(owner, &d))
    d.y = 0.0f;
  else
    d = held_vector_or(layer, als_var::DESIRED_FORWARD_VECTOR, facing);
  if (vector3d_length_squared(d) < 1.0f) d = facing;
  forward = orientation::unit(d);
  up = world_up;
}

void initial_velocity_orientation::initialize(animation_logic_system* system, uint32_t layer_id) {
  simple_orientation::initialize(system, layer_id);
  initial_forward = sample_initial_forward(*this);
}

void initial_velocity_orientation::get_desired_orientation(animation_logic_system*, state_machine*,
                                                           vector3d& forward, vector3d& up) {
  forward = initial_forward;
  up = world_up;
}

void initial3D_velocity_orientation::initialize(animation_logic_system* system, uint32_t layer_id) {
  simple_orientation::initialize(system, layer_id);
  initial_forward = sample_initial_forward(*this);
  vector3d velocity;
  if (als_owner().get_velocity(owner, &velocity)) {
    // The up of a frame whose forward is the direction of flight.
    const vector3d n = orientation::unit(velocity);
    const vector3d side = orientation::unit(v3_cross(n, world_up));
    // Climbing along (0, 3, 3) gives a side of (-1, 0, 0) and an up of (0, 0.71, -0.71). The full
    // velocity is used here, with no minimum speed.
    initial_up = orientation::unit(v3_cross(side, n));
  } else {
    // Stored as held, without normalising: (1, 1, 0) stays (1, 1, 0).
    initial_up = held_vector_or(layer, als_var::DESIRED_UP_VECTOR, world_up);
  }
  // Vertical flight is parallel to world up, so side and up collapse to nothing; a zero velocity
  // or a zero held up ends here too.
  if (initial_up.length() < 0.01f) initial_up = world_up;
}

// The two need not be perpendicular: in a climb the forward stays horizontal while the up tilts
// back, and whoever uses them has to reconcile the pair.
void initial3D_velocity_orientation::get_desired_orientation(animation_logic_system*, state_machine*,
                                                             vector3d& forward, vector3d& up) {
  forward = initial_forward;
  up = initial_up;
}

}  // namespace als

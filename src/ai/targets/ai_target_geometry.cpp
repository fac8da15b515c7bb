/*
 * Turns the rows of an entity's world matrix into direction vectors, picks the point and up vector
 * a search measures from, and filters distances by mode. Every axis is read through one helper
 * that answers the zero vector for a null entity or one without a world matrix, so the direction
 * functions need no checks of their own. The code keeps no state between calls.
 */
#include "ai/targets/ai_target_geometry.h"

#include <cfloat>
#include <cmath>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/modules/ai_root_inode.h"
#include "core/math/matrix4x4.h"
#include "core/math/scalar/fast_math.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"

namespace {

const vector3d zero{0.0f, 0.0f, 0.0f};

vector3d row_of(const entity_base* e, int row) {
  if (e == nullptr || e->world_po == nullptr) return zero;
  const float* r = e->world_po->m[row];
  return vector3d(r[0], r[1], r[2]);
}

// The length is tested before normalising, so two opposite axes, such as directions 0 and 1, give
// zero and are never divided by their length.
vector3d normalised_or_zero(const vector3d& v) {
  if (v.length() == 0.0f) return zero;
  vector3d n = v;
  n.normalize();
  return n;
}

}  // namespace

vector3d vector_turned_about(const vector3d& f, const vector3d& axis, float angle) {
  matrix4x4 m;
  matrix4x4_from_axis_angle(m, axis, angle);
  // With w = 0 the vector turns as a direction, and a translation row could not shift it.
  const vector4 r = vector4_transform(vector4(f.x, f.y, f.z, 0.0f), m);
  return vector3d(r.x, r.y, r.z);
}

vector3d entity_cardinal_direction(const entity_base* e, int32_t direction) {
  switch (direction) {
    case 0: return row_of(e, 2);
    case 1: return vector3d_scale(row_of(e, 2), -1.0f);
    case 2: return row_of(e, 0);
    case 3: return vector3d_scale(row_of(e, 0), -1.0f);
    case 4: return row_of(e, 1);
    case 5: return vector3d_scale(row_of(e, 1), -1.0f);
    default: return zero;
  }
}

vector3d entity_cardinal_blend(const entity_base* e, int32_t a, int32_t b) {
  return normalised_or_zero(vector3d_add(entity_cardinal_direction(e, a), entity_cardinal_direction(e, b)));
}

vector3d relative_cardinal_direction(const vector3d& f, const entity_base* e, int32_t direction) {
  switch (direction) {
    case 0: return f;
    case 1: return vector3d_scale(f, -1.0f);
    case 2: return vector_turned_about(f, row_of(e, 1), half_pi);
    case 3: return vector_turned_about(f, row_of(e, 1), -half_pi);
    case 4: return row_of(e, 1);
    case 5: return vector3d_scale(row_of(e, 1), -1.0f);
    default: return zero;
  }
}

vector3d relative_cardinal_blend(const vector3d& f, const entity_base* e, int32_t a, int32_t b) {
  return normalised_or_zero(
      vector3d_add(relative_cardinal_direction(f, e, a), relative_cardinal_direction(f, e, b)));
}

void get_target_reference_frame(actor* a, int32_t target_type, vector3d& position, vector3d& up, bool& fell_back) {
  position = zero;
  up = vector3d(0.0f, 1.0f, 0.0f);
  fell_back = true;
  if (a == nullptr) return;
  // From here the actor's own frame is the answer, and each early return below leaves it in place
  // with fell_back still true.
  a->get_abs_position(position);
  up = normalised_or_zero(row_of(a, 1));
  if (target_type == -2) return;
  ai_core* core = a->get_ai_core();
  ai_root_inode* node = core != nullptr ? as_root_inode(core->get_inode(36)) : nullptr;
  if (node == nullptr || node->get_target_type(target_type) == 0) return;
  node->get_target_position(position, target_type);
  up = vector3d(0.0f, 1.0f, 0.0f);
  // Only type 1 takes the entity's row 1; other non-zero types keep the world up set just above.
  if (node->get_target_type(target_type) == 1)
    up = normalised_or_zero(row_of(node->get_target_entity(target_type), 1));
  fell_back = false;
}

float range_distance(const vector3d& p, const vector3d& up, const vector3d& c, int32_t mode, float min, float max) {
  const vector3d v = vector3d_sub(c, p);
  float d;
  switch (mode) {
    case range_mode_horizontal: d = std::sqrt(v.x * v.x + v.z * v.z); break;
    case range_mode_vertical: d = v.y; break;
    // Subtracts the part of v along up, which is exact only for a unit up: v = (3, -4, 4) with up
    // (0, 1, 0) leaves (3, 0, 4), length 5.
    case range_mode_surface_relative: d = vector3d_add_scaled(v, up, -vector3d_dot(up, v)).length(); break;
    default: d = v.length(); break;
  }
  return d >= min && d <= max ? d : FLT_MAX;
}

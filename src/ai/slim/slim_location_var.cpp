// Turning a location into a world position for an owner.
#include <cmath>
#include <cstdint>

#include "ai/modules/ai_root_inode.h"
#include "ai/slim/runtime/controllers.h"
#include "ai/slim/slim_option_vars.h"
#include "ai/targets/ai_simple_target.h"
#include "ai/targets/ai_target_geometry.h"
#include "core/math/scalar/saturating_trunc.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"

namespace slim {

namespace {

const vector3d zero{0.0f, 0.0f, 0.0f};

vector3d up_row(const entity_base* e) { return entity_cardinal_direction(e, direction_up); }

// Writes the code only if the caller passed a status pointer, and returns the zero vector so a
// failing resolve can leave in one expression.
vector3d fail(uint32_t* status, uint32_t code) {
  if (status != nullptr) *status = code;
  return zero;
}

}  // namespace

bool location_option_var::has_no_direction(const slim_generic_controller* controller) const {
  // Directions are floats compared after truncation, so 6.5 reads as 6 and still counts as no
  // direction.
  const int32_t none = static_cast<int32_t>(direction_count);
  return truncate_like_x86(direction_a.get(controller)) == none && truncate_like_x86(direction_b.get(controller)) == none;
}

vector3d location_option_var::resolve(const slim_generic_controller* controller, uint32_t* status) const {
  // Set first, so the early return for a null or non-actor controller reports 0 with the zero
  // vector; later failures overwrite it.
  if (status != nullptr) *status = location_resolved;
  const int32_t a = truncate_like_x86(direction_a.get(controller));
  const int32_t b = truncate_like_x86(direction_b.get(controller));
  // The kind must be checked before the static_cast below, which is valid only for an actor
  // controller.
  if (controller == nullptr || controller->kind != SLIM_CONTROLLER_ACTOR) return zero;
  ai_root_inode* node = controller->owner_node;
  const auto* actor_controller = static_cast<const slim_actor_controller*>(controller);
  if (node == nullptr) return fail(status, location_no_target);
  const int32_t t = static_cast<int32_t>(target);
  const int32_t r = static_cast<int32_t>(reference);
  if (node->get_target_type(t) == ai_target_invalid) return fail(status, location_no_target);

  const bool relative_flag = relative_to_reference.get(controller);
  const entity_base* e = nullptr;
  vector3d f(0.0f, 0.0f, 1.0f);
  bool relative = false;
  // With r equal to t the line between them would have no length, so that case takes the other
  // branch and keeps f at (0, 0, 1).
  if (relative_flag && r != t) {
    // The target must be an actor because its entity supplies the axes, while the reference only
    // supplies a position and may be a plain location.
    if (!node->target_is_actor(t) || node->get_target_type(r) == ai_target_invalid)
      return fail(status, location_not_oriented);
    e = node->get_target_entity(t);
    vector3d ref_pos;
    node->get_target_position(ref_pos, r);
    vector3d own;
    e->get_abs_position(own);
    // f points from the target to the reference: target (10, 0, 0) and reference (1, 0, 1) give
    // (-9, 0, 1) before normalizing.
    f = vector3d_sub(ref_pos, own);
    f.normalize();
    relative = true;
  } else {
    if (r == static_cast<int32_t>(ai_target_self)) {
      // The owner orients its own offsets even once it is dead.
      e = actor_controller->owner;
    } else {
      if (!node->target_is_actor(r)) return fail(status, location_not_oriented);
      e = node->get_target_entity(r);
    }
    if (e == nullptr) return fail(status, location_not_oriented);
    relative = relative_flag;
  }

  const float c = distance.get(controller);
  vector3d offset;
  // Here direction_a and direction_b are lengths, used untruncated, and neither normalizing nor
  // flattening applies. Side 1, up 2 and forward 3 move the point by exactly those amounts along
  // the three axes.
  if (explicit_offsets.get(controller)) {
    const float side = direction_a.get(controller);
    const float up = direction_b.get(controller);
    if (relative) {
      offset = vector3d_add(vector3d_add(vector3d_scale(relative_cardinal_direction(f, e, 2), side),
                                         vector3d_scale(up_row(e), up)),
                            vector3d_scale(f, c));
    } else {
      offset = vector3d_add(vector3d_add(vector3d_scale(entity_cardinal_direction(e, 2), side),
                                         vector3d_scale(up_row(e), up)),
                            vector3d_scale(entity_cardinal_direction(e, 0), c));
    }
  } else {
    vector3d d = relative ? relative_cardinal_blend(f, e, a, b) : entity_cardinal_blend(e, a, b);
    // Normalizing makes distance the offset's length whether one axis or two were blended.
    d.normalize();
    const int32_t m = truncate_like_x86(flatten_mode.get(controller));
    // Flattening comes after normalizing and is not followed by another, so a sloping offset gets
    // shorter: a 45-degree slope of length 4 keeps about 2.83.
    if (m == 1) {
      d.y = 0.0f;
    } else if (m == 2) {
      // Removes the part of d along the entity's own up axis, where mode 1 drops world y; the two
      // differ once the entity is tilted.
      const vector3d n = entity_cardinal_blend(e, direction_up, direction_none);
      d = vector3d_add_scaled(d, n, -vector3d_dot(d, n));
    }
    offset = vector3d_scale(d, c);
  }

  vector3d base = zero;
  if (ai_simple_target* tt = node->get_target(t)) tt->get_position(base, 0);
  return vector3d_add(base, offset);
}

}  // namespace slim

#include "ai/pathfinding/target_point.h"

#include "entity/model/entity_base.h"

vector3d& compute_target_point(vector3d& out, const entity_base* target, const entity_base* attacker) {
  if (target == nullptr || attacker == nullptr) {
    out = vector3d(0.0f, 0.0f, 0.0f);
    return out;
  }
  target->get_abs_position(out);
  return out;
}

vector3d& compute_member_target_point(vector3d& out, const entity_base* target, const vector3d&,
                                      const vector3d& member_position) {
  out = target != nullptr ? member_position : vector3d(0.0f, 0.0f, 0.0f);
  return out;
}

vector3d& compute_target_point_by_segment(vector3d& out, const entity_base* target, const vector3d&,
                                          const vector3d&) {
  if (target == nullptr)
    out = vector3d(0.0f, 0.0f, 0.0f);
  else
    target->get_abs_position(out);
  return out;
}

vector3d& compute_target_point_by_bounds(vector3d& out, const entity_base* target, const vector3d&) {
  if (target == nullptr)
    out = vector3d(0.0f, 0.0f, 0.0f);
  else
    target->get_abs_position(out);
  return out;
}

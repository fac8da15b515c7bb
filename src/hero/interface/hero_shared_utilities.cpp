/*
 * Stateless helpers that mostly answer with a fallback instead of failing: a missing entity,
 * transform or member gives a zero direction, the unchanged point or the identity. The frame and
 * member helpers write that fallback to the output first and replace it only once the lookup has
 * succeeded.
 */
#include "hero/interface/hero_shared_utilities.h"

#include "entity/conglomerate/conglomerate.h"
#include "entity/model/entity_base.h"

void entity_set_invulnerable(entity_base* e, bool on) {
  if (e == nullptr) return;
  if (on)
    e->flags2 |= entity_base::flags2_invulnerable;
  else
    e->flags2 &= ~entity_base::flags2_invulnerable;
}

namespace {

// The row of the entity's world transform (null without one).
const float* world_row(const entity_base* e, int r) {
  return e != nullptr && e->world_po != nullptr ? e->world_po->m[r] : nullptr;
}

}  // namespace

entity_base* find_best_damageable_entity_from(entity_base* searcher, const vector3d& position,
                                              const vector3d& further, const damageable_search_limits& limits) {
  const float* up = world_row(searcher, 1);
  const vector3d reference = up != nullptr ? vector3d(up[0], up[1], up[2]) : vector3d(0.0f, 0.0f, 0.0f);
  return hero_world().find_damageable(searcher, position, reference, further, limits);
}

vector3d* point_in_obstacle_frame(entity_handle obstacle, vector3d* out, float x, float y, float z) {
  const vector3d point(x, y, z);
  *out = point;
  keld_base* k = entity_from_handle(obstacle);
  // A handle can resolve to something that is not an entity, so the kind is checked before the
  // cast.
  const entity_base* e = k != nullptr && k->is_entity_base() ? static_cast<const entity_base*>(k) : nullptr;
  if (e == nullptr || e->world_po == nullptr) return out;
  const matrix4x4& po = *e->world_po;
  // Dot products undo the rotation only for perpendicular axes of unit length; a scaled transform
  // would scale the result.
  const vector3d d = vector3d_sub(point, vector3d(po.m[3][0], po.m[3][1], po.m[3][2]));
  *out = vector3d(vector3d_dot(d, vector3d(po.m[0][0], po.m[0][1], po.m[0][2])),
                  vector3d_dot(d, vector3d(po.m[1][0], po.m[1][1], po.m[1][2])),
                  vector3d_dot(d, vector3d(po.m[2][0], po.m[2][1], po.m[2][2])));
  return out;
}

matrix4x4* member_abs_po_or_identity(const conglomerate* c, matrix4x4* out, int16_t member) {
  out->set_identity();
  if (c != nullptr) {
    matrix4x4 m;
    // Read into a local, so a failed lookup cannot spoil the identity already in out.
    if (c->get_member_abs_po(member, m)) *out = m;
  }
  return out;
}

void dual_point_record_init(dual_point_record* record, const vector3d& point) {
  record->word = 0;
  record->first = point;
  record->second = point;
}

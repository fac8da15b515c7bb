#include "physics/collision/queries/sphere_sweep.h"

#include <algorithm>
#include <cstring>

#include "core/math/matrix4x4.h"
#include "physics/collision/entities/collision_pools.h"
#include "physics/collision/subdivision/subdivision_methods.h"
#include "physics/game/candidates/convex_tests.h"

namespace {

vector3d along(const vector3d& start, const vector3d& d, float t) {
  return vector3d(start.x + d.x * t, start.y + d.y * t, start.z + d.z * t);
}

entity_base* entity_of(const local_collision_primitive& p) { return static_cast<entity_base*>(p.object); }

// Whether the sphere swept from a to b (the capsule between them) touches
// the primitive.
bool capsule_touches(const local_collision_primitive& p, const vector3d& a, const vector3d& b, float radius) {
  if (p.kind == local_collision_primitive::kind_static_leaf) {
    closest_points_pair_t contact{};
    return subdivision_methods_of(p.object).capsule_test(p.object, collision_capsule_shape{a, b, radius}, &contact);
  }
  matrix4x4 m;
  local_collision_primitive_transform(p, m);
  const convex_test_capsule capsule{{a.x, a.y, a.z}, {b.x, b.y, b.z}, radius};
  closest_points_pair_t* contacts = colgeom_capsule_test(capsule, entity_of(p), m);
  if (contacts == nullptr) return false;
  closest_points_pair_free_list(contacts);
  return true;
}

// The sphere at centre against the primitive: its contact point and normal.
bool sphere_touches(const local_collision_primitive& p, const vector3d& centre, float radius, vector3d& point,
                    vector3d& normal) {
  if (p.kind == local_collision_primitive::kind_static_leaf)
    return subdivision_methods_of(p.object).sphere_test(p.object, centre, radius, point, normal, nullptr);
  matrix4x4 m;
  local_collision_primitive_transform(p, m);
  return colgeom_sphere_test(centre, radius, entity_of(p), point, normal, &m);
}

void name_touched(const local_collision_primitive& p, sphere_sweep_contact& out) {
  out.entity = nullptr;
  out.static_leaf = nullptr;
  if (p.kind == local_collision_primitive::kind_static_leaf)
    out.static_leaf = p.object;
  else
    out.entity = p.clone != nullptr ? p.clone : entity_of(p);
}

}  // namespace

bool local_collision_test_sphere_sweep(local_collision_primitive* head, const vector3d& start, const vector3d& end,
                                       float radius, sphere_sweep_contact& out) {
  // Touching where it starts: the deepest contact there.
  {
    vector3d point, normal;
    local_collision_hit hit;
    std::memset(&hit, 0, sizeof(hit));
    if (local_collision_test_sphere(head, start, radius, point, normal, &hit)) {
      out.point = point;
      out.normal = normal;
      out.centre = start;
      out.fraction = 0.0f;
      out.entity = hit.is_entity != 0 ? (hit.clone != nullptr ? hit.clone : static_cast<entity_base*>(hit.object))
                                      : nullptr;
      out.static_leaf = hit.is_entity != 0 ? nullptr : hit.object;
      return true;
    }
  }
  const vector3d d(end.x - start.x, end.y - start.y, end.z - start.z);
  const float length = d.length();
  if (!(length > 0.0f)) return false;
  const float step_tolerance = sphere_sweep_tolerance / length;
  // The path is taken in pieces of half the radius, each from a place where
  // the sphere touches nothing. A capsule test answers for the geometry on
  // the capsule's near side only (a mesh face or a hull the capsule's axis
  // has gone through gives no contact), and a piece that short cannot reach
  // through anything it was clear of at its start.
  const float step = std::max(radius > 0.0f ? 0.5f * radius / length : 0.0f, 1.0f / sphere_sweep_most_pieces);

  // In the first piece that touches anything, each primitive it touches is
  // halved down to its own first touch: the capsule from the piece's start
  // to a point grows with the point, so "touching by t" turns true only
  // once along the piece.
  float best = 1.0f;
  const local_collision_primitive* found = nullptr;
  for (float t0 = 0.0f; found == nullptr && t0 < 1.0f;) {
    const float t1 = std::min(1.0f, t0 + step);
    const vector3d a = along(start, d, t0);
    for (const local_collision_primitive* p = head; p != nullptr; p = p->next) {
      const float until = found != nullptr ? best : t1;
      if (!capsule_touches(*p, a, along(start, d, until), radius)) continue;
      float lo = t0, hi = until;
      while (hi - lo > step_tolerance) {
        const float mid = 0.5f * (lo + hi);
        if (!(mid > lo && mid < hi)) break;
        if (capsule_touches(*p, a, along(start, d, mid), radius))
          hi = mid;
        else
          lo = mid;
      }
      if (found == nullptr || hi < best) {
        best = hi;
        found = p;
      }
    }
    t0 = t1;
  }
  if (found == nullptr) return false;

  const vector3d centre = along(start, d, best);
  vector3d point, normal;
  // At the first touch the sphere reaches the geometry to within the
  // tolerance: a sphere a little larger gives the contact. Far from the
  // origin a float's step is coarser than the tolerance, hence the second
  // try.
  bool touched = false;
  for (const float grow : {10.0f * sphere_sweep_tolerance, 100.0f * sphere_sweep_tolerance}) {
    touched = sphere_touches(*found, centre, radius + grow, point, normal);
    if (touched) break;
  }
  if (!touched) return false;
  out.point = point;
  out.normal = normal;
  out.centre = centre;
  out.fraction = best;
  name_touched(*found, out);
  return true;
}

bool sphere_sweep(const vector3d& start, const vector3d& end, float radius, float reach,
                  const local_collision::entfilter_base* entity_filter,
                  const local_collision::static_colgeom_filter_base* static_filter, sphere_sweep_contact& out,
                  local_collision_query query) {
  primitive_list_t pool;
  local_collision_primitive* head = local_collision_query_sphere(pool, start, reach, entity_filter, static_filter, query);
  const bool touched = local_collision_test_sphere_sweep(head, start, end, radius, out);
  local_collision_release(pool, &head);
  return touched;
}

/*
 * Answers a nearest-hit query and a push-out query by walking a linked candidate list through the
 * link slot that the list names. Both pass over candidates that the skip rule excludes, reject by
 * world bounds, then take the segment into the shape's frame, intersect it there and bring the
 * result back to world space. The segment query shortens its segment at each hit, while the
 * push-out query keeps whole segments and compares depths.
 */
#include "physics/game/candidates/phys_proxy.h"

#include <cstring>

#include "entity/model/entity_base.h"
#include "physics/collision_geometry.h"
#include "physics/engine/gjk/gjk_geom.h"
#include "physics/engine/phys_world.h"
#include "physics/game/phys_records.h"

namespace {

// World point into the frame of m (orthonormal rotation rows, position row).
vector4 to_local(const matrix4x4& m, const vector3d& p) {
  const float x = p.x - m.m[3][0], y = p.y - m.m[3][1], z = p.z - m.m[3][2];
  vector4 r;
  r.x = x * m.m[0][0] + y * m.m[0][1] + z * m.m[0][2];
  r.y = x * m.m[1][0] + y * m.m[1][1] + z * m.m[1][2];
  r.z = x * m.m[2][0] + y * m.m[2][1] + z * m.m[2][2];
  r.w = 1.0f;
  return r;
}

// Leaves out the position row and v.w, so directions such as normals and push vectors turn without
// being shifted.
vector3d rotate(const matrix4x4& m, const vector4& v) {
  return vector3d(v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
                  v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
                  v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]);
}

vector3d to_world(const matrix4x4& m, const vector4& v) {
  const vector3d r = rotate(m, v);
  return vector3d(r.x + m.m[3][0], r.y + m.m[3][1], r.z + m.m[3][2]);
}

struct box {
  float lo[3], hi[3];
  void span(const vector3d& a, const vector3d& b) {
    const float av[3] = {a.x, a.y, a.z}, bv[3] = {b.x, b.y, b.z};
    for (int i = 0; i < 3; ++i) {
      lo[i] = av[i] < bv[i] ? av[i] : bv[i];
      hi[i] = av[i] < bv[i] ? bv[i] : av[i];
    }
  }
  // The comparisons are strict, so boxes that only touch still overlap and a segment ending
  // exactly on a face reaches the shape test.
  bool overlaps(const phys_collision_proxy& p) const {
    for (int i = 0; i < 3; ++i)
      if (hi[i] < p.bounds_min[i] || lo[i] > p.bounds_max[i]) return false;
    return true;
  }
};

phys_collision_proxy* next_of(const phys_collision_proxy* p, int32_t link) { return p->links[link]; }

}  // namespace

void phys_collision_proxy_copy(phys_collision_proxy& destination, const phys_collision_proxy& source) {
  // The memcpy overwrites the whole record, so left has to be saved before it and put back after.
  phys_collision_proxy* const kept = destination.left;
  std::memcpy(&destination, &source, sizeof(phys_collision_proxy));
  destination.left = kept;
}

bool phys_proxy_skipped_by_queries(const phys_collision_proxy& proxy) {
  const entity_base* e = proxy.entity;
  if (e == nullptr) return false;
  if ((e->flags2 & entity_flags2_has_body) != 0) return true;
  const collision_geometry* g = e->get_colgeom();
  return g != nullptr && g->get_geometry_kind() == colgeom_kind_capsule;
}

bool proxy_segment_query(const phys_proxy_list& list, const vector3d& start, const vector3d& end,
                         vector3d& out_point, vector3d& out_normal) {
  out_point = end;
  bool hit = false;
  box b;
  b.span(start, end);
  for (const phys_collision_proxy* p = list.head; p != nullptr; p = next_of(p, list.link)) {
    if (phys_proxy_skipped_by_queries(*p) || !b.overlaps(*p)) continue;
    const matrix4x4& m = *p->transform;
    vector4 point, normal;
    // The segment ends at the nearest hit so far, so a later hit is never farther and can simply
    // replace it.
    if (!p->shape->intersect_segment(to_local(m, start), to_local(m, out_point), point, normal)) continue;
    out_point = to_world(m, point);
    out_normal = rotate(m, normal);
    hit = true;
    b.span(start, out_point);
  }
  return hit;
}

bool proxy_push_out_query(const phys_proxy_list& list, const vector3d& p, const vector3d& q,
                          vector3d& out_push) {
  out_push = vector3d(0, 0, 0);
  float best = 0.0f;
  bool found = false;
  for (const phys_collision_proxy* x = list.head; x != nullptr; x = next_of(x, list.link)) {
    if (phys_proxy_skipped_by_queries(*x)) continue;
    vector3d s = p;
    // Adds only the body's translation over the sub-step, not its rotation: a rise of 1 carries a
    // start at y = 2 to y = 3. Without a body the start stays at p.
    if (const rigid_body* body = x->owner_body) {
      s.x += body->predicted.m[3][0] - body->pose.m[3][0];
      s.y += body->predicted.m[3][1] - body->pose.m[3][1];
      s.z += body->predicted.m[3][2] - body->pose.m[3][2];
    }
    box b;
    b.span(s, q);
    if (!b.overlaps(*x)) continue;
    const matrix4x4& m = *x->transform;
    const vector4 ls = to_local(m, s), lq = to_local(m, q);
    vector4 h, n;
    if (!x->shape->intersect_segment(ls, lq, h, n)) continue;
    const vector4 d(h.x - lq.x, h.y - lq.y, h.z - lq.z, 0.0f);
    const float length_sq = d.x * d.x + d.y * d.y + d.z * d.z;
    const float hx = h.x - ls.x, hy = h.y - ls.y, hz = h.z - ls.z;
    // A hit counts if it is deeper than the best so far, lies off the start point, and its normal
    // agrees with the push. That last test drops exit faces: leaving through a top at y = 1
    // towards q at y = 3 gives d.y = -2 against a normal of +1.
    if (length_sq > best && hx * hx + hy * hy + hz * hz > 1.0000001e-6f && d.x * n.x + d.y * n.y + d.z * n.z > 0) {
      out_push = rotate(m, d);
      best = length_sq;
      found = true;
    }
  }
  return found;
}

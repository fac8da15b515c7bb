/*
 * Finds contacts between capsules, spheres or segments and the triangles of an indexed collision
 * mesh. A mesh-space query bounds its shape, walks the leaves that the bounds or segment reach,
 * and hands each leaf number to a visitor, which runs the exact test on that leaf's triangles. The
 * visitor carries the results from leaf to leaf: a list of pooled contacts for a capsule, a
 * shrinking best distance for a sphere, a shrinking best fraction for a segment. The world-space
 * functions at the end skip the walk: they move the shape into mesh space, visit one given leaf or
 * triangle, and turn the answer back.
 */
#include "physics/collision/static_world/mesh_collision.h"

#include <cmath>
#include <cstdint>

#include "physics/collision/entities/collision_pools.h"
#include "physics/collision/static_world/mesh_math.h"
#include "physics/collision/subdivision/subdivision_walk.h"
#include "physics/collision_geometry.h"

using namespace mesh_math;

namespace {

// 1e-4 in single precision (9.9999997e-5).
constexpr float tiny = 1e-4f;
// Segments longer than this are walked in pieces.
constexpr float piece_limit = 97.5f;

mesh_visitor_arrays arrays_of(const cg_mesh* mesh) {
  const collision_mesh_block* b = mesh != nullptr ? mesh->mesh : nullptr;
  // Null arrays with a leaf count of zero make visit_range refuse every visit, so a visitor built
  // on a missing mesh finds nothing.
  if (b == nullptr) return {nullptr, nullptr, nullptr, 0};
  return {b->leaves(), b->vertices(), b->indices(), b->leaf_count};
}

// The index-array range a visit tests: the leaf's triangles, or the one
// triangle the selector names. False for a leaf the block does not hold.
bool visit_range(const mesh_visitor_arrays& a, uint32_t selector, uint32_t leaf, uint32_t& from, uint32_t& to) {
  if (a.vertices == nullptr) return false;
  // A selector is the position of a triangle's first entry in the index array, not a triangle
  // number; the leaf is then ignored.
  if (selector != mesh_selector_all) {
    from = selector;
    to = selector + 3;
    return true;
  }
  if (leaf >= a.leaf_count) return false;
  from = a.leaves[leaf].first_index;
  to = from + a.leaves[leaf].index_count;
  return true;
}

void triangle(const mesh_visitor_arrays& a, uint32_t k, vector3d& A, vector3d& B, vector3d& C) {
  A = at(a.vertices + 3 * a.indices[k]);
  B = at(a.vertices + 3 * a.indices[k + 1]);
  C = at(a.vertices + 3 * a.indices[k + 2]);
}

// The visitor interface passes a pointer, and here it carries the leaf number itself. It must not
// be dereferenced, and a zero item is simply leaf 0.
uint32_t leaf_of(void* item) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(item)); }
void* item_of(uint32_t leaf) { return reinterpret_cast<void*>(static_cast<uintptr_t>(leaf)); }

// The edge-region step's choice of a stub at vertex X between edge
// directions F and G.
bool stub_test(const vector3d& a, const vector3d& b, float r2, const vector3d& x, const vector3d& stub,
               const vector3d& n, vector3d& point, vector3d& sep) {
  // The stubs passed in are whole triangle edges leading away from x, so x + stub is the
  // neighbouring vertex.
  return capsule_axis_edge_test(a, b, r2, x, add(x, stub), n, point, sep);
}

// Edge-region step for edge i; from_clip: coming from step 5 (rule ii).
bool edge_region(int i, const vector3d v[3], const vector3d e[3], const vector3d& a, const vector3d& b,
                 const vector3d& far_end, const vector3d& near_end, float r2, const vector3d& n, bool from_clip,
                 vector3d& point, vector3d& sep) {
  const vector3d& ei = e[i];
  const vector3d& e_prev = e[(i + 2) % 3];
  const vector3d& e_next = e[(i + 1) % 3];
  vector3d x, f, g;
  // A positive product means an obtuse corner at v[i], where the axis may be closer to the other
  // edge of that corner although it lies outside edge i. With e_i = (4, 0) and e_prev = (1, -1)
  // the product is 4 and the corner measures 135 degrees. A triangle has at most one obtuse
  // corner, so the first match settles it.
  if (dot(ei, e_prev) > 0.0f) {
    x = v[i];
    f = ei;
    g = neg(e_prev);
  } else if (dot(ei, e_next) > 0.0f) {
    x = v[(i + 1) % 3];
    f = neg(ei);
    g = e_next;
  } else {
    return capsule_axis_edge_test(a, b, r2, v[i], v[(i + 1) % 3], n, point, sep);
  }
  bool use_g;
  if (!from_clip) {
    const float ga = dot(g, sub(a, x)), gb = dot(g, sub(b, x));
    if (ga <= 0.0f && gb <= 0.0f) {
      use_g = false;
    } else if (ga > 0.0f && gb > 0.0f) {
      use_g = true;
    } else {
      // The ends lie on different sides of the plane through x across g, so ga - gb is not zero. q
      // is where the axis crosses that plane, and g is chosen when the axis line's closest point
      // to x falls on the positive side.
      const vector3d d = sub(b, a);
      const vector3d q = add(a, mul(d, ga / (ga - gb)));
      use_g = !((ga - gb) * dot(sub(q, x), d) <= 0.0f);
    }
  } else {
    const vector3d w = sub(near_end, x);
    const float gg = dot(w, g);
    if (gg > 0.0f) {
      const vector3d h = sub(far_end, near_end);
      const float hh = dot(w, h);
      // dot(k, h) is the g component of the axis line's closest point to x, multiplied by the
      // squared length of h. Only its sign matters, so no division is needed.
      const vector3d k = sub(mul(h, gg), mul(g, hh));
      use_g = dot(k, h) > 0.0f;
    } else {
      use_g = false;
    }
  }
  return stub_test(a, b, r2, x, use_g ? g : f, n, point, sep);
}

bool vertex_step(int edge_low, int edge_up, const vector3d v[3], const vector3d e[3], const vector3d& a,
                 const vector3d& b, float radius, const vector3d& n, vector3d& point, vector3d& sep) {
  const float r2 = radius * radius;
  vector3d x, f, g;
  // The two edges are always different, so their sum names the shared corner: 0 + 1 is v[1], 0 + 2
  // is v[0], 1 + 2 is v[2].
  const int sum = edge_low + edge_up;
  if (sum == 1) {
    x = v[1], f = e[1], g = neg(e[0]);
  } else if (sum == 2) {
    x = v[0], f = e[0], g = neg(e[2]);
  } else {
    x = v[2], f = e[2], g = neg(e[1]);
  }
  const vector3d d = sub(b, a);
  // t is the projection of x on the axis, still multiplied by dd, so 0 < t < dd means that the
  // closest axis point lies between the ends.
  const float t = -dot(sub(a, x), d);
  const float dd = len2(d);
  if (t > 0.0f && t < dd) {
    const float fa = dot(f, sub(a, x)), fb = dot(f, sub(b, x));
    // fa * dd - (fa - fb) * t is the f component of that closest axis point, scaled by dd. When it
    // is positive, the point lies alongside the edge f rather than behind the corner, and the edge
    // test takes over.
    if (!((fa <= 0.0f && fb <= 0.0f) || fa * dd - (fa - fb) * t <= 0.0f))
      return stub_test(a, b, r2, x, f, n, point, sep);
    const float ga = dot(g, sub(a, x)), gb = dot(g, sub(b, x));
    if (!((ga <= 0.0f && gb <= 0.0f) || ga * dd - (ga - gb) * t <= 0.0f))
      return stub_test(a, b, r2, x, g, n, point, sep);
    // Neither edge is closer, so the corner itself is the contact candidate.
    const vector3d q = add(a, mul(d, t / dd));
    const vector3d s = sub(q, x);
    if (dot(s, n) < tiny || r2 < len2(s)) return false;
    point = x;
    sep = s;
    return true;
  }
  // The closest axis point is an end of the capsule. Removing the part of r along an edge it leans
  // towards leaves the perpendicular from that edge's line to the end.
  const vector3d& p = t <= 0.0f ? a : b;
  vector3d r = sub(p, x);
  const float rf = dot(r, f);
  if (rf > 0.0f) {
    r = sub(r, mul(f, rf / len2(f)));
  } else {
    const float rg = dot(r, g);
    if (rg > 0.0f) r = sub(r, mul(g, rg / len2(g)));
  }
  if (dot(r, n) >= tiny && len2(r) < r2) {
    point = sub(p, r);
    sep = r;
    return true;
  }
  return false;
}

}  // namespace

// ---- the leaf walk ----

void cg_mesh_visit_leaves_in_box(const vector3d& min, const vector3d& max, const collision_mesh_block* block,
                                 subdivision_visitor& visitor) {
  if (block == nullptr) return;
  // Both branches must hand the visitor leaf numbers as items. Without a tree, every leaf box is
  // compared in turn.
  if (block->tree.tree_size > 0) {
    subdivision_query_box(min, max, &block->tree, visitor);
    return;
  }
  const float* boxes = block->leaf_boxes();
  if (boxes == nullptr) return;
  for (uint32_t leaf = 0; leaf < block->leaf_count; ++leaf) {
    // A leaf box is six floats, the minimum corner and then the maximum; boxes that only touch the
    // query are visited too.
    const float* lb = boxes + 6 * leaf;
    if (max.x >= lb[0] && lb[3] >= min.x && max.y >= lb[1] && lb[4] >= min.y && max.z >= lb[2] && lb[5] >= min.z)
      visitor.visit(item_of(leaf));
  }
}

// ---- per-triangle tests ----

bool capsule_axis_edge_test(const vector3d& end_a, const vector3d& end_b, float radius_squared,
                            const vector3d& edge_start, const vector3d& edge_end, const vector3d& normal,
                            vector3d& edge_point, vector3d& separation) {
  const vector3d d1 = sub(end_b, end_a), d2 = sub(edge_end, edge_start), r = sub(end_a, edge_start);
  const float a = dot(d1, d1), e = dot(d2, d2), b = dot(d1, d2), c = dot(d1, r), f = dot(d2, r);
  // Closest points of two segments, s along the axis and t along the edge, with numerators and
  // denominators kept apart until the end. For the axis (0, 1, -1) to (0, 1, 1) and the edge (-1,
  // 0, 0) to (1, 0, 0), den is 16, sn and tn are 8, and s = t = 0.5.
  const float den = a * e - b * b;
  float sn, sd, tn, td;
  // Nearly parallel segments, or one of no length: s starts at the axis start and t follows from
  // it.
  if (den < tiny) {
    sn = 0.0f, sd = 1.0f, tn = f, td = e;
  } else {
    sn = b * f - c * e;
    tn = a * f - b * c;
    sd = td = den;
    if (sn < 0.0f) {
      sn = 0.0f, tn = f, td = e;
    } else if (sn > den) {
      sn = sd, tn = f + b, td = e;
    }
  }
  // Once t is pinned to an end of the edge, s must be solved again for that end and clamped to the
  // axis.
  auto clamp_s = [&](float num) {
    if (num < 0.0f) {
      sn = 0.0f;
    } else if (num > a) {
      sn = sd;
    } else {
      sn = num;
      sd = a;
    }
  };
  if (tn < 0.0f) {
    tn = 0.0f;
    clamp_s(-c);
  } else if (tn > td) {
    tn = td;
    clamp_s(b - c);
  }
  // The check for a tiny numerator also covers an axis or edge of zero length, where the quotient
  // would be 0 / 0.
  const float s = std::fabs(sn) < tiny ? 0.0f : sn / sd;
  const float t = std::fabs(tn) < tiny ? 0.0f : tn / td;
  edge_point = add(edge_start, mul(d2, t));
  separation = sub(add(end_a, mul(d1, s)), edge_point);
  // The axis point must lie on the side the normal points to. Both outputs are already written
  // here, so they mean nothing after a false return.
  if (dot(separation, normal) < tiny) return false;
  return len2(separation) < radius_squared;
}

bool capsule_triangle_test(const vector3d& end_a, const vector3d& end_b, float radius, const vector3d& v0,
                           const vector3d& v1, const vector3d& v2, vector3d& triangle_point, vector3d& separation,
                           vector3d& normal) {
  const vector3d v[3] = {v0, v1, v2};
  const vector3d e[3] = {sub(v1, v0), sub(v2, v1), sub(v0, v2)};
  const vector3d n = cross(e[0], e[1]);
  normal = n;
  const float n2 = len2(n);
  // n is twice the triangle's area long, so areas below about 0.005 are rejected as having no
  // usable normal.
  if (n2 < tiny) return false;
  // These are heights above the triangle's plane multiplied by the length of n. The comparisons
  // below use n2 instead of taking a root.
  const float da = dot(sub(end_a, v1), n), db = dot(sub(end_b, v1), n);
  const bool a_far = db <= da;
  const vector3d& far_end = a_far ? end_a : end_b;
  const vector3d& near_end = a_far ? end_b : end_a;
  const float d_far = a_far ? da : db, d_near = a_far ? db : da;
  const float r2 = radius * radius;
  // The test is one-sided: the higher end has to be in front of the plane.
  if (d_far < tiny) return false;
  // The nearer end is in front but at least a radius away, so the whole axis is out of reach. With
  // n2 = 16 and a height of 3, d_near is 12, and 144 against 4 * 16 rejects a radius of 2.
  if (d_near > 0.0f && !(d_near * d_near < r2 * n2)) return false;

  // u runs from 0 at the far end to 1 at the near end; bounds as fractions.
  float low_n = 0.0f, low_d = 1.0f, up_n = 1.0f, up_d = 1.0f;
  int low_edge = 0, up_edge = 0;
  bool upper_moved = false;
  for (int i = 0; i < 3; ++i) {
    // m points from edge i into the triangle, so a negative product means outside that edge. p
    // only has to be a vertex on the edge.
    const vector3d m = cross(n, e[i]);
    const vector3d& p = i == 2 ? v2 : v1;
    const float s_far = dot(m, sub(far_end, p)), s_near = dot(m, sub(near_end, p));
    bool changed = false;
    if (s_near >= 0.0f && s_far < 0.0f) {
      const float cn = -s_far, cd = s_near - s_far;
      // The axis enters past this edge at cn / cd: s_far = -1 and s_near = 3 give 1 / 4. Fractions
      // are compared by cross-multiplying, which is valid because the denominators stay positive.
      if (cn * low_d > low_n * cd) {
        low_n = cn, low_d = cd, low_edge = i;
        changed = true;
      }
    } else if (s_near < 0.0f && s_far >= 0.0f) {
      const float cn = s_far, cd = s_far - s_near;
      if (cn * up_d < up_n * cd) {
        up_n = cn, up_d = cd, up_edge = i;
        upper_moved = true;
        changed = true;
      }
    } else if (s_near < 0.0f && s_far < 0.0f) {
      // The whole axis lies outside this edge, so no part of it is above the face.
      return edge_region(i, v, e, end_a, end_b, far_end, near_end, r2, n, false, triangle_point, separation);
    }
    // The axis leaves past one edge before it enters past another, so it misses the prism above
    // the triangle and passes a corner. Neither bound alone can cross the other's starting value,
    // so both edges have been set by now.
    if (changed && up_n * low_d < low_n * up_d)
      return vertex_step(low_edge, up_edge, v, e, end_a, end_b, radius, n, triangle_point, separation);
  }
  // The height falls from the far end to the near end, so the upper bound is the lowest axis point
  // above the face. It has to be in front of the plane.
  if (d_far + (d_near - d_far) * (up_n / up_d) < tiny) return false;
  // The near end itself projects onto the face. Its distance was compared with the radius above,
  // so the perpendicular foot is the contact.
  if (!upper_moved) {
    const vector3d s = mul(n, d_near / n2);
    triangle_point = sub(near_end, s);
    separation = s;
    return true;
  }
  return edge_region(up_edge, v, e, end_a, end_b, far_end, near_end, r2, n, true, triangle_point, separation);
}

bool segment_triangle_test(const vector3d& origin, const vector3d& direction, const vector3d& a, const vector3d& b,
                           const vector3d& c, vector3d& normal, float limit, float& t) {
  const vector3d ab = sub(b, a), ac = sub(c, a);
  const vector3d n = cross(ab, ac);
  normal = n;
  const vector3d back = neg(direction);
  const float den = dot(n, back);
  // Rejects segments almost parallel to the plane as well as degenerate triangles. The absolute
  // value lets hits from either side through.
  if (std::fabs(den) < tiny) return false;
  const vector3d oa = sub(origin, a);
  const float tt = dot(oa, n) / den;
  if (tt < 0.0f || tt > limit) return false;
  const vector3d e = cross(oa, back);
  // v and w are the weights of b and c at the hit. For a = (0, 0, 0), b = (1, 0, 0), c = (0, 1,
  // 0), origin (0.25, 0.5, 1) and direction (0, 0, -2), t is 0.5, v is 0.25 and w is 0.5.
  const float v = -dot(e, ac) / den;
  if (v < 0.0f) return false;
  const float w = dot(e, ab) / den;
  if (!(w >= 0.0f)) return false;
  if (!(v + w <= 1.0f)) return false;
  t = tt;
  return true;
}

// ---- visitors ----

capsule_mesh_collision_helper_t::capsule_mesh_collision_helper_t(const float capsule[7], const cg_mesh* m,
                                                                 closest_points_pair_t** list)
    : result(list),
      end_a(capsule[0], capsule[1], capsule[2]),
      end_b(capsule[3], capsule[4], capsule[5]),
      radius(capsule[6]),
      mesh(m),
      arrays(arrays_of(m)) {}

uint32_t capsule_mesh_collision_helper_t::visit(void* item) {
  uint32_t from, to;
  if (!visit_range(arrays, selector, leaf_of(item), from, to)) return visit_go_on;
  for (uint32_t k = from; k < to; k += 3) {
    vector3d A, B, C, tp, sep, n;
    triangle(arrays, k, A, B, C);
    // C goes before B, so the front side is that of cross(C - A, B - A), the orientation the
    // sphere and segment visitors also report.
    if (!capsule_triangle_test(end_a, end_b, radius, A, C, B, tp, sep, n)) continue;
    closest_points_pair_t* r = closest_points_pair_alloc();
    if (r == nullptr) continue;  // the pool cannot grow: this contact is dropped
    r->triangle_point = tp;
    r->axis_point = add(tp, sep);
    r->face_normal = unit(n);
    const float s2 = len2(sep);
    // The push direction runs from the axis towards the triangle. When the axis practically
    // touches the contact point, sep has no reliable direction and the reversed face normal stands
    // in.
    r->push_direction = s2 > 1e-8f ? mul(sep, -1.0f / std::sqrt(s2)) : neg(r->face_normal);
    r->distance_squared = s2;
    // Contacts are added at the head, so the list runs from the newest to the oldest.
    r->next = *result;
    *result = r;
  }
  return visit_go_on;
}

sphere_mesh_collision_helper_t::sphere_mesh_collision_helper_t(const vector3d& c, float best_squared,
                                                               const cg_mesh* m, bool both_sides)
    : two_sided(both_sides ? 1 : 0), nearest(0, 0, 0), centre(c), best(best_squared), mesh(m), arrays(arrays_of(m)) {}

uint32_t sphere_mesh_collision_helper_t::visit(void* item) {
  uint32_t from, to;
  if (!visit_range(arrays, selector, leaf_of(item), from, to)) return visit_go_on;
  bool kept = false;
  vector3d kept_point(0, 0, 0);
  for (uint32_t k = from; k < to; k += 3) {
    vector3d A, B, C;
    triangle(arrays, k, A, B, C);
    const vector3d n = cross(sub(C, A), sub(B, A));
    const float n2 = len2(n);
    // Triangles that pass have edges of non-zero length, which the divisions by len2 below depend
    // on.
    if (n2 < tiny) continue;
    const vector3d w = sub(centre, C);
    const float d = dot(w, n);
    // d * d / n2 is the squared distance to the plane, a lower bound for the triangle, so
    // triangles that cannot beat the best are skipped early. A one-sided visit also needs the
    // centre in front.
    if (!((two_sided != 0 || d >= tiny) && d * d < n2 * best)) continue;
    const vector3d cb = sub(B, C), ab = sub(A, B), ac = sub(A, C);
    const vector3d from_b = sub(centre, B);
    auto along = [](const vector3d& o, const vector3d& e, float u) { return add(o, mul(e, u / len2(e))); };
    auto b_to_a = [&]() {
      const float v = dot(from_b, ab);
      if (v <= 0.0f) return B;
      if (v >= len2(ab)) return A;
      return along(B, ab, v);
    };
    vector3d p;
    bool face = false;
    // The products with n tell on which side of an edge the centre lies; a negative one is
    // outside. The edge CA is tried first, then CB, then BA.
    if (dot(cross(n, sub(C, A)), w) >= 0.0f) {
      if (dot(cross(n, cb), w) < 0.0f) {
        const float u = dot(w, cb);
        if (u <= 0.0f) {
          p = C;
        } else if (u < len2(cb)) {
          p = along(C, cb, u);
        } else {
          // Past B on the edge CB, the nearest point may still lie on the edge from B to A.
          const float v = dot(from_b, ab);
          p = v <= 0.0f ? B : (v < len2(ab) ? along(B, ab, v) : A);
        }
      } else if (dot(cross(n, ab), from_b) < 0.0f) {
        p = b_to_a();
      } else {
        p = sub(centre, mul(n, d / n2));
        // No comparison is needed here, because the plane test above has already shown this
        // distance to be below best.
        best = d * d / n2;
        face = true;
      }
    } else {
      const float u = dot(w, ac);
      if (u >= 0.0f) {
        // Past A the search goes on along BA; before C, in the other branch, it goes on along CB.
        p = u <= len2(ac) ? along(C, ac, u) : b_to_a();
      } else {
        const float ww = dot(w, cb);
        p = ww <= 0.0f ? C : (ww >= len2(cb) ? B : along(C, cb, ww));
      }
    }
    if (face) {
      kept = true;
      kept_point = p;
    } else {
      // For an edge or corner point the plane test was only a lower bound, so the real distance is
      // compared here.
      const float d2 = len2(sub(p, centre));
      if (d2 < best) {
        best = d2;
        kept = true;
        kept_point = p;
      }
    }
  }
  if (kept) {
    nearest = kept_point;
    hit = 1;
  }
  return visit_go_on;
}

line_mesh_collision_helper_t::line_mesh_collision_helper_t(const vector3d& s, const vector3d& e, const cg_mesh* m)
    : hit_normal(0, 0, 0), direction(sub(e, s)), start(s), end(e), mesh(m), arrays(arrays_of(m)) {}

uint32_t line_mesh_collision_helper_t::visit(void* item) {
  uint32_t from, to;
  if (!visit_range(arrays, selector, leaf_of(item), from, to)) return visit_go_on;
  for (uint32_t k = from; k < to; k += 3) {
    vector3d A, B, C, n;
    triangle(arrays, k, A, B, C);
    float t = best_t;
    // best_t serves as the limit, so a later triangle replaces the hit only when it is no farther
    // along the segment. The limit carries over to the following leaves.
    if (segment_triangle_test(start, direction, A, B, C, n, best_t, t)) {
      hit = 1;
      // The reversed normal is stored without being scaled to unit length.
      hit_normal = neg(n);
      best_t = t;
    }
  }
  return visit_go_on;
}

// ---- mesh space ----

void capsule_mesh_contacts(const float capsule[7], const cg_mesh* mesh, closest_points_pair_t** result) {
  // Without a mesh the caller's list is left as it was. New contacts go in front of it, so its
  // head must be set before the call.
  if (mesh == nullptr || mesh->mesh == nullptr) return;
  capsule_mesh_collision_helper_t visitor(capsule, mesh, result);
  const float r = capsule[6];
  const vector3d lo(std::fmin(capsule[0], capsule[3]) - r, std::fmin(capsule[1], capsule[4]) - r,
                    std::fmin(capsule[2], capsule[5]) - r);
  const vector3d hi(std::fmax(capsule[0], capsule[3]) + r, std::fmax(capsule[1], capsule[4]) + r,
                    std::fmax(capsule[2], capsule[5]) + r);
  cg_mesh_visit_leaves_in_box(lo, hi, mesh->mesh, visitor);
}

closest_points_pair_t* capsule_mesh_query(const float capsule[7], const cg_mesh* mesh) {
  closest_points_pair_t* head = nullptr;
  capsule_mesh_contacts(capsule, mesh, &head);
  // The records belong to the caller, who has to give them back with
  // closest_points_pair_free_list.
  return head;
}

bool sphere_mesh_nearest(const vector3d& centre, float radius, const cg_mesh* mesh, vector3d& point,
                         vector3d& normal) {
  if (mesh == nullptr || mesh->mesh == nullptr) return false;
  const collision_mesh_block* b = mesh->mesh;
  // The point of the block's box nearest to the centre. If it is already a radius away, no
  // triangle can be closer: a centre 3 units outside the box with radius 3 is rejected.
  const vector3d clamped(std::fmin(std::fmax(centre.x, b->box_min[0]), b->box_max[0]),
                         std::fmin(std::fmax(centre.y, b->box_min[1]), b->box_max[1]),
                         std::fmin(std::fmax(centre.z, b->box_min[2]), b->box_max[2]));
  const float r2 = radius * radius;
  if (r2 <= len2(sub(centre, clamped))) return false;
  // The squared radius is the starting best, so anything found lies strictly within the sphere's
  // reach.
  sphere_mesh_collision_helper_t visitor(centre, r2, mesh, false);
  cg_mesh_visit_leaves_in_box(vector3d(centre.x - radius, centre.y - radius, centre.z - radius),
                              vector3d(centre.x + radius, centre.y + radius, centre.z + radius), b, visitor);
  if (visitor.hit == 0) return false;
  point = visitor.nearest;
  normal = unit(sub(centre, visitor.nearest));
  return true;
}

namespace {

bool walk_segment(const vector3d& s, const vector3d& e, const cg_mesh* mesh, line_mesh_collision_helper_t& v) {
  const vector3d lo(std::fmin(s.x, e.x), std::fmin(s.y, e.y), std::fmin(s.z, e.z));
  const vector3d hi(std::fmax(s.x, e.x), std::fmax(s.y, e.y), std::fmax(s.z, e.z));
  // Every triangle lies in the block's box: a piece clear of it meets none.
  const collision_mesh_block* b = mesh->mesh;
  if (hi.x < b->box_min[0] || lo.x > b->box_max[0] || hi.y < b->box_min[1] || lo.y > b->box_max[1] ||
      hi.z < b->box_min[2] || lo.z > b->box_max[2])
    return false;
  // A leaf the segment does not pass through holds no triangle it crosses:
  // the tree walk leaves those of the segment's box out.
  if (b->tree.tree_size > 0)
    subdivision_query_segment(s, e, &b->tree, v);
  else
    cg_mesh_visit_leaves_in_box(lo, hi, b, v);
  return v.hit != 0;
}

void segment_answer(const line_mesh_collision_helper_t& v, vector3d& point, vector3d& normal) {
  normal = len2(v.hit_normal) > 1e-7f ? unit(v.hit_normal) : vector3d(0, 0, 0);
  // best_t is a fraction of the visitor's own segment, so for a long query it applies to the
  // current piece and not to the whole length.
  point = add(v.start, mul(v.direction, v.best_t));
}

}  // namespace

bool segment_mesh_test(const vector3d& start, const vector3d& end, const cg_mesh* mesh, vector3d& point,
                       vector3d& normal) {
  if (mesh == nullptr || mesh->mesh == nullptr) return false;
  if (!finite(start) || !finite(end)) return false;
  const vector3d d = sub(end, start);
  const float l2 = len2(d);
  // Finite end points can still be so far apart that the squared length overflows.
  if (!std::isfinite(l2)) return false;
  if (l2 <= piece_limit * piece_limit) {
    line_mesh_collision_helper_t v(start, end, mesh);
    if (!walk_segment(start, end, mesh, v)) return false;
    segment_answer(v, point, normal);
    return true;
  }
  const float l = std::sqrt(l2);
  const float pieces = std::floor(l / piece_limit);
  if (!(pieces < 2147483646.0f)) return false;  // the count would not fit an int
  // A length of 200 gives floor(2.05) = 2 and so 3 pieces of about 66.7, each below the limit.
  const int32_t count = 1 + static_cast<int32_t>(pieces);
  const float piece = l / static_cast<float>(count);
  const vector3d u = mul(d, 1.0f / l);
  vector3d piece_start = start;
  // Pieces run from start to end, so the first one with a hit holds the nearest.
  for (int32_t i = 0; i < count; ++i) {
    // The last piece ends exactly at end, so accumulated rounding cannot shorten the query.
    const vector3d piece_end = i == count - 1 ? end : add(start, mul(u, piece * static_cast<float>(i + 1)));
    line_mesh_collision_helper_t v(piece_start, piece_end, mesh);
    if (walk_segment(piece_start, piece_end, mesh, v)) {
      segment_answer(v, point, normal);
      return true;
    }
    // Each new piece starts 0.1 before the previous end, so a triangle at the seam is not lost to
    // rounding.
    piece_start = sub(piece_end, mul(u, 0.1f));
  }
  return false;
}

// ---- world space, one leaf ----

bool capsule_mesh_leaf_contact(const matrix4x4& transform, const vector3d& end_a, const vector3d& end_b, float radius,
                               const cg_mesh* mesh, uint32_t leaf, uint32_t selector, closest_points_pair_t& out) {
  matrix4x4 inverse;
  // The transform must be a rotation and translation without scale: the radius and
  // distance_squared are used unchanged in both spaces.
  matrix4x4_orthonormal_inverse(inverse, transform);
  // The parameter named transform hides the function, so the call has to be qualified.
  const vector3d a = mesh_math::transform(inverse, end_a), b = mesh_math::transform(inverse, end_b);
  const float capsule[7] = {a.x, a.y, a.z, b.x, b.y, b.z, std::fabs(radius)};
  closest_points_pair_t* head = nullptr;
  capsule_mesh_collision_helper_t visitor(capsule, mesh, &head);
  visitor.selector = selector;
  visitor.visit(item_of(leaf));
  const closest_points_pair_t* best = nullptr;
  for (const closest_points_pair_t* r = head; r != nullptr; r = r->next)
    if (best == nullptr || r->distance_squared < best->distance_squared) best = r;
  // best points into the list, so the record must be copied before the list is freed.
  if (best != nullptr) out = *best;
  closest_points_pair_free_list(head);
  if (best == nullptr) return false;
  // Points take the full transform, while directions are only rotated.
  out.axis_point = mesh_math::transform(transform, out.axis_point);
  out.triangle_point = mesh_math::transform(transform, out.triangle_point);
  out.push_direction = rotate(transform, out.push_direction);
  out.face_normal = rotate(transform, out.face_normal);
  return true;
}

bool sphere_mesh_leaf_nearest(const matrix4x4& transform, const vector3d& centre, float radius, const cg_mesh* mesh,
                              uint32_t leaf, uint32_t selector, vector3d* point) {
  matrix4x4 inverse;
  matrix4x4_orthonormal_inverse(inverse, transform);
  // Unlike sphere_mesh_nearest, this visit is two-sided and accepts a centre behind the triangle.
  sphere_mesh_collision_helper_t visitor(mesh_math::transform(inverse, centre), radius * radius, mesh, true);
  visitor.selector = selector;
  visitor.visit(item_of(leaf));
  if (visitor.hit != 0 && point != nullptr) *point = mesh_math::transform(transform, visitor.nearest);
  return visitor.hit != 0;
}

bool segment_mesh_leaf_test(const matrix4x4& transform, const vector3d& start, const vector3d& end,
                            const cg_mesh* mesh, uint32_t leaf, uint32_t selector, vector3d* point, vector3d* normal,
                            float* t) {
  if (!finite(start) || !finite(end)) return false;
  matrix4x4 inverse;
  matrix4x4_orthonormal_inverse(inverse, transform);
  line_mesh_collision_helper_t visitor(mesh_math::transform(inverse, start), mesh_math::transform(inverse, end), mesh);
  visitor.selector = selector;
  visitor.visit(item_of(leaf));
  if (visitor.hit == 0) return false;
  if (t != nullptr) *t = visitor.best_t;
  // The fraction t is the same in both spaces, so the hit point comes straight from the
  // world-space ends.
  if (point != nullptr) *point = add(start, mul(sub(end, start), visitor.best_t));
  if (normal != nullptr) *normal = rotate(transform, visitor.hit_normal);
  return true;
}

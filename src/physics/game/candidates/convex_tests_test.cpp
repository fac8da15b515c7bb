#include "physics/game/candidates/convex_tests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/model/entity_test_support.h"
#include "physics/collision/queries/closest_points_pair.h"
#include "physics/collision/static_world/mesh_test_support.h"
#include "physics/collision_frame.h"
#include "physics/collision_geometry.h"
#include "physics/engine/gjk/gjk_geom.h"
#include "physics/engine/gjk/gjk_test_shapes.h"
#include "physics/game/candidates/convex_test_support.h"

namespace {

using hull_oracle::dv;

matrix4x4 identity() {
  matrix4x4 m{};
  m.m[0][0] = m.m[1][1] = m.m[2][2] = m.m[3][3] = 1.0f;
  return m;
}
matrix4x4 at(float x, float y, float z) {
  matrix4x4 m = identity();
  m.m[3][0] = x, m.m[3][1] = y, m.m[3][2] = z;
  return m;
}
// A quarter turn about y (x axis to -z) moved to p.
matrix4x4 quarter_turn_at(float x, float y, float z) {
  matrix4x4 m{};
  m.m[0][2] = -1;
  m.m[1][1] = 1;
  m.m[2][0] = 1;
  m.m[3][0] = x, m.m[3][1] = y, m.m[3][2] = z, m.m[3][3] = 1;
  return m;
}

dv d_transform(const matrix4x4& m, dv p) {
  return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
          p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
          p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
}
dv d_inverse_transform(const matrix4x4& m, dv p) {
  const dv q{p.x - m.m[3][0], p.y - m.m[3][1], p.z - m.m[3][2]};
  return {q.x * m.m[0][0] + q.y * m.m[0][1] + q.z * m.m[0][2], q.x * m.m[1][0] + q.y * m.m[1][1] + q.z * m.m[1][2],
          q.x * m.m[2][0] + q.y * m.m[2][1] + q.z * m.m[2][2]};
}

void expect_near(const vector3d& v, dv want, double tol, const char* what) {
  EXPECT_NEAR(v.x, want.x, tol) << what;
  EXPECT_NEAR(v.y, want.y, tol) << what;
  EXPECT_NEAR(v.z, want.z, tol) << what;
}

convex_test_capsule capsule(const vector3d& a, const vector3d& b, float r) {
  return convex_test_capsule{{a.x, a.y, a.z}, {b.x, b.y, b.z}, r};
}

void free_list(closest_points_pair_t* r) {
  while (r != nullptr) {
    closest_points_pair_t* next = r->next;
    closest_points_pair_free(r);
    r = next;
  }
}

// The contact pool with no free element left and no growth: what was taken
// goes back when the guard goes.
struct exhausted_contact_pool {
  exhausted_contact_pool() {
    closest_points_pair_pool().set_grows(false);
    while (closest_points_pair_t* r = closest_points_pair_alloc()) taken.push_back(r);
  }
  ~exhausted_contact_pool() {
    for (closest_points_pair_t* r : taken) closest_points_pair_free(r);
    closest_points_pair_pool().set_grows(true);
  }
  std::vector<closest_points_pair_t*> taken;
};

// ---- the GJK pair query ----

TEST(gjk_pair_query, overlapping_cores_are_no_contact_while_margins_alone_touching_give_world_points) {
  // Two unit boxes whose cores overlap: the engine's penetration search
  // would find a direction, a single query answers no contact.
  phys_gjk_geom_obb box(vector4(1, 1, 1, 0), vector4(0, 0, 0, 0));
  vector3d pa, pb, n;
  EXPECT_FALSE(gjk_pair_query(box, box, at(0, 0, 0), at(1.5f, 0, 0), pa, pb, n));
  // Apart cores, no margins: no contact either.
  EXPECT_FALSE(gjk_pair_query(box, box, at(0, 0, 0), at(2.5f, 0, 0), pa, pb, n));
  // A sphere of radius 1 whose centre is 0.5 from the box: the surfaces
  // overlap by 0.5; points and normal in the world, from B towards A.
  phys_gjk_geom_sphere sphere(1.0f);
  ASSERT_TRUE(gjk_pair_query(sphere, box, quarter_turn_at(10, 0.25f, 1.5f), at(10, 0, 0), pa, pb, n));
  expect_near(pa, {10, 0.25, 0.5}, 1e-4, "sphere point");
  expect_near(pb, {10, 0.25, 1}, 1e-4, "box point");
  expect_near(n, {0, 0, 1}, 1e-4, "normal");
}

// ---- spheres and capsules against hulls, against the double oracle ----

TEST(sphere_vs_hull_test, random_hulls_and_spheres_match_the_double_oracle_and_a_centre_inside_misses) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-1, 1);
  int hits = 0, inside = 0;
  for (int shape = 0; shape < 12; ++shape) {
    test_hull h(gjk_test::random_cloud(rng, 6 + shape, 1.0 + 0.2 * shape));
    ASSERT_FALSE(h.bytes.empty());
    const cg_convex_hull_data& hull = *h.block();
    for (int k = 0; k < 40; ++k) {
      const vector3d c(3 * u(rng), 3 * u(rng), 3 * u(rng));
      const float r = 0.2f + 1.5f * (u(rng) + 1);
      dv nearest;
      const double d = hull_oracle::distance(hull, hull_oracle::of(c), &nearest);
      if (d > 0 && std::fabs(d - r) < 1e-3) continue;  // too close to call in single precision
      // Cores closer than GJK's tolerance (|v|^2 of 0.0001) count as touching.
      if (d > 0 && d < 0.02) continue;
      vector3d p(7, 7, 7), n(7, 7, 7);
      const bool hit = sphere_vs_hull_test(c, r, hull, &p, &n);
      if (d == 0) {
        ++inside;
        EXPECT_FALSE(hit) << "centre inside";
        continue;
      }
      ASSERT_EQ(hit, d < r) << "shape " << shape << " case " << k << " d " << d << " r " << r;
      if (!hit) continue;
      ++hits;
      expect_near(p, nearest, 2e-3, "hull point");
      const dv want = (hull_oracle::of(c) - nearest) * (1.0 / d);
      EXPECT_GT(hull_oracle::dot(hull_oracle::of(n), want), 0.997) << k;
      EXPECT_TRUE(sphere_vs_hull_test(c, r, hull));  // the outputs are optional
    }
  }
  EXPECT_GT(hits, 50);
  EXPECT_GT(inside, 10);
}

TEST(capsule_vs_hull_test, random_capsules_match_the_double_oracle_with_the_record_of_the_axis) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-1, 1);
  int hits = 0;
  for (int shape = 0; shape < 10; ++shape) {
    test_hull h(gjk_test::random_cloud(rng, 8 + shape, 1.5));
    const cg_convex_hull_data& hull = *h.block();
    for (int k = 0; k < 30; ++k) {
      const vector3d a(4 * u(rng), 4 * u(rng), 4 * u(rng)), b(4 * u(rng), 4 * u(rng), 4 * u(rng));
      const float r = 0.3f + (u(rng) + 1);
      double t;
      const double d = hull_oracle::segment_distance(hull, hull_oracle::of(a), hull_oracle::of(b), &t);
      if (d < 0.02 || std::fabs(d - r) < 1e-3) continue;
      closest_points_pair_t rec{};
      const bool hit = capsule_vs_hull_test(capsule(a, b, r), hull, &rec);
      ASSERT_EQ(hit, d < r) << "shape " << shape << " case " << k << " d " << d << " r " << r;
      if (!hit) continue;
      ++hits;
      const dv axis = hull_oracle::of(a) + (hull_oracle::of(b) - hull_oracle::of(a)) * t;
      dv nearest;
      hull_oracle::distance(hull, axis, &nearest);
      // The direction between two convex sets at their least distance is
      // unique even where their closest points are not (a face parallel to
      // the axis); GJK's stopping rule bounds the distance tightly and the
      // direction to within about 2.6 degrees.
      const dv want = (axis - nearest) * (1.0 / d);
      EXPECT_NEAR(std::sqrt(rec.distance_squared), d, 2e-3) << k;
      EXPECT_NEAR(hull_oracle::distance(hull, hull_oracle::of(rec.axis_point)), d, 2e-3) << k;
      EXPECT_NEAR(hull_oracle::distance(hull, hull_oracle::of(rec.triangle_point)), 0.0, 1e-4) << k;
      EXPECT_GT(hull_oracle::dot(hull_oracle::of(rec.face_normal), want), 0.997) << k;
      expect_near(rec.push_direction, hull_oracle::of(rec.face_normal) * -1.0, 0, "capsule normal");
      // The axis point lies on the capsule's axis.
      double on_axis_t;
      const double off_axis = hull_oracle::length(
          hull_oracle::of(rec.axis_point) -
          [&] {
            const dv ab = hull_oracle::of(b) - hull_oracle::of(a);
            on_axis_t = std::clamp(hull_oracle::dot(hull_oracle::of(rec.axis_point) - hull_oracle::of(a), ab) /
                                       hull_oracle::dot(ab, ab),
                                   0.0, 1.0);
            return hull_oracle::of(a) + ab * on_axis_t;
          }());
      EXPECT_LT(off_axis, 1e-4) << k;
    }
  }
  EXPECT_GT(hits, 40);
  // An axis through the hull: the cores overlap, no contact.
  test_hull cube(test_hull::box(vector3d(0, 0, 0), vector3d(1, 1, 1)));
  EXPECT_FALSE(capsule_vs_hull_test(capsule(vector3d(-3, 0, 0), vector3d(3, 0, 0), 0.5f), *cube.block()));
}

// ---- the geometry tests by kind ----

struct kinds_fixture {
  kinds_fixture()
      : cube(test_hull::box(vector3d(0, 0, 0), vector3d(1, 1, 1))),
        floor(floor_desc()),
        cap(nullptr) {
    const float shape[7] = {0, 0, 0, 0, 2, 0, 0.5f};
    cap.set_shape(shape);
  }
  // A 4 x 4 floor at y = 0 facing up.
  static mesh_block_desc floor_desc() {
    mesh_block_desc d;
    d.triangles.push_back({vector3d(-2, 0, -2), vector3d(2, 0, -2), vector3d(2, 0, 2)});
    d.triangles.push_back({vector3d(-2, 0, -2), vector3d(2, 0, 2), vector3d(-2, 0, 2)});
    return d;
  }
  test_hull cube;
  test_mesh floor;
  collision_capsule cap;
};

TEST(segment_vs_colgeom, each_kind_answers_in_the_world_under_a_turned_transform) {
  kinds_fixture f;
  ASSERT_NE(f.floor.mesh.mesh, nullptr);
  ASSERT_EQ(f.floor.mesh.get_geometry_kind(), colgeom_kind_mesh);
  struct row {
    const char* what;
    const collision_geometry* g;
    vector3d s, e;
    bool hit;
    dv point, normal;
  };
  // The turn takes local x to world -z and local z to world x; origin (10, 0, 0).
  const row rows[] = {
      {"hull from +x", &f.cube.geometry, vector3d(20, 0, 0), vector3d(10, 0, 0), true, {11, 0, 0}, {1, 0, 0}},
      {"hull from -z", &f.cube.geometry, vector3d(10, 0.5f, -5), vector3d(10, 0.5f, 0), true, {10, 0.5, -1},
       {0, 0, -1}},
      {"hull passed by", &f.cube.geometry, vector3d(20, 3, 0), vector3d(0, 3, 0), false, {}, {}},
      {"floor from above", &f.floor.mesh, vector3d(11, 5, 1), vector3d(11, -5, 1), true, {11, 0, 1}, {0, 1, 0}},
      {"floor passed by", &f.floor.mesh, vector3d(15, 5, 0), vector3d(15, -5, 0), false, {}, {}},
      {"capsule side", &f.cap, vector3d(15, 1, 0), vector3d(5, 1, 0), true, {10.5, 1, 0}, {1, 0, 0}},
      {"capsule top", &f.cap, vector3d(10, 9, 0), vector3d(10, 1, 0), true, {10, 2.5, 0}, {0, 1, 0}},
  };
  for (const row& r : rows) {
    matrix4x4 m = quarter_turn_at(10, 0, 0);
    m.m[1][3] = 3;  // a stray fourth column is reset in place
    vector3d p(7, 7, 7), n(7, 7, 7);
    ASSERT_EQ(segment_vs_colgeom(r.s, r.e, *r.g, m, p, n), r.hit) << r.what;
    EXPECT_EQ(m.m[1][3], 0.0f) << r.what;
    if (!r.hit) continue;
    expect_near(p, r.point, 1e-4, r.what);
    expect_near(n, r.normal, 1e-4, r.what);
  }
  // A geometry of no known kind: false, the outputs untouched.
  collision_geometry none;
  matrix4x4 m = identity();
  vector3d p(7, 7, 7), n(7, 7, 7);
  EXPECT_FALSE(segment_vs_colgeom(vector3d(1, 0, 0), vector3d(-1, 0, 0), none, m, p, n));
  vector3d q(7, 7, 7);
  EXPECT_FALSE(sphere_vs_colgeom(vector3d(0, 0, 0), 5, none, m, q, n));
  EXPECT_EQ(p.x, 7.0f);
  EXPECT_EQ(q.x, 7.0f);
  EXPECT_EQ(capsule_vs_colgeom_contacts(capsule(vector3d(0, 0, 0), vector3d(1, 0, 0), 5), none, m), nullptr);
}

TEST(segment_vs_colgeom, random_poses_of_a_hull_and_a_mesh_match_the_double_oracle) {
  std::mt19937 rng(23);
  std::uniform_real_distribution<double> u(-1, 1);
  // A tent of four triangles and a random hull.
  mesh_block_desc d;
  const vector3d top(0, 1.5f, 0);
  const vector3d base[4] = {vector3d(-2, 0, -2), vector3d(2, 0, -2), vector3d(2, 0, 2), vector3d(-2, 0, 2)};
  for (int i = 0; i < 4; ++i) d.triangles.push_back({base[i], top, base[(i + 1) % 4]});
  test_mesh tent(d);
  ASSERT_NE(tent.mesh.mesh, nullptr);
  test_hull hull(gjk_test::random_cloud(rng, 12, 1.5));
  int mesh_hits = 0, hull_hits = 0;
  for (int k = 0; k < 300; ++k) {
    const matrix4x4 pose = gjk_test::random_pose(rng, {5 * u(rng), 5 * u(rng), 5 * u(rng)});
    const dv s_local{4 * u(rng), 4 * u(rng), 4 * u(rng)}, e_local{u(rng), u(rng), u(rng)};
    const dv s = d_transform(pose, s_local), e = d_transform(pose, e_local);
    const vector3d sf(float(s.x), float(s.y), float(s.z)), ef(float(e.x), float(e.y), float(e.z));
    // Mesh oracle: the first crossing of any triangle, either side.
    {
      double best = 2;
      dv normal{};
      for (const auto& tri : d.triangles) {
        const dv a = hull_oracle::of(tri[0]), b = hull_oracle::of(tri[1]), c = hull_oracle::of(tri[2]);
        const dv ab = b - a, ac = c - a;
        const dv nrm = gjk_test::cross(ac, ab);
        const dv dir = e_local - s_local;
        const double den = hull_oracle::dot(nrm, dir);
        if (std::fabs(den) < 1e-12) continue;
        const double t = hull_oracle::dot(nrm, a - s_local) / den;
        if (t < 0 || t > 1) continue;
        const dv q = s_local + dir * t;
        // Inside by the edges' sides.
        auto side = [&](dv p0, dv p1) {
          const dv x = p1 - p0, y = q - p0;
          return hull_oracle::dot(nrm, gjk_test::cross(x, y));
        };
        const double s0 = side(a, c), s1 = side(c, b), s2 = side(b, a);
        if (!((s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0))) continue;
        if (std::min({std::fabs(s0), std::fabs(s1), std::fabs(s2)}) < 1e-3) { best = -1; break; }  // an edge: skip
        if (t < best) best = t, normal = nrm * ((den < 0 ? 1.0 : -1.0) / hull_oracle::length(nrm));
      }
      if (best >= 0) {
        matrix4x4 m = pose;
        vector3d p, n;
        const bool hit = segment_vs_colgeom(sf, ef, tent.mesh, m, p, n);
        ASSERT_EQ(hit, best <= 1) << k;
        if (hit) {
          ++mesh_hits;
          expect_near(p, s + (e - s) * best, 2e-3, "mesh point");
          const dv wn = d_transform(pose, normal) - d_transform(pose, {0, 0, 0});
          // The side the segment comes from decides the sign: compare up to it.
          const double align = n.x * wn.x + n.y * wn.y + n.z * wn.z;
          EXPECT_NEAR(std::fabs(align), 1.0, 1e-3) << k;
        }
      }
    }
    // Hull oracle: the segment enters the solid hull where the distance
    // first reaches 0.
    {
      const cg_convex_hull_data& h = *hull.block();
      if (hull_oracle::distance(h, s_local) < 1e-3) continue;  // starts inside or on it
      double lo = 0, hi = 1;
      const bool crosses = hull_oracle::segment_distance(h, s_local, e_local) == 0;
      double t_cross = 0;
      if (crosses) {
        hull_oracle::segment_distance(h, s_local, e_local, &t_cross);
        hi = t_cross;
        for (int i = 0; i < 80; ++i) {
          const double mid = 0.5 * (lo + hi);
          (hull_oracle::distance(h, s_local + (e_local - s_local) * mid) > 0 ? lo : hi) = mid;
        }
      }
      const double dmin = hull_oracle::segment_distance(h, s_local, e_local);
      if (!crosses && dmin < 1e-3) continue;  // grazes
      matrix4x4 m = pose;
      vector3d p, n;
      const bool hit = segment_vs_colgeom(sf, ef, hull.geometry, m, p, n);
      ASSERT_EQ(hit, crosses) << k;
      if (hit) {
        ++hull_hits;
        expect_near(p, d_transform(pose, s_local + (e_local - s_local) * hi), 2e-3, "hull point");
        // The normal is the entered face's: it points back at the start.
        const dv local_n = d_inverse_transform(pose, hull_oracle::of(n) + d_transform(pose, {0, 0, 0}));
        EXPECT_LT(hull_oracle::dot(local_n, e_local - s_local), 0.0) << k;
      }
    }
  }
  EXPECT_GT(mesh_hits, 20);
  EXPECT_GT(hull_hits, 20);
}

TEST(sphere_vs_colgeom, a_capsule_touched_exactly_is_no_hit_and_mesh_and_hull_answer_in_the_world) {
  kinds_fixture f;
  matrix4x4 m = quarter_turn_at(10, 0, 0);
  vector3d p, n;
  // Capsule axis (10, 0..2, 0), radius 0.5: a sphere of 1 at 1.5 touches.
  EXPECT_FALSE(sphere_vs_colgeom(vector3d(11.5f, 1, 0), 1.0f, f.cap, m, p, n));
  ASSERT_TRUE(sphere_vs_colgeom(vector3d(11.25f, 1, 0), 1.0f, f.cap, m, p, n));
  expect_near(p, {10.5, 1, 0}, 1e-5, "capsule point");
  expect_near(n, {1, 0, 0}, 1e-5, "capsule normal");
  // A centre on the axis: the zero vector for a normal, the point on the axis.
  ASSERT_TRUE(sphere_vs_colgeom(vector3d(10, 1, 0), 1.0f, f.cap, m, p, n));
  expect_near(n, {0, 0, 0}, 0, "zero normal");
  // Floor, facing up in the world as well.
  ASSERT_TRUE(sphere_vs_colgeom(vector3d(11, 0.5f, 1), 1.0f, f.floor.mesh, m, p, n));
  expect_near(p, {11, 0, 1}, 1e-5, "floor point");
  expect_near(n, {0, 1, 0}, 1e-5, "floor normal");
  // Hull: local -x face is world +z.
  ASSERT_TRUE(sphere_vs_colgeom(vector3d(10.2f, 0.3f, 1.5f), 1.0f, f.cube.geometry, m, p, n));
  expect_near(p, {10.2, 0.3, 1}, 1e-4, "hull point");
  expect_near(n, {0, 0, 1}, 1e-4, "hull normal");
  EXPECT_FALSE(sphere_vs_colgeom(vector3d(10, 0, 0), 1.0f, f.cube.geometry, m, p, n));  // centre inside
}

TEST(capsule_vs_colgeom_contacts, records_come_back_in_the_world_for_each_kind) {
  kinds_fixture f;
  const convex_test_capsule probe = capsule(vector3d(11.25f, -1, 0), vector3d(11.25f, 3, 0), 0.5f);
  // Across the geometry's axis (parallel axes meet at their first ends only).
  const convex_test_capsule thick = capsule(vector3d(11.25f, 1, -3), vector3d(11.25f, 1, 3), 1.0f);
  {  // capsule: axes 1.25 apart, radii 1 + 0.5
    matrix4x4 m = quarter_turn_at(10, 0, 0);
    closest_points_pair_t* r = capsule_vs_colgeom_contacts(thick, f.cap, m);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->next, nullptr);
    EXPECT_NEAR(r->axis_point.x, 11.25f, 1e-5f);
    expect_near(r->push_direction, {-1, 0, 0}, 1e-5, "capsule normal");
    EXPECT_NEAR(r->triangle_point.x, 10.5f, 1e-5f);
    expect_near(r->face_normal, {1, 0, 0}, 1e-5, "geometry normal");
    EXPECT_NEAR(r->distance_squared, 0.75f * 0.75f, 1e-5f);
    free_list(r);
  }
  {  // hull, turned: the probe axis 0.25 beyond the cube's world +x face
    matrix4x4 m = quarter_turn_at(10, 0, 0);
    closest_points_pair_t* r = capsule_vs_colgeom_contacts(probe, f.cube.geometry, m);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->next, nullptr);
    EXPECT_NEAR(r->axis_point.x, 11.25f, 1e-4f);
    EXPECT_NEAR(r->triangle_point.x, 11.0f, 1e-4f);
    expect_near(r->face_normal, {1, 0, 0}, 1e-4, "hull normal");
    expect_near(r->push_direction, {-1, 0, 0}, 1e-4, "capsule normal");
    EXPECT_NEAR(r->distance_squared, 0.0625f, 1e-4f);
    free_list(r);
  }
  {  // mesh: a lying capsule 0.3 above the floor
    matrix4x4 m = quarter_turn_at(10, 0, 0);
    closest_points_pair_t* r =
        capsule_vs_colgeom_contacts(capsule(vector3d(9, 0.3f, 0.5f), vector3d(11, 0.3f, 0.5f), 0.5f), f.floor.mesh, m);
    ASSERT_NE(r, nullptr);
    for (closest_points_pair_t* e = r; e != nullptr; e = e->next) {
      EXPECT_NEAR(e->axis_point.y, 0.3f, 1e-5f);
      EXPECT_NEAR(e->triangle_point.y, 0.0f, 1e-5f);
      expect_near(e->face_normal, {0, 1, 0}, 1e-5, "floor normal");
      expect_near(e->push_direction, {0, -1, 0}, 1e-5, "push");
      EXPECT_NEAR(e->distance_squared, 0.09f, 1e-5f);
    }
    free_list(r);
  }
  EXPECT_EQ(closest_points_pair_pool().in_use(), 0u);
}

TEST(capsule_vs_colgeom_contacts, an_exhausted_contact_pool_gives_no_contact) {
  kinds_fixture f;
  const convex_test_capsule probe = capsule(vector3d(11.25f, -1, 0), vector3d(11.25f, 3, 0), 0.5f);
  const convex_test_capsule lying = capsule(vector3d(9, 0.3f, 0.5f), vector3d(11, 0.3f, 0.5f), 0.5f);
  const convex_test_capsule thick = capsule(vector3d(11.25f, 1, -3), vector3d(11.25f, 1, 3), 1.0f);
  {  // each would touch
    matrix4x4 m = quarter_turn_at(10, 0, 0);
    for (const collision_geometry* g : {static_cast<const collision_geometry*>(&f.cap), static_cast<const collision_geometry*>(&f.cube.geometry)})
      free_list(capsule_vs_colgeom_contacts(g == &f.cap ? thick : probe, *g, m));
  }
  exhausted_contact_pool full;
  ASSERT_FALSE(full.taken.empty());
  matrix4x4 m = quarter_turn_at(10, 0, 0);
  EXPECT_EQ(capsule_vs_colgeom_contacts(thick, f.cap, m), nullptr);
  EXPECT_EQ(capsule_vs_colgeom_contacts(probe, f.cube.geometry, m), nullptr);
  EXPECT_EQ(capsule_vs_colgeom_contacts(lying, f.floor.mesh, m), nullptr);
}

// ---- entity level ----

// An actor with a collision geometry, its collision radius that of the
// geometry's bounding sphere.
// A test may set the collision radius apart from the geometry's.
float g_radius_override = -1;

class entity_tests : public entity_test::world_fixture {
 protected:
  // An actor at the origin whose capsule of radius 100 is a ball about its
  // bounding centre (0, 1, 0): its geometry test answers whenever a
  // pre-test lets it.
  struct wide_actor {
    collision_capsule wide{nullptr};
    actor b{string_hash("wide"), 0};
    wide_actor() {
      const float wide_shape[7] = {0, 1, 0, 0, 1, 0, 100.0f};
      wide.set_shape(wide_shape);
      b.set_colgeom(&wide);
      b.set_abs_po(at(0, 0, 0));
    }
    ~wide_actor() { b.set_colgeom(nullptr); }
  };
  void SetUp() override {
    world_fixture::SetUp();
    g_radius_override = -1;
    actor_physics_services s{};
    s.radius = [](const collision_geometry* g) { return g_radius_override >= 0 ? g_radius_override : g->get_radius(); };
    actor_physics.install(s);
  }
  void TearDown() override {
    actor_physics.reset();
    world_fixture::TearDown();
  }
};

TEST_F(entity_tests, an_entity_without_geometry_has_no_contact_in_any_test) {
  actor a(string_hash("bare"), 0);
  entity_base plain(string_hash("plain"), 0);
  for (entity_base* e : {static_cast<entity_base*>(&a), &plain, static_cast<entity_base*>(nullptr)}) {
    matrix4x4 m = identity();
    vector3d p(7, 7, 7), n(7, 7, 7);
    EXPECT_FALSE(colgeom_segment_test(vector3d(-5, 0, 0), vector3d(5, 0, 0), e, m, p, n));
    EXPECT_FALSE(colgeom_sphere_test(vector3d(0, 0, 0), 5, e, p, n));
    EXPECT_EQ(colgeom_capsule_test(capsule(vector3d(-5, 0, 0), vector3d(5, 0, 0), 5), e, m), nullptr);
    EXPECT_EQ(p.x, 7.0f);
  }
}

TEST_F(entity_tests, the_bounding_pre_tests_gate_the_geometry_tests) {
  // A capsule whose bounding sphere is centred at (0, 1, 0) with radius
  // 1 + 0.5; the actor at (10, 0, 0).
  collision_capsule cap(nullptr);
  const float shape[7] = {0, 0, 0, 0, 2, 0, 0.5f};
  cap.set_shape(shape);
  actor a(string_hash("capsule"), 0);
  a.set_colgeom(&cap);
  a.set_abs_po(at(10, 0, 0));
  ASSERT_NE(a.world_po, nullptr);
  ASSERT_FLOAT_EQ(a.get_collision_radius(), 1.5f);
  vector3d p, n;

  // The sphere pre-test takes up to sqrt((R + r)^2 + 0.0001). A wide
  // capsule about the bounding centre lets the geometry test answer
  // whenever the pre-test passes; R is set apart from it.
  wide_actor w;
  actor& b = w.b;
  g_radius_override = 1.0f;  // reach R + r = 2
  EXPECT_TRUE(colgeom_sphere_test(vector3d(std::sqrt(4.00005f), 1, 0), 1.0f, &b, p, n));
  EXPECT_FALSE(colgeom_sphere_test(vector3d(std::sqrt(4.0002f), 1, 0), 1.0f, &b, p, n));
  // The segment pre-test is R about the bounding centre: with R = 0.2 a
  // segment 0.4 off the axis is refused although it crosses the capsule.
  g_radius_override = 0.2f;
  {
    matrix4x4 m = at(10, 0, 0);
    EXPECT_FALSE(colgeom_segment_test(vector3d(15, 1, 0.4f), vector3d(5, 1, 0.4f), &a, m, p, n));
    EXPECT_TRUE(colgeom_segment_test(vector3d(15, 1, 0.1f), vector3d(5, 1, 0.1f), &a, m, p, n));
  }
  g_radius_override = -1;
  // The default transform is the entity's world transform; a given one wins.
  EXPECT_TRUE(colgeom_sphere_test(vector3d(11.2f, 1, 0), 1.0f, &a, p, n));
  expect_near(p, {10.5, 1, 0}, 1e-5, "world point");
  matrix4x4 elsewhere = at(-10, 0, 0);
  EXPECT_FALSE(colgeom_sphere_test(vector3d(11.2f, 1, 0), 1.0f, &a, p, n, &elsewhere));
  EXPECT_TRUE(colgeom_sphere_test(vector3d(-8.8f, 1, 0), 1.0f, &a, p, n, &elsewhere));

  // Segment through the entity's transform, reset in place.
  matrix4x4 m = at(10, 0, 0);
  m.m[0][3] = 2;
  EXPECT_TRUE(colgeom_segment_test(vector3d(15, 1, 0), vector3d(5, 1, 0), &a, m, p, n));
  EXPECT_EQ(m.m[0][3], 0.0f);  // reset in place
  expect_near(p, {10.5, 1, 0}, 1e-5, "segment point");

  // Capsule: the pre-test is capsule radius + geometry radius about the
  // bounding centre; far off, no list.
  closest_points_pair_t* r = colgeom_capsule_test(capsule(vector3d(11.4f, 1, -5), vector3d(11.4f, 1, 5), 1.0f), &a, m);
  ASSERT_NE(r, nullptr);
  EXPECT_NEAR(r->triangle_point.x, 10.5f, 1e-5f);
  free_list(r);
  EXPECT_EQ(colgeom_capsule_test(capsule(vector3d(13.0f, -5, 0), vector3d(13.0f, 5, 0), 1.0f), &a, m), nullptr);
  a.set_colgeom(nullptr);
  b.set_colgeom(nullptr);
}

TEST_F(entity_tests, the_segment_pre_test_refuses_exactly_what_its_distance_refuses) {
  // A wide capsule about the bounding centre (0, 1, 0) of an actor far from
  // the origin, with its collision radius set to 2: a long segment crossing
  // the geometry hits whenever the pre-test lets it through. Segments pass
  // the centre at distances about 2, along each axis and askew, and the
  // answer follows the distance test alone.
  wide_actor w;
  actor& b = w.b;
  g_radius_override = 2.0f;
  const vector3d origin(300, -20, 150);
  const vector3d centre(origin.x, origin.y + 1, origin.z);
  const vector3d offsets[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {0.6f, 0.8f, 0}, {0.48f, -0.6f, 0.64f}};
  const vector3d along[] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.8f, 0.64f, 0}};
  int hits = 0, cases = 0;
  for (int k = 0; k < 5; ++k)
    for (float d : {1.9f, 1.99f, 1.999f, 2.0f, 2.001f, 2.005f, 2.01f, 2.02f, 2.05f, 3.0f}) {
      const vector3d p(centre.x + offsets[k].x * d, centre.y + offsets[k].y * d, centre.z + offsets[k].z * d);
      const vector3d s(p.x - along[k].x * 150, p.y - along[k].y * 150, p.z - along[k].z * 150);
      const vector3d e(p.x + along[k].x * 150, p.y + along[k].y * 150, p.z + along[k].z * 150);
      matrix4x4 m = at(origin.x, origin.y, origin.z);
      vector3d q, n;
      const bool expected = segment_point_distance(centre, s, e) <= 4.0f;
      ASSERT_EQ(colgeom_segment_test(s, e, &b, m, q, n), expected) << "offset " << k << " at " << d;
      hits += expected;
      ++cases;
    }
  EXPECT_GT(hits, 0);
  EXPECT_LT(hits, cases);
  g_radius_override = -1;
}

TEST_F(entity_tests, a_hull_entity_misses_a_sphere_centred_inside_it) {
  test_hull cube(test_hull::box(vector3d(0, 0, 0), vector3d(1, 1, 1)));
  actor a(string_hash("crate"), 0);
  a.set_colgeom(&cube.geometry);
  a.set_abs_po(at(5, 0, 0));
  vector3d p, n;
  EXPECT_FALSE(colgeom_sphere_test(vector3d(5, 0, 0), 0.5f, &a, p, n));
  ASSERT_TRUE(colgeom_sphere_test(vector3d(6.3f, 0, 0), 0.5f, &a, p, n));
  expect_near(p, {6, 0, 0}, 1e-4, "hull point");
  expect_near(n, {1, 0, 0}, 1e-4, "hull normal");
  a.set_colgeom(nullptr);
}

}  // namespace

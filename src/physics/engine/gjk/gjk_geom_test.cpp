#include "physics/engine/gjk/gjk_geom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "physics/engine/gjk/gjk_test_shapes.h"

namespace {

using namespace gjk_test;

vector4 support(const phys_gjk_geom& g, const vector4& d, bool* empty_out = nullptr) {
  bool empty = true;
  vector4 out;
  g.get_support_point(out, d, empty);
  if (empty_out != nullptr) *empty_out = empty;
  return out;
}

void expect_vec(const vector4& v, float x, float y, float z, float tolerance = 1e-6f) {
  EXPECT_NEAR(v.x, x, tolerance);
  EXPECT_NEAR(v.y, y, tolerance);
  EXPECT_NEAR(v.z, z, tolerance);
}

// A collector over an arena of n candidates, with guard bytes after it.
struct collector_fixture {
  explicit collector_fixture(int n, float threshold = 1e9f, float cone = 1.0f) : storage(n * 32 + 64, 0xCD) {
    uintptr_t p = (reinterpret_cast<uintptr_t>(storage.data()) + 15) & ~uintptr_t(15);
    arena.cursor = reinterpret_cast<uint8_t*>(p);
    arena.end = arena.cursor + n * 32;
    collector.witness = vector4(0, 0, 0, 0);
    collector.normal = vector4(0, 1, 0, 0);
    collector.plane_threshold = threshold;
    collector.cone_limit = cone;
    gjk_contact_collector_begin(collector, &arena);
  }
  const gjk_contact_candidate& at(int i) const { return collector.first[i]; }
  std::vector<uint8_t> storage;
  gjk_candidate_arena arena;
  gjk_contact_point_collector collector;
};

TEST(GjkGeom, KindsAndMarginsAsTheTableGives) {
  auto sphere = make_sphere(0.7);
  auto box = make_box({0.1, 0.2, 0.3}, {1, 2, 3});
  auto capsule = make_capsule({0, -1, 0}, {0, 1, 0}, 0.25);
  auto hull = make_hull(box_points(vector3d(0, 0, 0), vector3d(1, 1, 1)));
  auto patch = make_patch({vector3d(0, 0, 0), vector3d(1, 0, 0), vector3d(0, 0, 1)});
  auto twin = make_double_sphere({0, 0, 0}, 0.3, {0, 1, 0}, 0.5);
  mesh_block empty_mesh({}, {}, {});
  phys_gjk_geom_cg_mesh mesh(empty_mesh.mesh());

  const struct {
    const phys_gjk_geom* g;
    int32_t kind;
    float margin;
  } table[] = {{&mesh, 0, 0.0f},      {patch->geom, 1, 0.0f},  {twin->geom, 2, 0.3f}, {box->geom, 3, 0.0f},
               {capsule->geom, 4, 0.25f}, {hull->geom, 5, 0.0f}, {sphere->geom, 6, 0.7f}};
  for (const auto& row : table) {
    EXPECT_EQ(row.g->get_kind(), row.kind);
    EXPECT_FLOAT_EQ(row.g->get_margin(), row.margin) << row.kind;
  }

  vector4 c;
  expect_vec(box->geom->get_centre(c), 0.1f, 0.2f, 0.3f);
  expect_vec(capsule->geom->get_centre(c), 0, 0, 0);
  for (const phys_gjk_geom* g : {sphere->geom, hull->geom, patch->geom, twin->geom,
                                 static_cast<const phys_gjk_geom*>(&mesh)}) {
    expect_vec(g->get_centre(c), 0, 0, 0);
  }
}

TEST(GjkGeom, SupportEdgeCases) {
  // A capsule whose ends coincide answers A for every direction.
  float block[7] = {1, 2, 3, 1, 2, 3, 0.5f};
  phys_gjk_geom_capsule capsule(block);
  for (const vector4& d : {vector4(1, 0, 0, 0), vector4(-1, 0, 0, 0), vector4(0, 0, 0, 0)}) {
    const vector4 p = support(capsule, d);
    expect_vec(p, 1, 2, 3);
    EXPECT_EQ(p.w, 0.0f);
  }
  // The capsule's ends: A when (A - B).d >= 0.
  float ends[7] = {0, -1, 0, 0, 1, 0, 0.5f};
  phys_gjk_geom_capsule upright(ends);
  expect_vec(support(upright, vector4(0, 1, 0, 0)), 0, 1, 0);
  expect_vec(support(upright, vector4(1, 0, 0, 0)), 0, -1, 0);

  // A box takes the + side of an axis whose direction component is 0 (or -0)
  // and carries the centre's w.
  phys_gjk_geom_obb box(vector4(1, 2, 3, 0), vector4(10, 20, 30, 7));
  const vector4 p = support(box, vector4(0.0f, -0.0f, -1.0f, 0));
  expect_vec(p, 11, 22, 27);
  EXPECT_EQ(p.w, 7.0f);

  // Equal greatest dot products: the earlier vertex wins, on hulls and patches.
  const std::vector<vector3d> tied{vector3d(0, 0, 0), vector3d(1, 5, 0), vector3d(-1, 5, 0), vector3d(0, 5, 2)};
  auto hull = make_hull(tied);
  expect_vec(support(*hull->geom, vector4(0, 1, 0, 0)), 1, 5, 0);
  auto patch = make_patch(tied);  // its run lists the points in reverse
  expect_vec(support(*patch->geom, vector4(0, 1, 0, 0)), 0, 5, 2);

  // A mesh without vertices: the zero vector with the empty flag set, and no
  // gathered points; one without a bound block behaves the same.
  mesh_block empty({}, {}, {});
  phys_gjk_geom_cg_mesh mesh(empty.mesh());
  bool is_empty = false;
  expect_vec(support(mesh, vector4(1, 1, 1, 0), &is_empty), 0, 0, 0);
  EXPECT_TRUE(is_empty);
  cg_mesh unbound{mash_in_place};
  set_bound_block(unbound, nullptr);
  phys_gjk_geom_cg_mesh no_block(&unbound);
  support(no_block, vector4(1, 0, 0, 0), &is_empty);
  EXPECT_TRUE(is_empty);
  collector_fixture f(4);
  mesh.gather_contact_points(f.collector);
  EXPECT_EQ(f.collector.candidate_count, 0);
  // A mesh with vertices clears the flag.
  mesh_block one({vector3d(4, 5, 6)}, {}, {});
  phys_gjk_geom_cg_mesh single(one.mesh());
  expect_vec(support(single, vector4(-1, 0, 0, 0), &is_empty), 4, 5, 6);
  EXPECT_FALSE(is_empty);
}

TEST(GjkGeom, VertexSupportsMatchAPlainScanOfTheirVertices) {
  std::mt19937 rng(3);
  std::normal_distribution<float> g(0, 1);
  const std::vector<vector3d> cloud = random_cloud(rng, 37, 2.0);
  auto hull = make_hull(cloud);
  auto patch = make_patch(cloud);
  mesh_block mb(cloud, {}, {});
  phys_gjk_geom_cg_mesh mesh(mb.mesh());
  for (int i = 0; i < 500; ++i) {
    const vector4 d(g(rng), g(rng), g(rng), 0);
    size_t best = 0;
    float best_dot = -1e30f;
    for (size_t j = 0; j < cloud.size(); ++j) {
      const float s = cloud[j].x * d.x + cloud[j].y * d.y + cloud[j].z * d.z;
      if (s > best_dot) best_dot = s, best = j;
    }
    for (const phys_gjk_geom* geom : {static_cast<const phys_gjk_geom*>(hull->geom),
                                      static_cast<const phys_gjk_geom*>(&mesh)}) {
      const vector4 p = support(*geom, d);
      EXPECT_EQ(p.x, cloud[best].x);
      EXPECT_EQ(p.y, cloud[best].y);
      EXPECT_EQ(p.z, cloud[best].z);
      EXPECT_EQ(p.w, 0.0f);
    }
    // The patch's run is reversed, so its ties could go the other way; the
    // support value is the same.
    const vector4 p = support(*patch->geom, d);
    EXPECT_EQ(p.x * d.x + p.y * d.y + p.z * d.z, best_dot);
  }
}

TEST(GjkGeom, DoubleSphereSupportAndRadii) {
  // Radii 0.3 (first) and 0.2 (second): swapped, margin 0.2, extras 0 and 0.1.
  phys_gjk_geom_double_sphere s;
  s.centre_1 = vector4(0, 0, 0, 0);
  s.centre_2 = vector4(0, 4, 0, 0);
  s.extra_1 = 0.3f;
  s.extra_2 = 0.2f;
  s.sphere_count = 2;
  s.finalize_radii();
  expect_vec(s.centre_1, 0, 4, 0);
  expect_vec(s.centre_2, 0, 0, 0);
  EXPECT_FLOAT_EQ(s.margin, 0.2f);
  EXPECT_EQ(s.extra_1, 0.0f);
  EXPECT_NEAR(s.extra_2, 0.1f, 1e-7f);

  // Upwards the small sphere's centre; downwards the big sphere's core.
  expect_vec(support(s, vector4(0, 1, 0, 0)), 0, 4, 0);
  expect_vec(support(s, vector4(0, -2, 0, 0)), 0, -0.1f, 0);
  // Sideways the big sphere reaches 0.1 farther than the small one's core.
  expect_vec(support(s, vector4(3, 0, 0, 0)), 0.1f, 0, 0);
  // A zero direction: the default unit vector is zero, so p2 = centre 2, and
  // (c1 - p2).0 = 0 >= 0 answers centre 1.
  expect_vec(support(s, vector4(0, 0, 0, 0)), 0, 4, 0);

  // One sphere: its radius is the margin, the support its centre.
  phys_gjk_geom_double_sphere one;
  one.centre_1 = vector4(1, 2, 3, 0);
  one.centre_2 = vector4(9, 9, 9, 0);
  one.extra_1 = 0.5f;
  one.extra_2 = 7.0f;
  one.sphere_count = 1;
  one.finalize_radii();
  EXPECT_FLOAT_EQ(one.margin, 0.5f);
  EXPECT_EQ(one.extra_1, 0.0f);
  EXPECT_EQ(one.extra_2, 7.0f);  // untouched with one sphere
  expect_vec(support(one, vector4(-1, 0, 0, 0)), 1, 2, 3);

  // A second sphere inside the first gives no extra: max(0.1 - 0.4, 0).
  phys_gjk_geom_double_sphere inner;
  inner.centre_1 = vector4(0, 0, 0, 0);
  inner.centre_2 = vector4(0, 0.1f, 0, 0);
  inner.extra_1 = 0.1f;
  inner.extra_2 = 0.4f;
  inner.sphere_count = 2;
  inner.finalize_radii();
  EXPECT_EQ(inner.extra_2, 0.3f);
  EXPECT_FLOAT_EQ(inner.margin, 0.1f);
}

TEST(GjkGeom, BoundsOfEachShapeAfterATransform) {
  matrix4x4 m;
  m.set_identity();
  // A quarter turn about y (x axis -> -z, z axis -> x), moved to (10, 0, 0).
  m.m[0][0] = 0, m.m[0][2] = -1;
  m.m[2][0] = 1, m.m[2][2] = 0;
  m.m[3][0] = 10;
  vector3d mn, mx;

  phys_gjk_geom_obb box(vector4(1, 2, 3, 0), vector4(1, 0, 0, 0));
  box.get_bounds(mn, mx, m);
  EXPECT_NEAR(mn.x, 7, 1e-6);
  EXPECT_NEAR(mx.x, 13, 1e-6);
  EXPECT_NEAR(mn.y, -2, 1e-6);
  EXPECT_NEAR(mn.z, -2, 1e-6);
  EXPECT_NEAR(mx.z, 0, 1e-6);

  float ends[7] = {0, 0, 0, 2, 0, 0, 0.5f};
  phys_gjk_geom_capsule capsule(ends);
  capsule.get_bounds(mn, mx, m);
  EXPECT_NEAR(mn.x, 9.5, 1e-6);
  EXPECT_NEAR(mx.x, 10.5, 1e-6);
  EXPECT_NEAR(mn.z, -2.5, 1e-6);
  EXPECT_NEAR(mx.z, 0.5, 1e-6);
  EXPECT_NEAR(mx.y, 0.5, 1e-6);

  auto twin = make_double_sphere({0, 0, 0}, 0.3, {0, 2, 0}, 0.5);  // margin 0.3, extra 0.2
  twin->geom->get_bounds(mn, mx, m);
  EXPECT_NEAR(mn.y, -0.3, 1e-6);
  EXPECT_NEAR(mx.y, 2.5, 1e-6);
  EXPECT_NEAR(mn.x, 9.5, 1e-6);
  EXPECT_NEAR(mx.x, 10.5, 1e-6);
  // With the count at 1 only sphere 1 counts.
  twin->double_geom->sphere_count = 1;
  twin->geom->get_bounds(mn, mx, m);
  EXPECT_NEAR(mx.y, 0.3, 1e-6);
  EXPECT_NEAR(mn.y, -0.3, 1e-6);

  auto hull = make_hull({vector3d(0, 0, 0), vector3d(1, 2, 3), vector3d(-1, 0, 1)});
  hull->geom->get_bounds(mn, mx, m);
  EXPECT_NEAR(mn.x, 10, 1e-6);
  EXPECT_NEAR(mx.x, 13, 1e-6);
  EXPECT_NEAR(mn.z, -1, 1e-6);
  EXPECT_NEAR(mx.z, 1, 1e-6);
  EXPECT_NEAR(mx.y, 2, 1e-6);

  // A patch bounds only its own hull vertices (not the decoy leaf's).
  auto patch = make_patch({vector3d(0, 0, 0), vector3d(1, 0, 0)});
  patch->geom->get_bounds(mn, mx, m);
  EXPECT_NEAR(mx.y, 0, 1e-6);
  EXPECT_NEAR(mn.z, -1, 1e-6);

  // The sphere leaves the bounds as they were.
  mn = vector3d(1, 2, 3), mx = vector3d(4, 5, 6);
  phys_gjk_geom_sphere sphere(2);
  sphere.get_bounds(mn, mx, m);
  EXPECT_EQ(mn.x, 1);
  EXPECT_EQ(mx.z, 6);
}

TEST(GjkGeom, GatheredPointsArePushedByTheMarginAgainstTheNormal) {
  // Capsule: A - r n and B - r n, w included.
  float ends[7] = {0, 0, 0, 2, 0, 0, 0.5f};
  phys_gjk_geom_capsule capsule(ends);
  collector_fixture f(8);
  f.collector.normal = vector4(0, 1, 0, 0.5f);
  capsule.gather_contact_points(f.collector);
  ASSERT_EQ(f.collector.candidate_count, 2);
  expect_vec(f.at(0).offset, 0, -0.5f, 0);
  EXPECT_FLOAT_EQ(f.at(0).offset.w, -0.25f);
  expect_vec(f.at(1).offset, 2, -0.5f, 0);

  // Double sphere: centre i - (margin + extra i) n.
  auto twin = make_double_sphere({0, 0, 0}, 0.3, {0, 2, 0}, 0.5);
  collector_fixture g(8);
  twin->geom->gather_contact_points(g.collector);
  ASSERT_EQ(g.collector.candidate_count, 2);
  expect_vec(g.at(0).offset, 0, -0.3f, 0);
  expect_vec(g.at(1).offset, 0, 2 - 0.5f, 0, 1e-6f);

  // Box: the eight corners in the sign table's order.
  phys_gjk_geom_obb box(vector4(1, 2, 3, 0), vector4(0, 0, 0, 0));
  collector_fixture h(8);
  box.gather_contact_points(h.collector);
  ASSERT_EQ(h.collector.candidate_count, 8);
  expect_vec(h.at(0).offset, 1, 2, 3);
  expect_vec(h.at(1).offset, 1, 2, -3);
  expect_vec(h.at(2).offset, 1, -2, 3);
  expect_vec(h.at(4).offset, -1, 2, 3);
  expect_vec(h.at(7).offset, -1, -2, -3);

  // Hull: every vertex; patch: its hull vertices only; mesh: every vertex.
  auto hull = make_hull(box_points(vector3d(0, 0, 0), vector3d(1, 1, 1)));
  collector_fixture k(16);
  hull->geom->gather_contact_points(k.collector);
  EXPECT_EQ(k.collector.candidate_count, 8);
  auto patch = make_patch({vector3d(0, 0, 0), vector3d(1, 0, 0), vector3d(0, 0, 1)});
  collector_fixture l(16);
  patch->geom->gather_contact_points(l.collector);
  EXPECT_EQ(l.collector.candidate_count, 3);
  expect_vec(l.at(0).offset, 0, 0, 1);  // the run is reversed
  phys_gjk_geom_cg_mesh whole(patch->mesh->mesh());
  collector_fixture w(16);
  whole.gather_contact_points(w.collector);
  EXPECT_EQ(w.collector.candidate_count, 4);  // the decoy vertex too

  // A sphere gathers nothing.
  phys_gjk_geom_sphere sphere(1);
  collector_fixture s(4);
  sphere.gather_contact_points(s.collector);
  EXPECT_EQ(s.collector.candidate_count, 0);
}

TEST(GjkGeom, AddContactPointKeepsAndDropsAsThePlaneAndConeSay) {
  // Normal +y, threshold 0.05, cone limit 0.03: a point 0.1 above the plane
  // is kept only when it lies at least sqrt(0.97 / 0.03) = 5.686 times
  // farther sideways than along the normal.
  const struct {
    vector4 p;
    bool kept;
  } table[] = {
      {{0.56f, 0.1f, 0, 0}, false},   {{0.58f, 0.1f, 0, 0}, true},  {{0, 0.05f, 0, 0}, true},
      {{0, -3.0f, 0, 0}, true},       {{0, 0.0501f, 0, 0}, false},  {{0.0f, 0.1f, 0.58f, 0}, true},
  };
  for (const auto& row : table) {
    collector_fixture f(4, 0.05f, 0.03f);
    add_contact_point(f.collector, row.p);
    EXPECT_EQ(f.collector.candidate_count, row.kept ? 1 : 0) << row.p.x << " " << row.p.y << " " << row.p.z;
  }

  // The candidate: offset from the witness (all four components), L and the
  // in-plane measure 1 - s^2/L.
  collector_fixture f(4);
  f.collector.witness = vector4(1, 1, 1, 1);
  add_contact_point(f.collector, vector4(4, 5, 1, 3));
  ASSERT_EQ(f.collector.candidate_count, 1);
  expect_vec(f.at(0).offset, 3, 4, 0);
  EXPECT_EQ(f.at(0).offset.w, 2.0f);
  EXPECT_FLOAT_EQ(f.at(0).length_squared, 25.0f);
  EXPECT_FLOAT_EQ(f.at(0).in_plane, 1.0f - 16.0f / 25.0f);
  EXPECT_EQ(f.collector.degenerate_count, 0);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(f.collector.first) % 16, 0u);

  // A point on the witness origin: measure 2 and counted as degenerate.
  add_contact_point(f.collector, vector4(1, 1, 1, 5));
  ASSERT_EQ(f.collector.candidate_count, 2);
  EXPECT_EQ(f.at(1).in_plane, 2.0f);
  EXPECT_EQ(f.collector.degenerate_count, 1);
}

TEST(GjkGeom, AddContactPointNeverWritesPastTheArena) {
  // Room for three candidates; a box feeds eight. The five that find the
  // arena full are counted, and the guard bytes after it stay as they were.
  collector_fixture f(3);
  phys_gjk_geom_obb box(vector4(1, 1, 1, 0), vector4(0, 0, 0, 0));
  box.gather_contact_points(f.collector);
  EXPECT_EQ(f.collector.candidate_count, 3);
  EXPECT_EQ(f.collector.dropped_count, 5);
  EXPECT_EQ(f.arena.cursor, f.arena.end);
  const uint8_t* guard = f.arena.end;
  for (int i = 0; i < 32; ++i) EXPECT_EQ(guard[i], 0xCD) << i;
  // Refused points are not counted as dropped.
  collector_fixture g(0, 0.05f, 0.03f);
  add_contact_point(g.collector, vector4(0, 1, 0, 0));
  EXPECT_EQ(g.collector.dropped_count, 0);
  add_contact_point(g.collector, vector4(0, -1, 0, 0));
  EXPECT_EQ(g.collector.dropped_count, 1);
}

TEST(GjkGeom, SegmentIntersections) {
  vector4 point, normal;
  // Box: the face hit first, its axis as the normal (negated on the minus side).
  phys_gjk_geom_obb box(vector4(1, 2, 3, 0), vector4(5, 0, 0, 0));
  ASSERT_TRUE(box.intersect_segment(vector4(0, 0, 0, 0), vector4(10, 0, 0, 0), point, normal));
  expect_vec(point, 4, 0, 0, 1e-5f);
  expect_vec(normal, -1, 0, 0);
  ASSERT_TRUE(box.intersect_segment(vector4(5, 9, 0.5f, 0), vector4(5, -9, 0.5f, 0), point, normal));
  expect_vec(point, 5, 2, 0.5f, 1e-5f);
  expect_vec(normal, 0, 1, 0);
  EXPECT_FALSE(box.intersect_segment(vector4(0, 5, 0, 0), vector4(10, 5, 0, 0), point, normal));
  EXPECT_FALSE(box.intersect_segment(vector4(0, 0, 0, 0), vector4(3, 0, 0, 0), point, normal));

  // Hull: the planes of its faces.
  auto hull = make_hull(box_points(vector3d(0, 0, 0), vector3d(1, 1, 1)),
                        box_faces(vector3d(0, 0, 0), vector3d(1, 1, 1)));
  ASSERT_TRUE(hull->geom->intersect_segment(vector4(0.2f, 5, 0.3f, 0), vector4(0.2f, -5, 0.3f, 0), point, normal));
  expect_vec(point, 0.2f, 1, 0.3f, 1e-5f);
  expect_vec(normal, 0, 1, 0);
  EXPECT_FALSE(hull->geom->intersect_segment(vector4(2, 5, 0, 0), vector4(2, -5, 0, 0), point, normal));

  // Patch: the nearer of two stacked triangles, from either side; the normal
  // is the negated (B - A) x (C - A), normalised.
  const std::vector<vector3d> v{vector3d(0, 0, 0), vector3d(1, 0, 0), vector3d(0, 0, 1),
                                vector3d(0, 1, 0), vector3d(1, 1, 0), vector3d(0, 1, 1)};
  mesh_block two(v, {0, 1, 2, 3, 4, 5}, {{0, 6, 0, 6}});
  phys_gjk_geom_convex_patch patch(two.mesh(), two.leaf(0));
  ASSERT_TRUE(patch.intersect_segment(vector4(0.2f, 3, 0.2f, 0), vector4(0.2f, -1, 0.2f, 0), point, normal));
  expect_vec(point, 0.2f, 1, 0.2f, 1e-5f);
  expect_vec(normal, 0, 1, 0);
  ASSERT_TRUE(patch.intersect_segment(vector4(0.2f, -2, 0.2f, 0), vector4(0.2f, 3, 0.2f, 0), point, normal));
  expect_vec(point, 0.2f, 0, 0.2f, 1e-5f);
  expect_vec(normal, 0, 1, 0);  // the same face normal seen from below
  EXPECT_FALSE(patch.intersect_segment(vector4(0.8f, 3, 0.8f, 0), vector4(0.8f, -1, 0.8f, 0), point, normal));
  EXPECT_FALSE(patch.intersect_segment(vector4(0.2f, 3, 0.2f, 0), vector4(0.2f, 2, 0.2f, 0), point, normal));

  // A tiny triangle hit by a long segment: the reported normal is about 1e-7
  // long, so there is no hit.
  const float e = 3.2e-4f;
  mesh_block tiny({vector3d(0, 0, 0), vector3d(e, 0, 0), vector3d(0, 0, e)}, {0, 1, 2}, {{0, 3, 0, 3}});
  phys_gjk_geom_convex_patch grazed(tiny.mesh(), tiny.leaf(0));
  ASSERT_LT(e * e, 1.1e-7f);  // |(B - A) x (C - A)|, while |normal . direction| = 2e-3 passes the grazing test
  EXPECT_FALSE(grazed.intersect_segment(vector4(e / 4, 1e4f, e / 4, 0), vector4(e / 4, -1e4f, e / 4, 0), point, normal));

  // Mesh: the nearest triangle of the leaves in the segment's box.
  mesh_block two_leaves(v, {0, 1, 2, 3, 4, 5}, {{0, 3, 0, 3}, {3, 3, 3, 3}});
  phys_gjk_geom_cg_mesh whole(two_leaves.mesh());
  ASSERT_TRUE(whole.intersect_segment(vector4(0.2f, 3, 0.2f, 0), vector4(0.2f, -1, 0.2f, 0), point, normal));
  expect_vec(point, 0.2f, 1, 0.2f, 1e-5f);
  expect_vec(normal, 0, 1, 0);
  ASSERT_TRUE(whole.intersect_segment(vector4(0.2f, 0.5f, 0.2f, 0), vector4(0.2f, -1, 0.2f, 0), point, normal));
  expect_vec(point, 0.2f, 0, 0.2f, 1e-5f);
  EXPECT_FALSE(whole.intersect_segment(vector4(2, 3, 2, 0), vector4(2, -1, 2, 0), point, normal));

  // The round shapes answer no hit.
  auto sphere = make_sphere(1);
  auto capsule = make_capsule({0, -1, 0}, {0, 1, 0}, 1);
  auto twin = make_double_sphere({0, 0, 0}, 1, {0, 1, 0}, 1);
  for (const phys_gjk_geom* g : {sphere->geom, capsule->geom, twin->geom})
    EXPECT_FALSE(g->intersect_segment(vector4(-5, 0, 0, 0), vector4(5, 0, 0, 0), point, normal));
}

}  // namespace

/*
 * Checks the centroid, bounds and sphere-merge functions against values worked out by hand. Small
 * meshes and hulls come from the test support types, and two tests flatten the vertices in place
 * to reach the path taken when there is no area.
 */
#include "physics/game/props/shape_centroids.h"

#include <gtest/gtest.h>

#include <cmath>

#include "physics/collision/static_world/mesh_test_support.h"
#include "physics/engine/gjk/gjk_geom.h"
#include "physics/game/candidates/convex_test_support.h"

namespace {

void expect_near(const vector3d& v, float x, float y, float z, float tol = 1e-5f) {
  EXPECT_NEAR(v.x, x, tol);
  EXPECT_NEAR(v.y, y, tol);
  EXPECT_NEAR(v.z, z, tol);
}

TEST(SphereMerge, Cases) {
  struct row {
    vector3d c1;
    float r1;
    vector3d c2;
    float r2;
    vector3d centre;
    float radius;
  };
  const row rows[] = {
      // Equal spheres: the first lies in the second.
      {{1, 2, 3}, 1.5f, {1, 2, 3}, 1.5f, {1, 2, 3}, 1.5f},
      // Same centre, radii 1 and 2.
      {{0, 0, 0}, 1, {0, 0, 0}, 2, {0, 0, 0}, 2},
      // The second inside the first.
      {{0, 0, 0}, 5, {1, 0, 0}, 1, {0, 0, 0}, 5},
      // Distance 4, radii 1 and 1: midpoint, radius 3.
      {{0, 0, 0}, 1, {4, 0, 0}, 1, {2, 0, 0}, 3},
      // Unequal radii: the merged sphere touches both far sides.
      {{0, 0, 0}, 2, {0, 6, 0}, 1, {0, 2.5f, 0}, 4.5f},
  };
  for (const row& r : rows) {
    vector3d c;
    // A radius of -1 cannot be a right answer, so a merge that fails to write its output shows up.
    float radius = -1;
    sphere_merge(r.c1, r.r1, r.c2, r.r2, c, radius);
    expect_near(c, r.centre.x, r.centre.y, r.centre.z);
    EXPECT_NEAR(radius, r.radius, 1e-5f);
  }
}

TEST(SphereMerge, NearlyCoincidentCentresKeepTheFirstCentreAndTheLargerRadius) {
  // d below 1e-4 but neither sphere quite inside the other (float rounding
  // makes r2 >= d + r1 fail when r2 == r1 and d > 0).
  vector3d c;
  float r;
  // Here 1 + 5e-5 is still above 1 in float, so both containment tests fail and the branch for d
  // below 1e-4 answers.
  sphere_merge(vector3d(0, 0, 0), 1.0f, vector3d(5e-5f, 0, 0), 1.0f, c, r);
  // The tolerance is 0 because that branch copies the first centre instead of computing one.
  expect_near(c, 0, 0, 0, 0);
  EXPECT_FLOAT_EQ(r, 1.0f);
}

TEST(MeshVertexBounds, NoVerticesGivesTheInvertedBox) {
  cg_mesh unbound;
  vector3d extent, centre;
  mesh_vertex_bounds(&unbound, extent, centre);
  // Each extent is -1e7 - 1e7, which float holds exactly, so no tolerance is needed.
  expect_near(extent, -2e7f, -2e7f, -2e7f, 0);
  expect_near(centre, 0, 0, 0, 0);
}

// The small triangle lies far from the large one so that the two ways of averaging differ: the
// plain mean of the six corners is (5.5, 0.5), the area-weighted one (2.6, 0.6).
mesh_block_desc two_triangles() {
  mesh_block_desc d;
  d.triangles.push_back({vector3d(0, 0, 0), vector3d(2, 0, 0), vector3d(0, 2, 0)});    // area 2
  d.triangles.push_back({vector3d(10, 0, 0), vector3d(11, 0, 0), vector3d(10, 1, 0)});  // area 0.5
  return d;
}

TEST(MeshCentroid, AreaWeightedNotVertexWeighted) {
  test_mesh m(two_triangles());
  ASSERT_NE(m.mesh.mesh, nullptr);
  vector3d extent, centre;
  mesh_vertex_bounds(&m.mesh, extent, centre);
  expect_near(extent, 11, 2, 0);
  expect_near(centre, 5.5f, 1, 0);
  vector3d c;
  mesh_surface_centroid(c, &m.mesh);
  // (2 * (2/3, 2/3) + 0.5 * (31/3, 1/3)) / 2.5
  expect_near(c, 2.6f, 0.6f, 0);
  EXPECT_NEAR(mesh_surface_area(&m.mesh), 2.5f, 1e-6f);
}

TEST(MeshCentroid, ZeroAreaFallsBackToTheVertexBoundsCentre) {
  test_mesh m(two_triangles());
  ASSERT_NE(m.mesh.mesh, nullptr);
  // Squash every vertex onto the x axis: all triangles lose their area.
  float* v = const_cast<float*>(m.block()->vertices());
  // The x values are left alone, so the vertex box still runs from 0 to 11 and its centre is 5.5.
  for (uint32_t i = 0; i < m.block()->vertex_count; ++i) v[3 * i + 1] = v[3 * i + 2] = 0;
  EXPECT_EQ(mesh_surface_area(&m.mesh), 0.0f);
  vector3d c;
  mesh_surface_centroid(c, &m.mesh);
  // Dividing by the zero area would give a value that is not finite; this catches a lost fallback.
  EXPECT_TRUE(std::isfinite(c.x));
  expect_near(c, 5.5f, 0, 0);
}

TEST(HullCentroid, BoxAndTetrahedron) {
  test_hull box(test_hull::box(vector3d(3, -1, 2), vector3d(1, 2, 0.5f)));
  vector3d out;
  // The result comes back twice, as the return value and through out, and both are checked.
  const vector3d r = hull_surface_centroid(box.block(), out);
  expect_near(r, 3, -1, 2);
  expect_near(out, 3, -1, 2);

  test_hull tet({vector3d(0, 0, 0), vector3d(1, 0, 0), vector3d(0, 1, 0), vector3d(0, 0, 1)});
  hull_surface_centroid(tet.block(), out);
  // Three right faces of area 1/2 and the slanted face of area sqrt(3)/2.
  const double s = std::sqrt(3.0) / 2.0;
  // For x, the face in the plane x = 0 adds nothing, two right faces add 1/3 * 1/2 each and the
  // slanted face 1/3 * s. That is (1 + s) / 3 over a total area of 1.5 + s, about 0.263; y and z
  // follow by symmetry.
  const float k = static_cast<float>((1.0 / 3.0) * (1.0 + s) / (1.5 + s));
  expect_near(out, k, k, k);
}

TEST(HullCentroid, ZeroAreaFallsBackToTheVertexBoundsCentre) {
  test_hull tet({vector3d(0, 0, 0), vector3d(1, 0, 0), vector3d(0, 1, 0), vector3d(0, 0, 1)});
  float* v = const_cast<float*>(tet.block()->vertices);
  for (uint32_t i = 0; i < tet.block()->vertex_count; ++i) v[3 * i + 1] = v[3 * i + 2] = 0;
  vector3d out;
  hull_surface_centroid(tet.block(), out);
  expect_near(out, 0.5f, 0, 0);
  EXPECT_EQ(hull_surface_area(tet.block()), 0.0f);
}

TEST(DoubleSphereBounds, MergesBothSpheresAndGrowsByATenth) {
  phys_gjk_geom_double_sphere s;
  s.centre_1 = vector4(0, 0, 0, 0);
  s.centre_2 = vector4(4, 0, 0, 0);
  // Each sphere has radius 0.5 + 0.5 = 1. At distance 4 the merge gives (1 + 4 + 1) / 2 = 3, then
  // 0.1 is added.
  s.margin = 0.5f;
  s.extra_1 = 0.5f;
  s.extra_2 = 0.5f;
  s.sphere_count = 2;
  vector3d c;
  float r;
  double_sphere_bounding_sphere(s, c, r);
  expect_near(c, 2, 0, 0);
  EXPECT_NEAR(r, 3.1f, 1e-5f);
  // The second centre and extra stay set on purpose: with a count of 1 they must not affect the
  // result.
  s.sphere_count = 1;
  double_sphere_bounding_sphere(s, c, r);
  expect_near(c, 0, 0, 0);
  EXPECT_NEAR(r, 1.1f, 1e-5f);
}

}  // namespace

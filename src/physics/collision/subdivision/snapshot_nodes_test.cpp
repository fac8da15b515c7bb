/*
 * Checks the hull block writer, the hull leaf and the hull and capsule snapshots against shapes
 * simple enough to work out by hand: a cube of half size 1 and an upright capsule. The node tests
 * fill or allocate a node, fetch its methods object through subdivision_methods_of, which reads
 * the kind byte, and call everything through the base class. The kind must therefore be set before
 * the lookup. Snapshot nodes come from shared pools, so each test that takes one gives it back
 * before it ends.
 */
#include "physics/collision/subdivision/snapshot_nodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "fixtures/render_data/mesh_block_writer.h"
#include "physics/collision/entities/collision_pools.h"
#include "physics/collision_geometry.h"
#include "physics/game/candidates/convex_test_support.h"

namespace {

// The braces zero all sixteen entries first, so only the diagonal needs setting. Translation goes
// in row 3, as the tests below do with m[3][0].
matrix4x4 identity() {
  matrix4x4 m{};
  m.m[0][0] = m.m[1][1] = m.m[2][2] = m.m[3][3] = 1.0f;
  return m;
}

// The cube [-1, 1]^3 as a hull block.
struct cube_hull : test_hull {
  // The arguments are the centre and the half extents, not the minimum and maximum corners.
  cube_hull() : test_hull(box(vector3d(0, 0, 0), vector3d(1, 1, 1))) {}
};

TEST(hull_writer, a_cube_has_eight_vertices_twelve_outward_faces_and_its_sphere) {
  cube_hull c;
  EXPECT_EQ(c.layout.vertex_count, 8u);
  EXPECT_EQ(c.layout.face_count, 12u);
  const cg_convex_hull_data* h = c.block();
  EXPECT_NEAR(h->centre.x, 0.0f, 1e-6f);
  // The distance from the centre to a corner such as (1, 1, 1), so the sphere encloses the whole
  // cube.
  EXPECT_NEAR(h->radius, std::sqrt(3.0f), 1e-6f);
  for (uint32_t f = 0; f < h->face_count; ++f) {
    const convex_hull_face& face = h->faces[f];
    EXPECT_NEAR(face.d, 1.0f, 1e-6f);  // every plane one unit out
    for (uint32_t v = 0; v < h->vertex_count; ++v) {
      const float* p = h->vertices + 3 * v;
      // No vertex may lie in front of any face plane, which holds only if the hull is convex and
      // its normals point outwards. For the face x = 1, a corner gives 1 - 1 = 0 or -1 - 1 = -2.
      EXPECT_LE(face.normal[0] * p[0] + face.normal[1] * p[1] + face.normal[2] * p[2] - face.d, 1e-6f);
    }
  }
  const char* why = nullptr;
  EXPECT_TRUE(cg_convex_hull_data_check(h, c.layout.block_bytes, c.memory, c.memory + c.layout.block_bytes, &why));
}

TEST(hull_writer, damaged_hull_blocks_are_refused_one_field_at_a_time) {
  struct row {
    const char* what;
    void (*damage)(cube_hull& c);
    const char* reason;
  };
  // Each row breaks one field and names a piece of the expected reason. The cube's vertex indices
  // run from 0 to 7, so 8 is the first one out of range.
  const row rows[] = {
      {"no vertex", [](cube_hull& c) { c.block()->vertex_count = 0; }, "no vertex"},
      {"vertices outside", [](cube_hull& c) { c.block()->vertex_count = 1000; }, "vertex array"},
      {"faces outside", [](cube_hull& c) { c.block()->face_count = 1000; }, "face array"},
      {"face array before the block", [](cube_hull& c) { c.block()->faces -= 100; }, "face array"},
      {"face index", [](cube_hull& c) { const_cast<convex_hull_face*>(c.block()->faces)[3].vertex[1] = 8; },
       "face index"},
  };
  for (const row& r : rows) {
    // A fresh cube per row keeps the damage of one row from being reported in the next.
    cube_hull c;
    r.damage(c);
    const char* why = nullptr;
    EXPECT_FALSE(cg_convex_hull_data_check(c.block(), c.layout.block_bytes, c.memory,
                                           c.memory + c.layout.block_bytes, &why))
        << r.what;
    // This has to stop the test, because building a std::string from a null pointer is undefined.
    ASSERT_NE(why, nullptr);
    EXPECT_NE(std::string(why).find(r.reason), std::string::npos) << r.what << ": " << why;
  }
}

TEST(convex_hull_leaf, closest_features_appends_the_nearest_turned_face_only_while_the_record_has_room) {
  cube_hull c;
  convex_hull_leaf leaf{};
  leaf.kind = convex_hull_leaf_kind;
  leaf.hull = c.block();
  subdivision_methods& m = subdivision_methods_of(&leaf);
  closest_features_record r{};
  // Two triangles make up the side x = 1 and both face the direction, yet a single entry is
  // appended.
  ASSERT_TRUE(m.closest_features(&leaf, vector3d(3, 0.2f, 0.1f), vector3d(1, 0, 0), r));
  ASSERT_EQ(r.count, 1u);
  EXPECT_NEAR(r.entries[0].point.x, 1.0f, 1e-6f);
  EXPECT_NEAR(r.entries[0].normal.x, 1.0f, 1e-6f);
  // A full record stays as it is.
  r.count = 3;
  const closest_features_record before = r;
  // The return value still says a face was found, so a caller has to look at count to know whether
  // an entry was added.
  EXPECT_TRUE(m.closest_features(&leaf, vector3d(3, 0, 0), vector3d(1, 0, 0), r));
  EXPECT_EQ(r.count, 3u);
  EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0);
  // No face turned towards the direction: false, untouched.
  closest_features_record empty{};
  // A zero direction has a dot product of 0 with every normal, so a face must be turned strictly
  // towards it to count.
  EXPECT_FALSE(m.closest_features(&leaf, vector3d(3, 0, 0), vector3d(0, 0, 0), empty));
  EXPECT_EQ(empty.count, 0u);
  // Flag bit 0: no closest features, but the segment test still runs.
  leaf.flags = 1;
  EXPECT_FALSE(m.closest_features(&leaf, vector3d(3, 0, 0), vector3d(1, 0, 0), empty));
  EXPECT_TRUE(m.segment_hits(&leaf, vector3d(3, 0, 0), vector3d(-3, 0, 0)));
  // The leaf is a local variable here and belongs to no pool.
  EXPECT_FALSE(m.is_snapshot());
}

TEST(convex_hull_leaf, segment_fractions_and_a_point_segment_inside_reports_zero) {
  cube_hull c;
  convex_hull_leaf leaf{};
  leaf.kind = convex_hull_leaf_kind;
  leaf.hull = c.block();
  subdivision_methods& m = subdivision_methods_of(&leaf);
  vector3d p, n;
  float f = -1;
  // The segment is 8 long and meets x = 1 after 4 units, hence the fraction 0.5.
  ASSERT_TRUE(m.segment_test(&leaf, vector3d(5, 0, 0), vector3d(-3, 0, 0), p, n, &f, false));
  EXPECT_NEAR(p.x, 1.0f, 1e-6f);
  EXPECT_NEAR(f, 0.5f, 1e-6f);
  // Both ends coincide inside the cube, so there is no length to divide by. f still holds about
  // 0.5 from the call above, which proves that this call writes the zero.
  ASSERT_TRUE(m.segment_test(&leaf, vector3d(0.5f, 0, 0), vector3d(0.5f, 0, 0), p, n, &f, false));
  EXPECT_EQ(f, 0.0f);
  const vector3d centre = m.get_node_centre(&leaf);
  EXPECT_NEAR(centre.x, 0.0f, 1e-6f);
}

TEST(convex_hull_snapshot, tests_run_in_the_hull_frame_and_answer_in_the_world) {
  cube_hull c;
  cg_convex_hull hull;
  hull.hull = c.block();
  matrix4x4 t = identity();
  t.m[3][0] = 10;
  t.m[2][3] = 4;  // fourth column not (0, 0, 0, 1): get_node_centre rewrites it
  primitive2_list_t* list = hull.create_snapshots(vector3d(0, 0, 0), 0, t, 9);
  ASSERT_NE(list, nullptr);
  auto* node = static_cast<hull_snapshot*>(list->node);
  EXPECT_EQ(node->kind, convex_hull_snapshot_kind);
  subdivision_methods& m = subdivision_methods_of(node);
  EXPECT_TRUE(m.is_snapshot());
  // This call changes the node although it takes a const pointer, so the column check must come
  // after it.
  const vector3d centre = m.get_node_centre(node);
  EXPECT_NEAR(centre.x, 10.0f, 1e-6f);
  EXPECT_EQ(node->transform.m[2][3], 0.0f);
  vector3d p, n;
  float f;
  // In the hull frame the segment runs from x = 10 to -10 and enters at 1. Back in the world that
  // is 11, and (20 - 11) / 20 = 0.45.
  ASSERT_TRUE(m.segment_test(node, vector3d(20, 0, 0), vector3d(0, 0, 0), p, n, &f, false));
  EXPECT_NEAR(p.x, 11.0f, 1e-5f);
  EXPECT_NEAR(n.x, 1.0f, 1e-6f);
  EXPECT_NEAR(f, 0.45f, 1e-6f);
  EXPECT_FALSE(m.segment_hits(node, vector3d(0, 5, 0), vector3d(20, 5, 0)));
  // Releasing the list also gives its node back, so node must not be used afterwards.
  primitive2_list_release(list);
  // The count covers the whole pool, so a hull snapshot left behind by another test would fail
  // here too.
  EXPECT_EQ(convex_hull_snapshot_pool().in_use(), 0u);
}

TEST(capsule_snapshot, touching_exactly_is_no_hit_with_depth_minus_one_and_overlap_is_radius_minus_distance) {
  capsule_snapshot* node = capsule_snapshot_alloc();
  ASSERT_NE(node, nullptr);
  // End a, end b, then the radius: an axis from (0, 0, 0) to (0, 4, 0) with radius 1.
  const float shape[7] = {0, 0, 0, 0, 4, 0, 1};
  capsule_snapshot_init(node, shape, 0);
  subdivision_methods& m = subdivision_methods_of(node);
  vector3d p, n;
  float depth = 0;
  // The centre is 3 from the axis and the radii add up to 1 + 2 = 3, so the comparison has to be
  // strict.
  EXPECT_FALSE(m.sphere_test(node, vector3d(3, 2, 0), 2.0f, p, n, &depth));
  EXPECT_EQ(depth, -1.0f);
  EXPECT_FALSE(m.sphere_overlaps(node, vector3d(3, 2, 0), 2.0f));
  ASSERT_TRUE(m.sphere_test(node, vector3d(2.5f, 2, 0), 2.0f, p, n, &depth));
  EXPECT_NEAR(depth, 0.5f, 1e-6f);  // (r + R) - d: positive when overlapping
  EXPECT_NEAR(p.x, 1.0f, 1e-6f);
  EXPECT_NEAR(n.x, 1.0f, 1e-6f);
  const vector3d centre = m.get_node_centre(node);
  EXPECT_FLOAT_EQ(centre.y, 2.0f);
  float f;
  // The segment is 10 long and reaches the surface at x = 1 after 4 units.
  ASSERT_TRUE(m.segment_test(node, vector3d(5, 2, 0), vector3d(-5, 2, 0), p, n, &f, false));
  EXPECT_NEAR(f, 0.4f, 1e-5f);
  // Released memory is what the pool hands out next.
  m.release(node);
  capsule_snapshot* again = capsule_snapshot_alloc();
  EXPECT_EQ(again, node);
  capsule_snapshot_free(again);
}

TEST(convex_hull_leaf, spheres_and_capsules_meet_the_hull_through_the_pair_tests) {
  cube_hull c;
  convex_hull_leaf leaf{};
  leaf.kind = convex_hull_leaf_kind;
  leaf.flags = 1;  // read by closest_features only
  leaf.hull = c.block();
  subdivision_methods& m = subdivision_methods_of(&leaf);
  vector3d p, n;
  float depth = 42;
  // The centre is 0.5 above the top face y = 1, so the contact lies straight below it.
  ASSERT_TRUE(m.sphere_test(&leaf, vector3d(0.2f, 1.5f, -0.3f), 1.0f, p, n, &depth));
  EXPECT_NEAR(p.x, 0.2f, 1e-4f);
  EXPECT_NEAR(p.y, 1.0f, 1e-4f);
  EXPECT_NEAR(p.z, -0.3f, 1e-4f);
  EXPECT_NEAR(n.y, 1.0f, 1e-4f);
  EXPECT_EQ(depth, 42.0f);  // the leaf does not write a depth
  EXPECT_TRUE(m.sphere_overlaps(&leaf, vector3d(0.2f, 1.5f, -0.3f), 1.0f));
  EXPECT_FALSE(m.sphere_overlaps(&leaf, vector3d(0.2f, 2.5f, -0.3f), 1.0f));
  // A centre inside the hull: the cores overlap, no contact.
  EXPECT_FALSE(m.sphere_test(&leaf, vector3d(0.5f, 0, 0), 1.0f, p, n, &depth));
  EXPECT_FALSE(m.sphere_overlaps(&leaf, vector3d(0.5f, 0, 0), 1.0f));

  closest_points_pair_t r{};
  // The axis runs 0.4 above the top face, less than the radius 0.5, and 0.4 squared is the 0.16
  // below. Many point pairs are equally close along the face, so only y is compared.
  const collision_capsule_shape lying{vector3d(-3, 1.4f, 0.5f), vector3d(3, 1.4f, 0.5f), 0.5f};
  ASSERT_TRUE(m.capsule_test(&leaf, lying, &r));
  EXPECT_NEAR(r.axis_point.y, 1.4f, 1e-4f);
  EXPECT_NEAR(r.triangle_point.y, 1.0f, 1e-4f);
  EXPECT_NEAR(r.face_normal.y, 1.0f, 1e-4f);
  // The push direction runs from the capsule axis to the hull, opposite to the face normal.
  EXPECT_NEAR(r.push_direction.y, -1.0f, 1e-4f);
  EXPECT_NEAR(r.distance_squared, 0.16f, 1e-4f);
  // Now the gap is 0.6, more than the radius.
  const collision_capsule_shape clear{vector3d(-3, 1.6f, 0.5f), vector3d(3, 1.6f, 0.5f), 0.5f};
  EXPECT_FALSE(m.capsule_test(&leaf, clear, nullptr));
}

TEST(convex_hull_snapshot, spheres_and_capsules_go_into_the_hull_frame_and_answer_in_the_world) {
  cube_hull c;
  hull_snapshot* node = convex_hull_snapshot_alloc();
  ASSERT_NE(node, nullptr);
  // A quarter turn about y (local x to world -z) at (10, 0, 0).
  matrix4x4 t{};
  // Rows are the images of the local axes, so a local (x, y, z) lands at world (z + 10, y, -x).
  t.m[0][2] = -1, t.m[1][1] = 1, t.m[2][0] = 1;
  t.m[3][0] = 10, t.m[3][3] = 1;
  hull_snapshot_init(node, 0, t, c.block());
  subdivision_methods& m = subdivision_methods_of(node);
  vector3d p, n;
  float depth = 0;
  // World +x is the hull's +z face.
  ASSERT_TRUE(m.sphere_test(node, vector3d(11.75f, 0.5f, 0.25f), 1.0f, p, n, &depth));
  EXPECT_NEAR(p.x, 11.0f, 1e-4f);
  EXPECT_NEAR(p.y, 0.5f, 1e-4f);
  EXPECT_NEAR(p.z, 0.25f, 1e-4f);
  EXPECT_NEAR(n.x, 1.0f, 1e-4f);
  EXPECT_NEAR(depth, 0.25f, 1e-4f);  // radius - distance
  EXPECT_TRUE(m.sphere_overlaps(node, vector3d(11.75f, 0.5f, 0.25f), 1.0f));
  // The centre is inside the hull, which counts as no contact. Unlike the leaf, the snapshot
  // writes the depth, here -1.
  EXPECT_FALSE(m.sphere_test(node, vector3d(10.5f, 0, 0), 1.0f, p, n, &depth));
  EXPECT_EQ(depth, -1.0f);
  EXPECT_FALSE(m.sphere_overlaps(node, vector3d(12.5f, 0, 0), 1.0f));

  closest_points_pair_t r{};
  // The axis stands 0.25 from the face x = 11, and 0.25 squared is 0.0625.
  const collision_capsule_shape standing{vector3d(11.25f, -3, 0), vector3d(11.25f, 3, 0), 0.5f};
  ASSERT_TRUE(m.capsule_test(node, standing, &r));
  EXPECT_NEAR(r.axis_point.x, 11.25f, 1e-4f);
  EXPECT_NEAR(r.triangle_point.x, 11.0f, 1e-4f);
  EXPECT_NEAR(r.face_normal.x, 1.0f, 1e-4f);
  EXPECT_NEAR(r.push_direction.x, -1.0f, 1e-4f);
  EXPECT_NEAR(r.distance_squared, 0.0625f, 1e-4f);
  m.release(node);
}

}  // namespace

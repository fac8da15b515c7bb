/*
 * Checks the mesh queries in three ways: against answers worked out by hand on tiny meshes,
 * against a broader walk over the same leaves, and against double-precision geometry on random
 * triangles. Each test describes its triangles, has them written into a mesh block and queries
 * that block. Capsule queries hand back a linked list of pooled records which the caller must
 * free, so some tests end by asking that the pool be empty. Random cases use fixed seeds, and
 * counters at the end show that enough of them really hit something.
 */
#include "physics/collision/static_world/mesh_collision.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <thread>

#include "physics/collision/entities/collision_pools.h"
#include "physics/collision/static_world/mesh_test_support.h"
#include "physics/collision/subdivision/subdivision_walk.h"
#include "physics/engine/gjk/gjk_test_shapes.h"

namespace {

using tri = std::array<vector3d, 3>;

// A unit-size floor square at y = 0 facing up: (c - a) x (b - a) = +y.
std::vector<tri> floor_square(float x0, float z0, float size) {
  // The corners are ordered so that both halves face +y. For a, b, c the edges are (0, 0, size)
  // and (size, 0, 0), whose cross product has y = size * size; b, d, c gives the same. The halves
  // share the diagonal from b to c, so a query point on it belongs to both.
  const vector3d a(x0, 0, z0), b(x0 + size, 0, z0), c(x0, 0, z0 + size), d(x0 + size, 0, z0 + size);
  return {{a, b, c}, {b, d, c}};
}

// With tree false the block is written without a tree, so the leaf walk has to go over the leaf
// boxes themselves.
mesh_block_desc desc_of(std::vector<tri> t, bool tree = true) {
  mesh_block_desc d;
  d.triangles = std::move(t);
  d.tree = tree;
  return d;
}

// Under this transform mesh space and world space coincide, so the per-leaf queries can take the
// same coordinates as the mesh-space ones.
matrix4x4 identity() {
  matrix4x4 m{};
  m.m[0][0] = m.m[1][1] = m.m[2][2] = m.m[3][3] = 1.0f;
  return m;
}

// Records which leaves a walk visits, and in which order. The item is a leaf number carried in a
// pointer, not an address, so it is cast back to an integer and must not be dereferenced.
struct collecting : subdivision_visitor {
  std::vector<uint32_t> seen;
  uint32_t visit(void* item) override {
    seen.push_back(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(item)));
    return 0;
  }
};

TEST(mesh_collision, the_writer_faces_triangles_by_its_rule_and_refuses_degenerate_ones) {
  test_mesh m(desc_of(floor_square(0, 0, 2)));
  ASSERT_NE(m.mesh.mesh, nullptr);
  // The corners are read back through the index buffer, so the facing is checked as stored, not as
  // it was passed in.
  const float* v = m.block()->vertices();
  const uint16_t* i = m.block()->indices();
  const vector3d a(v[3 * i[0]], v[3 * i[0] + 1], v[3 * i[0] + 2]);
  const vector3d b(v[3 * i[1]], v[3 * i[1] + 1], v[3 * i[1] + 2]);
  const vector3d c(v[3 * i[2]], v[3 * i[2] + 1], v[3 * i[2] + 2]);
  const vector3d ca(c.x - a.x, c.y - a.y, c.z - a.z), ba(b.x - a.x, b.y - a.y, b.z - a.z);
  EXPECT_GT(ca.z * ba.x - ca.x * ba.z, 0.0f);  // y of (c - a) x (b - a)
  // Both legs are 0.001 long, so the cross product has length 1e-6. The writer refuses the whole
  // block: it returns no bytes and puts the reason in why.
  mesh_block_desc degenerate = desc_of({{vector3d(0, 0, 0), vector3d(0.001f, 0, 0), vector3d(0, 0, 0.001f)}});
  std::string why;
  EXPECT_TRUE(mesh_block_write(degenerate, nullptr, &why).empty());
  EXPECT_NE(why.find("degenerate"), std::string::npos);
}

TEST(mesh_collision, a_capsule_resting_above_a_face_gives_one_contact_pushing_down) {
  test_mesh m(desc_of(floor_square(-5, -5, 10)));
  // The lower end is 0.3 above the face, so the squared distance is 0.09. The axis at (-2, -2) is
  // about 2.8 from the diagonal, far more than the radius of 0.5, so the second triangle cannot
  // add a record.
  const float capsule[7] = {-2, 1.3f, -2, -2, 0.3f, -2, 0.5f};
  closest_points_pair_t* head = capsule_mesh_query(capsule, &m.mesh);
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->next, nullptr);
  EXPECT_NEAR(head->distance_squared, 0.09f, 1e-5f);
  EXPECT_NEAR(head->triangle_point.x, -2.0f, 1e-5f);
  EXPECT_NEAR(head->triangle_point.y, 0.0f, 1e-5f);
  EXPECT_NEAR(head->push_direction.y, -1.0f, 1e-5f);
  EXPECT_NEAR(head->face_normal.y, 1.0f, 1e-5f);
  EXPECT_NEAR(head->axis_point.y, 0.3f, 1e-5f);
  closest_points_pair_free_list(head);

  // From behind: no contact; the two-sided sphere finds the face, the
  // one-sided one does not.
  const float below[7] = {-2, -1.3f, -2, -2, -0.3f, -2, 0.5f};
  EXPECT_EQ(capsule_mesh_query(below, &m.mesh), nullptr);
  vector3d p, n;
  EXPECT_FALSE(sphere_mesh_nearest(vector3d(-2, -0.3f, -2), 0.5f, &m.mesh, p, n));
  // Here the sphere centre is 0.3 behind the face, and the leaf query still finds it because it
  // tests both sides. The mesh-space query before it got the same sphere and found nothing.
  EXPECT_TRUE(sphere_mesh_leaf_nearest(identity(), vector3d(-2, -0.3f, -2), 0.5f, &m.mesh, 0, mesh_selector_all, &p));
  EXPECT_NEAR(p.y, 0.0f, 1e-6f);
  EXPECT_TRUE(sphere_mesh_nearest(vector3d(-2, 0.3f, -2), 0.5f, &m.mesh, p, n));
  EXPECT_NEAR(n.y, 1.0f, 1e-6f);

  // An axis piercing the face: no contact from it.
  const float piercing[7] = {-2, 1, -2, -2, -1, -2, 0.5f};
  EXPECT_EQ(capsule_mesh_query(piercing, &m.mesh), nullptr);
}

TEST(mesh_collision, a_capsule_beside_an_edge_touches_only_in_front_and_within_its_radius) {
  // One triangle; the capsule lies parallel to its edge along x at z = 0.
  const std::vector<tri> t = {{vector3d(0, 0, 0), vector3d(4, 0, 0), vector3d(0, 0, 4)}};
  test_mesh m(desc_of(t));
  struct row {
    float y, z, r;
    bool contact;
  };
  // Row one: 0.04 + 0.09 = 0.13, under the squared radius 0.25, so it touches. Row two: 0.04 +
  // 0.36 = 0.40, too far. Row three lies in the triangle's plane, which does not count as in
  // front. Row four is as near as row one but behind.
  for (const row& r : {row{0.2f, -0.3f, 0.5f, true}, row{0.2f, -0.6f, 0.5f, false}, row{0.0f, -0.3f, 0.5f, false},
                       row{-0.2f, -0.3f, 0.5f, false}}) {
    const float capsule[7] = {1, r.y, r.z, 3, r.y, r.z, r.r};
    closest_points_pair_t* head = capsule_mesh_query(capsule, &m.mesh);
    EXPECT_EQ(head != nullptr, r.contact) << r.y << " " << r.z;
    if (head != nullptr) {
      EXPECT_NEAR(head->triangle_point.z, 0.0f, 1e-5f);
      EXPECT_NEAR(head->distance_squared, r.y * r.y + r.z * r.z, 1e-5f);
    }
    // Rows without contact pass a null head, so the free function has to accept an empty list.
    closest_points_pair_free_list(head);
  }
}

TEST(mesh_collision, two_touched_triangles_give_two_records_and_the_leaf_contact_keeps_the_nearer) {
  // Two triangles of one leaf, the second nearer the capsule.
  test_mesh m(desc_of(floor_square(-1, -1, 2)));
  ASSERT_EQ(m.layout.leaf_count, 1u);
  // The axis crosses the diagonal x + z = 0: its first end has the sum -0.7 and its second 0.9, so
  // one end lies over each triangle. The second end is the lower, at 0.3, which makes the second
  // triangle the nearer.
  const float capsule[7] = {-0.5f, 0.35f, -0.2f, 0.5f, 0.3f, 0.4f, 0.5f};
  closest_points_pair_t* head = capsule_mesh_query(capsule, &m.mesh);
  int n = 0;
  for (closest_points_pair_t* r = head; r != nullptr; r = r->next) ++n;
  EXPECT_EQ(n, 2);
  float best = 1e9f;
  for (closest_points_pair_t* r = head; r != nullptr; r = r->next) best = std::fmin(best, r->distance_squared);
  closest_points_pair_free_list(head);
  matrix4x4 t = identity();
  // The translation sits in the fourth row of the matrix, not in the fourth column.
  t.m[3][0] = 10;  // the mesh moved 10 along x
  const float shift[7] = {capsule[0] + 10, capsule[1], capsule[2], capsule[3] + 10, capsule[4], capsule[5], 0.5f};
  closest_points_pair_t out;
  // The radius is passed as -0.5 and the result must still match the query made with 0.5, so its
  // sign must not matter. The record is written into the caller's out, and nothing has to be freed
  // for it.
  ASSERT_TRUE(capsule_mesh_leaf_contact(t, vector3d(shift[0], shift[1], shift[2]),
                                        vector3d(shift[3], shift[4], shift[5]), -0.5f, &m.mesh, 0,
                                        mesh_selector_all, out));
  EXPECT_FLOAT_EQ(out.distance_squared, best);
  EXPECT_GT(out.triangle_point.x, 9.0f);  // back in world space
  // The list was freed above, so a count other than zero means that a query kept a pooled record.
  EXPECT_EQ(closest_points_pair_pool().in_use(), 0u);
}

TEST(mesh_collision, a_300_unit_segment_is_walked_in_four_pieces_of_75) {
  // A wall across x at 160 (inside the third piece: 150 to 225) facing -x.
  const std::vector<tri> wall = {{vector3d(160, -5, -5), vector3d(160, 5, -5), vector3d(160, -5, 5)}};
  test_mesh m(desc_of(wall));
  vector3d p, n;
  // The hit lies in a later piece, yet the point must come back in the coordinates of the whole
  // segment: x = 160, not an offset from 150.
  ASSERT_TRUE(segment_mesh_test(vector3d(0, -2, -2), vector3d(300, -2, -2), &m.mesh, p, n));
  EXPECT_NEAR(p.x, 160.0f, 1e-3f);
  EXPECT_NEAR(std::fabs(n.x), 1.0f, 1e-6f);
  // Short segments are one piece; both faces are hit.
  ASSERT_TRUE(segment_mesh_test(vector3d(200, -2, -2), vector3d(150, -2, -2), &m.mesh, p, n));
  EXPECT_NEAR(p.x, 160.0f, 1e-3f);
  // The segment stops 1 short of the wall. A hit on the wall's plane beyond the end must not be
  // reported.
  EXPECT_FALSE(segment_mesh_test(vector3d(0, -2, -2), vector3d(159, -2, -2), &m.mesh, p, n));
}

TEST(mesh_collision, the_segment_walk_answers_as_the_walk_of_the_segments_box_on_random_terrain) {
  // A bumpy 40 x 40 grid of cells; segments of every slant, some along the
  // axes and some starting or ending on the surface. The segment test leaves
  // out leaves the segment does not pass through: its answers must be the
  // box walk's to the bit.
  auto height = [](int i, int k) { return 2.0f * std::sin(i * 0.7f) * std::cos(k * 0.45f); };
  std::vector<tri> cells;
  for (int i = 0; i < 40; ++i)
    for (int k = 0; k < 40; ++k) {
      const vector3d a(i, height(i, k), k), b(i + 1, height(i + 1, k), k), c(i, height(i, k + 1), k + 1),
          e(i + 1, height(i + 1, k + 1), k + 1);
      cells.push_back({a, b, c});
      cells.push_back({b, e, c});
    }
  test_mesh m(desc_of(cells));
  ASSERT_NE(m.mesh.mesh, nullptr);
  // The segment walk below goes through the tree, so the comparison needs a block that has one.
  ASSERT_GT(m.mesh.mesh->tree.tree_size, 0);
  std::mt19937 rng(30);
  std::uniform_real_distribution<float> x(-2, 42), y(-4, 4), aside(-12, 12);
  int hits = 0, left_out = 0;
  for (int q = 0; q < 4000; ++q) {
    // Starts lie at heights 0 to 8 and ends at -8 to 0, so most segments cross the surface, whose
    // height stays within 2 of zero. None is longer than about 23.4, which keeps the query to one
    // piece and lets its result be compared bit for bit with a single walk.
    vector3d s(x(rng), y(rng) + 4, x(rng)), e(s.x + aside(rng), y(rng) - 4, s.z + aside(rng));
    if (q % 7 == 0) e.x = s.x;                  // no x extent
    if (q % 11 == 0) e.z = s.z, e.y = s.y - 8;  // no z extent
    if (q % 13 == 0) s = e, s.y = height(int(e.x), int(e.z));  // a point, or near the surface
    // The reference answer: the same triangle test, but fed with every leaf that overlaps the
    // segment's bounding box.
    line_mesh_collision_helper_t box_walk(s, e, &m.mesh);
    const vector3d lo(std::fmin(s.x, e.x), std::fmin(s.y, e.y), std::fmin(s.z, e.z));
    const vector3d hi(std::fmax(s.x, e.x), std::fmax(s.y, e.y), std::fmax(s.z, e.z));
    cg_mesh_visit_leaves_in_box(lo, hi, m.mesh.mesh, box_walk);
    collecting all, crossed;
    cg_mesh_visit_leaves_in_box(lo, hi, m.mesh.mesh, all);
    subdivision_query_segment(s, e, &m.mesh.mesh->tree, crossed);
    // A subsequence of the box walk's leaves.
    size_t j = 0;
    // The order matters as well as the set, because of two triangles hit at the same parameter the
    // later one is reported. With all = 3, 5, 8, 9 the list 5, 9 passes, while 9, 5 runs off the
    // end and fails.
    for (uint32_t leaf : crossed.seen) {
      while (j < all.seen.size() && all.seen[j] != leaf) ++j;
      ASSERT_LT(j, all.seen.size()) << q;
      ++j;
    }
    // The loop above has shown that crossed is no longer than all, so the unsigned subtraction
    // cannot wrap.
    left_out += static_cast<int>(all.seen.size() - crossed.seen.size());
    vector3d p, n;
    const bool hit = segment_mesh_test(s, e, &m.mesh, p, n);
    ASSERT_EQ(hit, box_walk.hit != 0) << q;
    if (!hit) continue;
    ++hits;
    // The point is formed in float as start + direction * t, because the comparisons below are
    // exact and allow no rounding difference.
    const vector3d want = vector3d(s.x + box_walk.direction.x * box_walk.best_t,
                                   s.y + box_walk.direction.y * box_walk.best_t,
                                   s.z + box_walk.direction.z * box_walk.best_t);
    EXPECT_EQ(p.x, want.x) << q;
    EXPECT_EQ(p.y, want.y) << q;
    EXPECT_EQ(p.z, want.z) << q;
  }
  EXPECT_GT(hits, 2000);
  EXPECT_GT(left_out, 0);  // the walk did leave leaves out
}

TEST(mesh_collision, a_segment_with_a_bad_end_or_too_many_pieces_has_no_hit) {
  test_mesh m(desc_of(floor_square(-5, -5, 10)));
  vector3d p, n;
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(segment_mesh_test(vector3d(0, 1, 0), vector3d(0, -inf, 0), &m.mesh, p, n));
  EXPECT_FALSE(segment_mesh_test(vector3d(nan, 1, 0), vector3d(0, -1, 0), &m.mesh, p, n));
  // This end is finite, so a check for infinity or NaN lets it through. It is the number of pieces
  // that must refuse it.
  EXPECT_FALSE(segment_mesh_test(vector3d(0, 1, 0), vector3d(0, -3e38f, 0), &m.mesh, p, n));
  EXPECT_FALSE(segment_mesh_leaf_test(identity(), vector3d(0, 1, 0), vector3d(0, -inf, 0), &m.mesh, 0,
                                      mesh_selector_all, &p, &n, nullptr));
  // The control case: the same line with a sensible length does hit, so the misses above come from
  // their ends. It meets the floor at the origin, on the diagonal shared by both triangles, so an
  // edge point must count as inside.
  EXPECT_TRUE(segment_mesh_test(vector3d(0, 1, 0), vector3d(0, -1, 0), &m.mesh, p, n));
}

TEST(mesh_collision, equal_parameters_report_the_later_triangle_and_a_selector_tests_one_triangle) {
  // Two coincident triangles of one leaf wound apart: the later one's
  // normal is reported.
  const tri up = {vector3d(-1, 0, -1), vector3d(1, 0, -1), vector3d(-1, 0, 1)};
  const tri down = {vector3d(-1, 0, -1), vector3d(-1, 0, 1), vector3d(1, 0, -1)};
  mesh_block_desc d = desc_of({up, down});
  test_mesh m(d);
  ASSERT_NE(m.mesh.mesh, nullptr);
  vector3d p, n;
  float t = 0;
  // leaf_of is indexed by the triangle's place in the description and gives the leaf it was
  // written to. Both triangles are met at t = 0.5, halfway from y = 1 to y = -1, so a hit equal to
  // the best so far must replace it.
  ASSERT_TRUE(segment_mesh_leaf_test(identity(), vector3d(-0.5f, 1, -0.5f), vector3d(-0.5f, -1, -0.5f), &m.mesh,
                                     m.layout.leaf_of[1], mesh_selector_all, &p, &n, &t));
  EXPECT_NEAR(t, 0.5f, 1e-6f);
  EXPECT_LT(n.y, 0.0f);  // the second, facing down
  // The selector: only the first triangle, whatever the leaf passed.
  ASSERT_TRUE(segment_mesh_leaf_test(identity(), vector3d(-0.5f, 1, -0.5f), vector3d(-0.5f, -1, -0.5f), &m.mesh,
                                     12345, m.layout.position_of[0], &p, &n, &t));
  EXPECT_GT(n.y, 0.0f);
}

TEST(mesh_collision, a_sphere_outside_the_box_at_exactly_its_radius_is_rejected) {
  test_mesh m(desc_of(floor_square(0, 0, 4)));
  vector3d p, n;
  // The sphere's limit is strict: distance 1.0 with radius 1.0 is a miss and 0.999 is a hit. The
  // leaf walk's box bounds, by contrast, are inclusive.
  EXPECT_FALSE(sphere_mesh_nearest(vector3d(2, 1.0f, 2), 1.0f, &m.mesh, p, n));
  EXPECT_TRUE(sphere_mesh_nearest(vector3d(2, 0.999f, 2), 1.0f, &m.mesh, p, n));
}

TEST(mesh_leaf_walk, flat_boxes_touching_face_in_leaf_order_and_empty_blocks) {
  // Three patches apart along x (not convex together: they face apart).
  std::vector<tri> t;
  t.push_back({vector3d(0, 0, 0), vector3d(1, 0, 0), vector3d(0, 0, 1)});          // up
  t.push_back({vector3d(2, 0, 0), vector3d(2, 0, 1), vector3d(3, 0, 0)});          // down
  t.push_back({vector3d(4, 0, 0), vector3d(5, 0, 0), vector3d(4, 0, 1)});          // up
  test_mesh m(desc_of(t, false));
  ASSERT_EQ(m.layout.leaf_count, 3u);
  ASSERT_EQ(m.block()->tree.tree_size, 0);
  collecting all;
  cg_mesh_visit_leaves_in_box(vector3d(-1, -1, -1), vector3d(9, 1, 2), m.block(), all);
  EXPECT_EQ(all.seen, (std::vector<uint32_t>{0, 1, 2}));
  collecting touch;  // maximum equal to leaf 1's minimum x
  // Leaf 0 ends at x = 1, before the query starts at 1.5, and leaf 1 starts at 2, exactly where it
  // ends. Both the query and the leaf box have no height, so an overlap test that wanted a
  // positive extent would find nothing.
  cg_mesh_visit_leaves_in_box(vector3d(1.5f, 0, 0), vector3d(2, 0, 0), m.block(), touch);
  EXPECT_EQ(touch.seen, (std::vector<uint32_t>{1}));

  // A description without triangles still gives a valid block, and even a huge query box must
  // visit no leaf in it.
  test_mesh empty(desc_of({}, false));
  ASSERT_NE(empty.mesh.mesh, nullptr);
  collecting none;
  cg_mesh_visit_leaves_in_box(vector3d(-1e6f, -1e6f, -1e6f), vector3d(1e6f, 1e6f, 1e6f), empty.block(), none);
  EXPECT_TRUE(none.seen.empty());
}

// ---- double-precision oracle ----

using dv = gjk_test::dvec;
using gjk_test::closest_on_triangle;
// Widening a float to double is exact, so the oracle works on the very same corners as the code
// under test.
dv D(const vector3d& v) { return {v.x, v.y, v.z}; }
double dotd(dv a, dv b) { return gjk_test::dot(a, b); }
dv crossd(dv a, dv b) { return gjk_test::cross(a, b); }

double segment_segment_d2(dv p0, dv p1, dv q0, dv q1) {
  // Dense sampling refined by ternary search on the convex distance.
  auto at = [&](double s) {
    const dv p = p0 + (p1 - p0) * s;
    const dv d1 = q1 - q0;
    // For a fixed point p on the first segment the nearest point on the second has a closed form:
    // project, then clamp to the ends. A segment of zero length would divide by zero, so it takes
    // its start point instead. Only s is left to search for.
    double t = dotd(d1, d1) > 0 ? dotd(p - q0, d1) / dotd(d1, d1) : 0;
    t = std::clamp(t, 0.0, 1.0);
    const dv q = q0 + d1 * t;
    return dotd(p - q, p - q);
  };
  double lo = 0, hi = 1;
  // The distance is convex in s, so the third next to the larger sample cannot hold the only
  // minimum and is dropped. Each round keeps two thirds, and 200 rounds bring the interval well
  // below double precision.
  for (int i = 0; i < 200; ++i) {
    const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
    if (at(m1) < at(m2)) hi = m2; else lo = m1;
  }
  return at((lo + hi) / 2);
}

TEST(mesh_collision_oracle, capsule_sphere_and_segment_tests_match_double_precision_on_random_triangles) {
  std::mt19937 rng(30);
  std::uniform_real_distribution<float> u(-2.0f, 2.0f);
  int segment_hits = 0, sphere_hits = 0, capsule_hits = 0, capsule_exact = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    tri t = {vector3d(u(rng), u(rng) * 0.3f, u(rng)), vector3d(u(rng), u(rng) * 0.3f, u(rng)),
             vector3d(u(rng), u(rng) * 0.3f, u(rng))};
    const dv A = D(t[0]), B = D(t[1]), C = D(t[2]);
    const dv N = crossd(C - A, B - A);
    const double n2 = dotd(N, N);
    // The length of N is twice the area, so this skips triangles with an area under about 0.11.
    // Slivers have an unsteady normal, and the writer refuses degenerate ones.
    if (n2 < 0.05) continue;
    test_mesh m(desc_of({t}));
    ASSERT_NE(m.mesh.mesh, nullptr);
    const dv unit_n = N * (1 / std::sqrt(n2));

    // Segment: two-sided ray against the plane within the triangle.
    {
      const vector3d s(u(rng), u(rng) + 1.0f, u(rng)), e(u(rng), u(rng) - 1.0f, u(rng));
      const dv S = D(s), E = D(e);
      const double ds = dotd(S - A, unit_n), de = dotd(E - A, unit_n);
      bool expect = false;
      double margin = 1;
      dv X{0, 0, 0};
      if ((ds > 0) != (de > 0)) {
        // The signed heights of the ends give the crossing point: with ds = 1 and de = -0.5, k = 1
        // / 1.5, two thirds of the way along.
        const double k = ds / (ds - de);
        X = S + (E - S) * k;
        const dv q = closest_on_triangle(X, A, B, C);
        const double off = std::sqrt(dotd(q - X, q - X));
        // X lies in the plane, so inside the triangle its nearest point is X itself and off is
        // only rounding error.
        expect = off < 1e-12;
        // Distance of X to the triangle's edges decides how sure we are.
        double edge = 1e9;
        const dv v[3] = {A, B, C};
        for (int i = 0; i < 3; ++i) {
          const dv e0 = v[i], e1 = v[(i + 1) % 3], d = e1 - e0;
          const double tt = std::clamp(dotd(X - e0, d) / dotd(d, d), 0.0, 1.0);
          const dv pnt = e0 + d * tt;
          edge = std::min(edge, std::sqrt(dotd(X - pnt, X - pnt)));
        }
        // How far the case is from changing its answer: for a hit the distance to the nearest
        // edge, for a miss the distance to the triangle, and never more than the height of either
        // end above the plane. Cases within 1e-3 are skipped, since float rounding may decide them
        // either way. With both ends on one side the margin stays 1 and the miss is checked.
        margin = expect ? edge : off;
        margin = std::min(margin, std::min(std::fabs(ds), std::fabs(de)));
      }
      if (margin > 1e-3) {
        vector3d p, n;
        const bool got = segment_mesh_test(s, e, &m.mesh, p, n);
        ASSERT_EQ(got, expect) << trial;
        if (got) {
          ++segment_hits;
          EXPECT_NEAR(p.x, X.x, 1e-3) << trial;
          EXPECT_NEAR(p.y, X.y, 1e-3) << trial;
          EXPECT_NEAR(p.z, X.z, 1e-3) << trial;
          EXPECT_NEAR(dotd(D(n), unit_n), 1.0, 1e-5) << trial;  // the front normal
        }
      }
    }
    // Sphere: the nearest point within the radius, front side only.
    {
      const vector3d c(u(rng), u(rng) * 0.5f + 0.3f, u(rng));
      const float r = 0.2f + std::fabs(u(rng)) * 0.4f;
      const dv Cc = D(c);
      const dv q = closest_on_triangle(Cc, A, B, C);
      const double dist = std::sqrt(dotd(q - Cc, q - Cc));
      const double side = dotd(Cc - A, unit_n);
      // Leaves out spheres that only just touch and centres almost in the plane, where float and
      // double may rightly disagree.
      if (std::fabs(dist - r) > 1e-3 && std::fabs(side) > 1e-3) {
        vector3d p, n;
        const bool got = sphere_mesh_nearest(c, r, &m.mesh, p, n);
        ASSERT_EQ(got, dist < r && side > 0) << trial;
        if (got) {
          ++sphere_hits;
          EXPECT_NEAR(p.x, q.x, 1e-4) << trial;
          EXPECT_NEAR(p.y, q.y, 1e-4) << trial;
          EXPECT_NEAR(p.z, q.z, 1e-4) << trial;
        }
      }
    }
    // Capsule wholly in front of the face: a contact exactly when the axis
    // comes nearer than the radius, at the distance the oracle finds.
    {
      const vector3d a(u(rng), 0, u(rng)), b(u(rng), 0, u(rng));
      const float r = 0.2f + std::fabs(u(rng)) * 0.3f;
      const float lift_a = 0.05f + std::fabs(u(rng)) * 0.4f, lift_b = 0.05f + std::fabs(u(rng)) * 0.4f;
      // Ends lifted above the plane along its normal.
      const dv Ad = D(a), Bd = D(b);
      // Each end is first projected onto the triangle's plane and then raised by 0.05 to 0.85
      // along the normal. With both ends in front the whole axis is in front, so neither a pierced
      // face nor the back side comes into play.
      const dv pa = Ad - unit_n * dotd(Ad - A, unit_n) + unit_n * lift_a;
      const dv pb = Bd - unit_n * dotd(Bd - A, unit_n) + unit_n * lift_b;
      double d2 = 1e300;
      const dv v[3] = {A, B, C};
      for (const dv& end : {pa, pb}) {
        const dv q = closest_on_triangle(end, A, B, C);
        d2 = std::min(d2, dotd(end - q, end - q));
      }
      // An axis that does not cross the triangle is nearest to it either at one of its own ends or
      // at one of the triangle's edges, so two ends and three edges cover every case.
      for (int i = 0; i < 3; ++i) d2 = std::min(d2, segment_segment_d2(pa, pb, v[i], v[(i + 1) % 3]));
      const double dist = std::sqrt(d2);
      if (std::fabs(dist - r) > 2e-3) {
        const float capsule[7] = {float(pa.x), float(pa.y), float(pa.z), float(pb.x), float(pb.y), float(pb.z), r};
        closest_points_pair_t* head = capsule_mesh_query(capsule, &m.mesh);
        ASSERT_EQ(head != nullptr, dist < r) << trial << " dist " << dist << " r " << r;
        if (head != nullptr) {
          ++capsule_hits;
          // Never nearer than the truth; the edge-region step tests one
          // edge stub, so now and then it reports a farther edge.
          const double got = std::sqrt(head->distance_squared);
          // Checked in one direction only: a reported distance may be too large, but one clearly
          // below the true distance is an error. The exact matches are counted instead.
          EXPECT_GT(got, dist - 2e-3) << trial;
          if (std::fabs(got - dist) <= 2e-3) ++capsule_exact;
        }
        closest_points_pair_free_list(head);
      }
    }
  }
  EXPECT_GT(segment_hits, 100);
  EXPECT_GT(sphere_hits, 100);
  EXPECT_GT(capsule_hits, 100);
  // Allows up to about 2 in 100 contacts to report a farther edge than the nearest.
  EXPECT_GE(capsule_exact, capsule_hits * 98 / 100);
}

TEST(mesh_collision_stress, queries_from_several_threads_give_the_single_thread_answers) {
  std::vector<tri> t;
  for (int i = 0; i < 12; ++i)
    for (int k = 0; k < 12; ++k) {
      auto sq = floor_square(float(i), float(k), 1.0f);
      // Raises one corner of each triangle by 0 to 0.4, so that the floor is not one flat plane.
      // For i = 1, k = 0 the remainder is 7 % 5 = 2 and the height 0.2.
      sq[0][0].y = sq[1][2].y = 0.1f * float((i * 7 + k * 3) % 5);
      t.insert(t.end(), sq.begin(), sq.end());
    }
  test_mesh m(desc_of(t));
  ASSERT_NE(m.mesh.mesh, nullptr);
  // One thread's work. The generator is local and the mesh is only read, so the answers depend on
  // the seed alone; the record pool is what the threads share.
  auto run = [&](int seed, std::vector<float>& out) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 12.0f);
    for (int i = 0; i < 400; ++i) {
      vector3d p, n;
      const float x = u(rng), z = u(rng);
      // Hits lie between 0 and 0.4 in height, so -99 can only mean a miss.
      out.push_back(segment_mesh_test(vector3d(x, 3, z), vector3d(x + 0.5f, -3, z), &m.mesh, p, n) ? p.y : -99);
      // The lower end is at 0.6 and the radius is 0.5, so level floor at y = 0 is out of reach.
      // The number of contacts therefore follows the raised corners nearby.
      const float capsule[7] = {x, 0.6f, z, x + 1, 0.9f, z, 0.5f};
      closest_points_pair_t* head = capsule_mesh_query(capsule, &m.mesh);
      int c = 0;
      for (auto* r = head; r != nullptr; r = r->next) ++c;
      out.push_back(float(c));
      closest_points_pair_free_list(head);
    }
  };
  std::vector<std::vector<float>> inline_answers(4), threaded(4);
  for (int s = 0; s < 4; ++s) run(s, inline_answers[s]);
  std::vector<std::thread> threads;
  // s is captured by value because the loop goes on changing it. The outer vectors have their full
  // size before any thread starts, so each thread appends to its own element and none of them
  // moves.
  for (int s = 0; s < 4; ++s) threads.emplace_back([&, s] { run(s, threaded[s]); });
  for (auto& th : threads) th.join();
  // The floats are compared exactly: the same seed must give the same bits, with or without other
  // threads running.
  for (int s = 0; s < 4; ++s) EXPECT_EQ(inline_answers[s], threaded[s]);
  // Read after the joins, when no query is running. The two passes made 3200 capsule queries, and
  // each record they took must be back in the pool.
  EXPECT_EQ(closest_points_pair_pool().in_use(), 0u);
}

}  // namespace

/*
 * Tests the occlusion queries against a small plain view with hand-placed occluders and against a
 * generated city. The fixture sets up the process-wide occlusion state, a test inserts its quads,
 * and finish_frame then prepares the tree and the grid that the queries read. Some tests overwrite
 * the grid cells afterwards to isolate one branch of the sphere query. The last test traces rays
 * to points inside spheres reported hidden and counts those that no kept occluder quad blocks.
 */
#include "render/city/occlusion/occlusion_queries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "render/lights/view_culling.h"
#include "render/city/render_data/frame_render_data.h"
#include "render/city/occlusion/occluder_selection.h"
#include "render/city/occlusion/occluder_tree.h"
#include "render/city/occlusion/occlusion_grid.h"
#include "render/city/occlusion/occlusion_state.h"
#include "render/city/occlusion/occlusion_test_support.h"

namespace {

using namespace occlusion_test;

// The plain view's half-angle tangent is 1, so 16 cells share a width of 2.
constexpr float cell = 0.125f;  // in tangent units, in the plain view

// The queries read global state, so it is cleared before and after each test to keep one test's
// occluders from reaching the next.
class occlusion_queries_test : public ::testing::Test {
 protected:
  void SetUp() override {
    clear_state();
    descriptor = plain_descriptor();
    start_frame();
  }
  void TearDown() override { clear_state(); }

  void start_frame() {
    // The three resets run in the order the state header asks for; the last leaves an empty tree,
    // so quads can be inserted only after this.
    occlusion_context_reset();
    const vector4* p = descriptor.view_planes;
    occlusion_view_setup(descriptor.camera, p[0], p[1], p[2], p[3], p[4]);
    occlusion_frame_reset();
  }
  static void finish_frame() {
    // Every quad must be inserted by now: the quad query reads the node depth ranges that
    // analyze_tree writes, and a later quad would not be in them.
    analyze_tree();
    build_grid();
  }
  // A quad at the depth spanning the tangents u0..u1 across and v0..v1 up.
  static void occluder_at(float depth, float u0, float u1, float v0, float v1) {
    // Tangents times depth give positions: -2..2 at depth 30 becomes -60..60, well past the view's
    // edge at 30.
    vector4 q[4];
    flat_quad(q, u0 * depth, u1 * depth, v0 * depth, v1 * depth, depth);
    // A failed assertion here leaves only this helper; the calling test runs on.
    ASSERT_TRUE(insert_occluder_quad(q));
  }
  // Tangent 0.0625 at depth 100, for instance, is 6.25 units off the view's axis.
  static vector3d at_tangents(float u, float v, float depth) { return vector3d(u * depth, v * depth, depth); }

  render_data_descriptor descriptor;
};

TEST_F(occlusion_queries_test, a_sphere_touching_a_view_plane_is_in_the_view) {
  const vector4& p = g_occlusion_view.planes[1];
  const vector3d centre(-20, 0, 10);
  // The centre's distance outside the plane, used as the radius: with a 45 degree side plane, (-20
  // + 10) * 0.707 is about -7.07, so a radius of 7.07 just touches.
  const float touching = -(p.x * centre.x + p.y * centre.y + p.z * centre.z + p.w);
  ASSERT_GT(touching, 0.0f);
  EXPECT_TRUE(sphere_in_view(centre, touching));
  // The next smaller float is already too short, which pins the comparison as strict.
  EXPECT_FALSE(sphere_in_view(centre, std::nextafter(touching, 0.0f)));
  EXPECT_FALSE(sphere_in_view(vector3d(0, 0, -5), 1.0f));  // behind the near plane
}

TEST_F(occlusion_queries_test, a_sphere_reaching_to_near_the_eye_is_never_hidden) {
  finish_frame();
  // Set after finish_frame, so that the query reads these values and not the built grid.
  for (float& c : g_occlusion_grid.cells) c = 0.0f;  // as if everything were hidden
  // Depth 1 is less than 1.414 * radius 1, so the query answers before it looks at any cell. At
  // depth 100 the same sphere goes on to the grid and is hidden.
  EXPECT_TRUE(sphere_visible_in_grid(vector4(0, 0, 1, 1), 1.0f));
  EXPECT_FALSE(is_sphere_culled(vector3d(0, 0, 1), 1.0f));
  EXPECT_TRUE(is_sphere_culled(vector3d(0, 0, 100), 1.0f));
}

TEST_F(occlusion_queries_test, a_sphere_whose_image_fits_in_one_hidden_cell_is_hidden_whatever_its_neighbours_say) {
  occluder_at(30, -2, 2, -2, 2);
  finish_frame();
  for (float& c : g_occlusion_grid.cells) c = occlusion_nothing_hidden;
  // Tangent 0.0625 falls at 8 + 0.0625 * 8 = 8.5, so in column 8 and row 8. The sphere at depth
  // 100 needs 1.414 units of room and has 0.0625 * 100 = 6.25 to the cell's edges, so the open
  // neighbours are not sampled.
  g_occlusion_grid.cells[8 * 16 + 8] = 30.0f;
  const vector3d centre = at_tangents(0.5f * cell, 0.5f * cell, 100);
  EXPECT_FALSE(sphere_visible_in_grid(vector4(centre.x, centre.y, centre.z, 1), 1.0f));
  EXPECT_TRUE(is_sphere_culled(centre, 1.0f));
  EXPECT_TRUE(is_sphere_culled(centre, 1.0f, 0u));  // the callers' form of the test
  // In front of the occluder it shows.
  EXPECT_FALSE(is_sphere_culled(at_tangents(0.5f * cell, 0.5f * cell, 20), 1.0f));
}

TEST_F(occlusion_queries_test, a_sphere_reaching_past_its_occluders_edge_shows_and_one_within_it_is_hidden) {
  occluder_at(30, -2, 0, -2, 2);  // the left half of the view
  finish_frame();
  struct sphere_case {
    float u, v, depth, radius;
    bool culled;
  };
  // The edge lies at tangent 0. The first centre is at x = -1 and its radius of 3 carries it
  // across; the third is also at x = -1, but its radius of 0.5 stops short, so the sample ray
  // along the edge misses it. The fourth, at x = -20, reaches x = 10.
  const sphere_case cases[] = {
      {-0.01f, 0.26f, 100, 3.0f, false},  // crosses into the open half
      {-0.2f, 0.3f, 100, 3.0f, true},
      {-0.01f, 0.0f, 100, 0.5f, true},   // close to the edge but within it
      {-0.05f, -0.6f, 400, 30.0f, false},
      {-0.5f, 0.5f, 60, 10.0f, true},    // spans several hidden cells
      {0.4f, 0.0f, 100, 1.0f, false},
  };
  for (const sphere_case& c : cases)
    EXPECT_EQ(is_sphere_culled(at_tangents(c.u, c.v, c.depth), c.radius), c.culled) << c.u << " " << c.v;
}

TEST_F(occlusion_queries_test, with_no_occluders_everything_in_view_is_visible) {
  std::vector<occluder_box_record> none;
  descriptor.occluder_boxes.data = none.data();
  build_render_data_occluders(descriptor);
  std::mt19937 random(3);
  // Tangents under 0.99 keep the centres between the side planes, so a culled sphere would be the
  // grid's doing.
  std::uniform_real_distribution<float> tangent(-0.99f, 0.99f), depth(1, 900), radius(0, 20);
  for (int i = 0; i < 500; ++i) {
    const vector3d c = at_tangents(tangent(random), tangent(random), depth(random));
    ASSERT_FALSE(is_sphere_culled(c, radius(random))) << i;
  }
  vector4 q[4];
  flat_quad(q, -1, 1, -1, 1, 50);
  EXPECT_TRUE(quad_visible_against_occluders(q));
  flat_quad(q, -1, 1, -1, 1, -50);
  // With no occluder in the tree, this answer comes from the quad having no part in the view, not
  // from its being hidden.
  EXPECT_FALSE(quad_visible_against_occluders(q));  // behind the eye
}

TEST_F(occlusion_queries_test, a_face_just_behind_an_occluders_surface_shows_and_one_further_back_does_not) {
  // A slanted occluder (z = 30 + y / 3) whose depths span 23 to 37, and small
  // faces parallel to it, pushed back along its normal.
  vector4 occluder[4] = {vector4(-20, -20, 30 - 20.0f / 3, 1), vector4(20, -20, 30 - 20.0f / 3, 1),
                         vector4(20, 20, 30 + 20.0f / 3, 1), vector4(-20, 20, 30 + 20.0f / 3, 1)};
  ASSERT_TRUE(insert_occluder_quad(occluder));
  finish_frame();
  // The slope's normal is (0, -1/3, 1) before scaling; dividing by its length makes the offsets
  // below true distances.
  const float length = std::sqrt(1.0f + 1.0f / 9.0f);
  const float ny = -1.0f / 3.0f / length, nz = 1.0f / length;  // away from the eye
  struct face_case {
    float behind;
    bool visible;
  };
  // The faces lie between depths 28 and 32, inside the occluder's 23 to 37, so depth ranges alone
  // cannot decide and the distance to the surface does. With a tolerance of -0.3, a face at -0.2
  // shows and one at -0.4 does not; -0.5 behind means in front.
  for (const face_case& c : {face_case{0.2f, true}, face_case{0.4f, false}, face_case{-0.5f, true}}) {
    vector4 face[4];
    const float corners[4][2] = {{-3, -3}, {3, -3}, {3, 3}, {-3, 3}};
    for (int i = 0; i < 4; ++i) {
      const float x = corners[i][0], y = corners[i][1];
      face[i] = vector4(x, y + c.behind * ny, 30 + y / 3 + c.behind * nz, 1);
    }
    EXPECT_EQ(quad_visible_against_occluders(face), c.visible) << c.behind;
  }
  // A face beside the occluder shows, one far behind it does not.
  vector4 q[4];
  // It spans tangents 0.625 to 0.75 while the occluder ends near 20 / 30 = 0.667, so it is partly
  // covered; the part in open space is enough.
  flat_quad(q, 25, 30, -2, 2, 40);
  EXPECT_TRUE(quad_visible_against_occluders(q));
  // Its nearest depth, 200, is beyond the occluder's farthest, 37, so the leaf hides it without a
  // surface test.
  flat_quad(q, -5, 5, -5, 5, 200);
  EXPECT_FALSE(quad_visible_against_occluders(q));
}

TEST_F(occlusion_queries_test, thinning_keeps_the_visible_records_in_order_and_rewrites_the_counts) {
  occluder_at(30, -2, 0, -2, 2);  // the left half
  finish_frame();
  // Bounding spheres of four mesh sections: open, behind the eye, hidden,
  // open.
  float spheres[4][4] = {{40, 0, 100, 2}, {0, 0, -50, 2}, {-40, 0, 100, 2}, {10, 10, 60, 1}};
  region_mesh_record meshes[4];
  for (uint32_t i = 0; i < 4; ++i) meshes[i] = region_mesh_record{i, nullptr, spheres[i], nullptr};
  descriptor.region_meshes.data = meshes;
  descriptor.region_meshes.count = 4;
  // LOD sections' spheres are local to the entry's position.
  float local[4] = {0, 0, 0, 2};
  lod_record lods[3] = {{0, 0, nullptr, local, -40, 0, 100, 0}, {1, 0, nullptr, local, 40, 0, 100, 0},
                        {2, 0, nullptr, local, 0, 0, -50, 0}};
  descriptor.lod_records.data = lods;
  descriptor.lod_records.count = 3;
  occlude_region_sections(descriptor);
  occlude_lowlod_sections(descriptor);
  ASSERT_EQ(descriptor.region_meshes.count, 2u);
  EXPECT_EQ(meshes[0].mesh_index, 0u);
  // Record 3 has moved down into slot 1, over the record behind the eye.
  EXPECT_EQ(meshes[1].mesh_index, 3u);
  ASSERT_EQ(descriptor.lod_records.count, 1u);
  // Entry 0 moves to (-40, 0, 100), behind the occluder, and entry 2 lies behind the eye, so entry
  // 1 takes the first slot.
  EXPECT_EQ(lods[0].entry_index, 1u);
  EXPECT_EQ(lods[0].x, 40.0f);

  // A null list with count 0 must pass through without being read.
  render_data_descriptor empty = descriptor;
  empty.region_meshes = {nullptr, 0};
  empty.lod_records = {nullptr, 0};
  occlude_region_sections(empty);
  occlude_lowlod_sections(empty);
  EXPECT_EQ(empty.region_meshes.count, 0u);
  EXPECT_EQ(empty.lod_records.count, 0u);
}

TEST_F(occlusion_queries_test, spheres_with_no_place_on_the_grid_are_visible) {
  finish_frame();
  // Zero depths hide whatever reaches the grid test, so a visible answer below comes from the
  // check for finite tangents: 5 / 0 is infinite and 0 / 0 is no number. The last sphere's
  // tangent, 1e26, is finite, so it goes on and its cell number is bounded.
  for (float& c : g_occlusion_grid.cells) c = 0.0f;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // At the eye's own depth with radius 0, beside the eye and at it; and a
  // centre that is no number.
  EXPECT_TRUE(sphere_visible_in_grid(vector4(5, 0, 0, 1), 0.0f));
  EXPECT_TRUE(sphere_visible_in_grid(vector4(0, 0, 0, 1), 0.0f));
  EXPECT_TRUE(sphere_visible_in_grid(vector4(nan, 0, 10, 1), 1.0f));
  // Very near the eye's depth far to the side: the cell far outside the grid.
  EXPECT_FALSE(sphere_visible_in_grid(vector4(1e6f, 0, 1e-20f, 1), 0.0f));
}

// ---- conservativeness ----

struct v3 {
  float x, y, z;
};
v3 sub(v3 a, v3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
v3 cross(v3 a, v3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float dot(v3 a, v3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
v3 of(const vector4& v) { return {v.x, v.y, v.z}; }

// True when the segment from the eye to the point passes through the quad
// before reaching the point.
bool segment_blocked(v3 eye, v3 point, const vector4 (&q)[4]) {
  // Taken from three corners, so the quad must be flat. It is not scaled to unit length, which
  // cancels out in t.
  const v3 n = cross(sub(of(q[1]), of(q[0])), sub(of(q[2]), of(q[0])));
  const v3 direction = sub(point, eye);
  const float denominator = dot(n, direction);
  if (std::fabs(denominator) < 1e-12f) return false;
  const float t = dot(n, sub(of(q[0]), eye)) / denominator;
  // t is the fraction of the way to the point. Stopping short of 1 keeps a quad from blocking a
  // point on its own surface.
  if (!(t > 0.0f && t < 0.9999f)) return false;
  const v3 hit{eye.x + t * direction.x, eye.y + t * direction.y, eye.z + t * direction.z};
  // The hit is inside a convex quad when it lies on the same side of all four edges, whichever way
  // the corners wind; a hit exactly on an edge line counts for either side.
  int sign = 0;
  for (int i = 0; i < 4; ++i) {
    const float side = dot(cross(sub(of(q[(i + 1) & 3]), of(q[i])), sub(hit, of(q[i]))), n);
    const int s = side > 0 ? 1 : (side < 0 ? -1 : 0);
    if (s == 0) continue;
    if (sign == 0) sign = s;
    if (s != sign) return false;
  }
  return true;
}

// A generated city: blocks of buildings 40 units apart with streets between
// them, each building a turned box; the eye stands in a street.
std::vector<occluder_box_record> city(std::mt19937& random) {
  std::uniform_real_distribution<float> half(6, 14), height(8, 70), turn(-0.3f, 0.3f);
  std::vector<occluder_box_record> boxes;
  for (int i = -6; i <= 6; ++i)
    for (int j = -6; j <= 6; ++j) {
      const float a = turn(random), h = height(random);
      const float c = std::cos(a), s = std::sin(a), w = half(random), d = half(random);
      occluder_box_record b;
      // Centre height and vertical half-axis are both h / 2, so each building stands on y = 0. A
      // turned box reaches at most 14 * (0.955 + 0.296), about 17.5, from its centre line, so the
      // lines midway between blocks, 20 away, stay clear.
      b.centre = vector4(40.0f * i, h * 0.5f, 40.0f * j, 0);
      b.axis_a = vector4(w * c, 0, w * s, 0);
      b.axis_b = vector4(0, h * 0.5f, 0, 0);
      b.axis_c = vector4(-d * s, 0, d * c, 0);
      boxes.push_back(b);
    }
  return boxes;
}

TEST_F(occlusion_queries_test, rays_through_spheres_reported_hidden_meet_an_occluder) {
  std::mt19937 random(21);
  std::uniform_real_distribution<float> unit(0, 1);
  uint32_t hidden = 0, rays = 0, unblocked = 0;
  for (int view = 0; view < 24; ++view) {
    std::vector<occluder_box_record> boxes = city(random);
    const float eye[3] = {20.0f + 40.0f * static_cast<float>(view % 5 - 2), 1.7f + 10.0f * unit(random),
                          -100.0f + 200.0f * unit(random)};
    set_view(descriptor, eye, turned(6.2832f * unit(random), -0.15f + 0.3f * unit(random)), 1.0f, 0.75f);
    descriptor.occluder_boxes.data = boxes.data();
    descriptor.occluder_boxes.count = static_cast<uint32_t>(boxes.size());
    build_render_data_occluders(descriptor);
    const matrix4x4& m = descriptor.camera;
    const v3 e{eye[0], eye[1], eye[2]};
    for (int s = 0; s < 1500; ++s) {
      // The ranges match the tangents given to set_view, so the centres lie between the side
      // planes.
      const float u = (2 * unit(random) - 1) * 1.0f, v = (2 * unit(random) - 1) * 0.75f;
      const float depth = 5 + 300 * unit(random), r = 0.3f + 6 * unit(random);
      v3 c{eye[0], eye[1], eye[2]};
      for (int k = 0; k < 3; ++k) {
        // Steps along the camera's rows: u = 0.5 and v = 0 at depth 100 go 50 along the x row and
        // 100 along the view direction.
        const float offset = depth * (u * m.m[0][k] + v * m.m[1][k] + m.m[2][k]);
        (&c.x)[k] += offset;
      }
      // Only hidden answers are checked; calling a covered sphere visible is no error here.
      if (!is_sphere_culled(vector3d(c.x, c.y, c.z), r)) continue;
      ++hidden;
      // Points of the sphere that lie in the view.
      for (int k = 0, tries = 0; k < 12 && tries < 200; ++tries) {
        const v3 p{c.x + r * (2 * unit(random) - 1), c.y + r * (2 * unit(random) - 1),
                   c.z + r * (2 * unit(random) - 1)};
        const v3 d = sub(p, c);
        if (dot(d, d) > r * r) continue;
        bool in_view = true;
        for (const vector4& plane : descriptor.view_planes)
          in_view = in_view && plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w >= 0.0f;
        if (!in_view) continue;
        ++k;
        ++rays;
        bool blocked = false;
        // Tests the quads the build kept, not the city's boxes, since only those can justify a
        // hidden answer.
        for (uint32_t i = 0; i < g_occluder_quads.added && !blocked; ++i)
          blocked = segment_blocked(e, p, g_occluder_quads.quads[i]);
        if (!blocked) ++unblocked;
      }
    }
  }
  // Without enough hidden spheres the next check would prove little.
  ASSERT_GT(hidden, 2000u);
  // The grid query samples at most one ray per cell, so a small share, one ray in a hundred, may
  // slip past.
  EXPECT_LE(unblocked, rays / 100) << unblocked << " of " << rays << " rays through " << hidden << " hidden spheres";
}

}  // namespace

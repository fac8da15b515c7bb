#include "ai/pathfinding/navmesh/cell_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ai/pathfinding/navmesh/region_kit_test_support.h"
#include "crt/crt.h"

namespace {

// Navmesh 0: a floor of 2 x 1 quads of 3 units (cells 0-3, see
// qp_grid_floor). Navmesh 1: lone cells: 0 a ramp (code 68) rising along
// +x, 1 a wall facing +x, 2 a ceiling, 3 a floor with two neighbours
// pointing at one cell (wired by the test).
qp_graph shapes() {
  qp_graph g;
  g.navmeshes.push_back(qp_grid_floor(2, 1, 3.0f, {0, 0, 0}, 0, 0));
  qp_navmesh lone;
  lone.navmesh_id = 1;
  lone.vertices = {{0, 0, 0}, {2, 1, 0}, {0, 0, 2},            // ramp
                   {5, 0, 0}, {5, 2, 0}, {5, 2, 2},            // wall at x = 5
                   {0, 4, 0}, {2, 4, 0}, {2, 4, 2}};           // ceiling at y = 4
  qp_cell ramp, wall, ceiling;
  ramp.vertex[0] = 0, ramp.vertex[1] = 1, ramp.vertex[2] = 2, ramp.orientation = 0x44;
  wall.vertex[0] = 3, wall.vertex[1] = 4, wall.vertex[2] = 5, wall.orientation = 0x01;
  ceiling.vertex[0] = 6, ceiling.vertex[1] = 7, ceiling.vertex[2] = 8, ceiling.orientation = 0x08;
  lone.cells = {ramp, wall, ceiling};
  qp_compute_bounds(lone);
  g.navmeshes.push_back(lone);
  return g;
}

class CellGeometry : public ::testing::Test {
 protected:
  void SetUp() override {
    r = kit.add("shapes");
    graph = kit.load_and_bind(shapes(), r);
    ASSERT_NE(graph, nullptr);
  }
  navmesh_cell* floor(int i) { return graph->get_navmesh(0)->cells.data[i]; }
  navmesh_cell* lone(int i) { return graph->get_navmesh(1)->cells.data[i]; }

  region_kit kit;
  region* r = nullptr;
  ai_pf_region_graph* graph = nullptr;
};

void expect_vec(const vector3d& got, const vector3d& want, float tolerance = 1e-5f) {
  EXPECT_NEAR(got.x, want.x, tolerance);
  EXPECT_NEAR(got.y, want.y, tolerance);
  EXPECT_NEAR(got.z, want.z, tolerance);
}

TEST(CellGeometryHelpers, Passable) {
  struct row {
    uint8_t orientation;
    uint32_t flags;
    bool passable;
  } rows[] = {
      {0x04, 0, true},  {0x44, 0, true},  // a sloped floor is a floor
      {0x01, 0, false}, {0x01, 0x02, true}, {0x08, 0x04, true},
      {0x08, 0x01, false}, {0x20, 0x08, false},
  };
  for (const row& c : rows) {
    navmesh_cell cell{};
    cell.orientation = c.orientation;
    EXPECT_EQ(cell_passable(&cell, c.flags), c.passable) << int(c.orientation) << " " << c.flags;
  }
}

TEST(CellGeometryHelpers, PlaneAxesAndAxisIndex) {
  struct row {
    uint8_t code;
    int32_t n, u, v, axis_index;
  } rows[] = {
      {0x01, 0, 1, 2, 0}, {0x02, 0, 1, 2, 0}, {0x04, 1, 0, 2, 1}, {0x08, 1, 0, 2, 1},
      {0x10, 2, 0, 1, 2}, {0x20, 2, 0, 1, 2},
      // The axes go by the stored code, the axis index by the masked one.
      {0x44, 2, 0, 1, 1}, {0x41, 2, 0, 1, 0}, {0x00, 2, 0, 1, 1},
  };
  for (const row& c : rows) {
    navmesh_cell cell{};
    cell.orientation = c.code;
    int32_t n, u, v;
    cell_plane_axes(&cell, &n, &u, &v);
    EXPECT_EQ(n, c.n) << int(c.code);
    EXPECT_EQ(u, c.u) << int(c.code);
    EXPECT_EQ(v, c.v) << int(c.code);
    EXPECT_EQ(cell_axis_index(c.code), c.axis_index) << int(c.code);
  }
}

TEST(CellGeometryHelpers, FastLengthIsOneNewtonStep) {
  // One Newton step leaves at most about 0.2 % of error, always short of
  // the true inverse root, so the length comes out a little long.
  for (float d : {0.5f, 1.0f, 3.0f, 10.0f, 123.0f}) {
    const float got = fast_vector_length(vector3d(d, 0, 0));
    EXPECT_NEAR(got, d, d * 0.002f) << d;
    EXPECT_GE(got, d) << d;
  }
  EXPECT_EQ(fast_vector_length(vector3d(3, 0, 0)), 1.0f / fast_inverse_sqrt(9.0f));
  // Zero gives a tiny positive value, never infinity or NaN.
  const float zero = fast_vector_length(vector3d(0, 0, 0));
  EXPECT_GT(zero, 0.0f);
  EXPECT_LT(zero, 1e-18f);
}

TEST(CellGeometryHelpers, RoundedSegmentIntersection) {
  struct row {
    float a[2], b[2], c[2], d[2];
    bool crosses;
    float x, y;
  } rows[] = {
      // The diagonals of a 2-unit square cross at (1, 1); the routine's
      // rounding term of half the denominator moves each coordinate by 0.5.
      {{0, 0}, {2, 2}, {0, 2}, {2, 0}, true, 1.5f, 1.5f},
      {{0, 0}, {4, 0}, {1, -1}, {1, 1}, true, 1.5f, 0.5f},
      {{0, 0}, {2, 0}, {0, 1}, {2, 1}, false, 0, 0},  // parallel
      {{0, 0}, {1, 1}, {3, 0}, {3, 5}, false, 0, 0},  // apart
  };
  for (const row& c : rows) {
    float out[2] = {-7, -7};
    EXPECT_EQ(segment_intersection_2d_rounded(c.a, c.b, c.c, c.d, out), c.crosses);
    if (c.crosses) {
      EXPECT_FLOAT_EQ(out[0], c.x);
      EXPECT_FLOAT_EQ(out[1], c.y);
    }
  }
}

TEST(CellGeometryHelpers, PortalCrossingPoint) {
  const vector3d a(0, 0, 0), b(10, 0, 0);
  struct row {
    vector3d from, via, to;
    float clearance;
    vector3d want;
  } rows[] = {
      // Straight across the middle: where the walk crosses.
      {{4, 0, -5}, {4, 0, -5}, {4, 0, 5}, 1.0f, {4, 0, 0}},
      // A walk past the portal's end is pulled in to the clearance.
      {{-5, 0, -5}, {-5, 0, -5}, {-5, 0, 5}, 1.0f, {1, 0, 0}},
      {{15, 0, -5}, {15, 0, 5}, {15, 0, 5}, 2.0f, {8, 0, 0}},
      // A portal shorter than twice the clearance: its midpoint.
      {{4, 0, -5}, {4, 0, -5}, {4, 0, 5}, 6.0f, {5, 0, 0}},
  };
  for (const row& c : rows) {
    vector3d out;
    portal_crossing_point(out, a, b, c.from, c.via, c.to, c.clearance);
    expect_vec(out, c.want, 1e-4f);
  }
}

TEST_F(CellGeometry, EdgePointsAndApexLerp) {
  vector3d a, b, c;
  cell_edge_points(floor(0), 1, &a, &b, &c);  // cell 0 is (v0, v1, v4)
  expect_vec(a, {3, 0, 0});
  expect_vec(b, {3, 0, 3});
  expect_vec(c, {0, 0, 0});
  cell_edge_points(floor(0), 2, &a, &b, nullptr);
  expect_vec(a, {3, 0, 3});
  expect_vec(b, {0, 0, 0});

  struct row {
    int32_t edge;
    float t;
    vector3d p, q;
  } rows[] = {
      {0, 0.0f, {0, 0, 0}, {3, 0, 0}},
      {0, 1.0f, {3, 0, 3}, {3, 0, 3}},
      {0, 0.5f, {1.5f, 0, 1.5f}, {3, 0, 1.5f}},
      {1, 0.5f, {1.5f, 0, 0}, {1.5f, 0, 1.5f}},
  };
  for (const row& r : rows) {
    vector3d p, q;
    cell_lerp_edge_toward_apex(floor(0), r.edge, &p, &q, r.t);
    expect_vec(p, r.p);
    expect_vec(q, r.q);
  }
}

TEST_F(CellGeometry, CentroidUsesTheSinglePrecisionThird) {
  vector3d c;
  cell_centroid(floor(0), &c);
  EXPECT_EQ(c.x, 6.0f * 0.33333f);
  EXPECT_EQ(c.z, 3.0f * 0.33333f);
  EXPECT_NE(c.x, 2.0f);
}

TEST_F(CellGeometry, Normals) {
  struct row {
    int mesh, cell;
    bool ignore_slope;
    vector3d surface;
  } rows[] = {
      {0, 0, false, {0, 1, 0}},
      {1, 0, false, {-0.4472136f, 0.8944272f, 0}},  // the ramp: its own normal, turned up
      {1, 0, true, {0, 1, 0}},
      {1, 1, false, {1, 0, 0}},
      {1, 2, true, {0, -1, 0}},
  };
  for (const row& r : rows) {
    navmesh_cell* cell = r.mesh == 0 ? floor(r.cell) : lone(r.cell);
    vector3d n;
    cell_surface_normal(cell, &n, r.ignore_slope);
    expect_vec(n, r.surface);
  }
  // The plane normal is not normalised and looks to the coded side: the
  // floor's winding gives -y, turned to +y; the ceiling's already looks down.
  vector3d n;
  cell_plane_normal(floor(0), &n);
  expect_vec(n, {0, 9, 0});
  cell_plane_normal(lone(2), &n);
  expect_vec(n, {0, -4, 0});
  cell_plane_normal(lone(0), &n);
  expect_vec(n, {-2, 4, 0});
  float axis[4] = {9, 9, 9, 9};
  cell_axis_normal(lone(0), axis);
  EXPECT_NEAR(axis[1], 0.8944272f, 1e-5f);
  EXPECT_EQ(axis[3], 0.0f);
}

TEST_F(CellGeometry, EdgeToNeighbour) {
  struct row {
    int cell, neighbour;  // -1: null
    vector3d p;
    float min_length_sq;
    int32_t edge;
  } rows[] = {
      {0, 3, {0, 0, 0}, 1.0f, 1},
      {0, 1, {0, 0, 0}, 1.0f, 2},
      {0, 2, {0, 0, 0}, 1.0f, -1},  // not a neighbour
      {0, -1, {0, 0, 0}, 1.0f, 0},  // the open edge
      {2, -1, {6, 0, 1}, 1.0f, 1},  // two open edges: nearest midpoint to p
      {2, -1, {3, 0, -1}, 1.0f, 0},
      {2, -1, {6, 0, 1}, 100.0f, 0},  // too short to replace the first
  };
  for (const row& c : rows) {
    const navmesh_cell* n = c.neighbour < 0 ? nullptr : floor(c.neighbour);
    EXPECT_EQ(cell_edge_to_neighbor(floor(c.cell), n, c.p, c.min_length_sq), c.edge)
        << c.cell << " -> " << c.neighbour;
  }
}

TEST_F(CellGeometry, LineCrossesIsALineNotARay) {
  struct row {
    vector3d origin, direction;
    bool crosses;
  } rows[] = {
      {{2, 5, 1}, {0, -1, 0}, true},
      {{2, -5, 1}, {0, -1, 0}, true},  // behind the triangle, pointing away
      {{2, 5, 1}, {1, 0, 0}, false},   // parallel to it
      {{0.5f, 5, 2.5f}, {0, -1, 0}, false},  // over the other half of the quad
      {{3, 5, 0}, {0, 1, 0}, true},    // through a vertex
  };
  for (const row& c : rows) EXPECT_EQ(cell_line_crosses(floor(0), c.origin, c.direction), c.crosses);
}

TEST_F(CellGeometry, ClosestEdgePointAndBoundaryOffset) {
  struct row {
    vector3d point, edge_point, offset;
  } rows[] = {
      // Over the middle: on the cell, whatever the height.
      {{2, 0, 1}, {1.5f, 0, 1.5f}, {0, 0, 0}},
      {{2, 700, 1}, {1.5f, 0, 1.5f}, {0, 0, 0}},
      // Outside edge 0 (z < 0): back onto it, height kept in the offset.
      {{2, 3, -1}, {2, 0, 0}, {0, -3, 1}},
      // Outside the diagonal edge 2.
      {{0, 0, 2}, {1, 0, 1}, {1, 0, -1}},
  };
  for (const row& c : rows) {
    vector3d e, o;
    cell_closest_edge_point(floor(0), &e, c.point);
    cell_boundary_offset(floor(0), &o, c.point);
    expect_vec(e, c.edge_point);
    expect_vec(o, c.offset);
  }
}

TEST_F(CellGeometry, SegmentExit) {
  vector3d boundary(-9, -9, -9), vertex(-9, -9, -9);
  // From inside out through edge 0 (z = 0) near its end at x = 3.
  // The routine's rounding puts the crossing at (3, 0.5) rather than
  // (2.5, 0), which lies on edge 1.
  EXPECT_TRUE(cell_segment_exit(floor(0), {2.5f, 0, 1}, {2.5f, 0, -1}, &boundary, &vertex));
  expect_vec(boundary, {3, 0, 0.5f});
  expect_vec(vertex, {3, 0, 0});
  // Staying inside: false and the outputs untouched.
  boundary = vector3d(-9, -9, -9);
  EXPECT_FALSE(cell_segment_exit(floor(0), {2, 0, 0.5f}, {2.5f, 0, 1}, &boundary, nullptr));
  expect_vec(boundary, {-9, -9, -9});
  // Through two edges: the crossing nearest to a counts.
  EXPECT_TRUE(cell_segment_exit(floor(0), {2, 0, -1}, {2, 0, 5}, nullptr, &vertex));
  expect_vec(vertex, {3, 0, 0});
}

TEST_F(CellGeometry, OpenEdgeDistance) {
  navmesh_cell* floor_cell = floor(2);  // (v1, v2, v5): edges 0 and 1 open, 2 to cell 3
  struct row {
    navmesh_cell* cell;
    vector3d point;
    float value;
    int32_t edge;
  } rows[] = {
      // The last open edge is reported, not the nearest.
      {floor_cell, {4.5f, 0, 0}, 1.5f * 1.5f + 1.5f * 1.5f, 1},
      {floor(0), {1.5f, 0, 0}, 0.0f, 0},
      {lone(1), {5, 1, 1}, -1.0f, -1},  // a wall
  };
  for (const row& c : rows) {
    int32_t edge = -1;
    EXPECT_FLOAT_EQ(cell_open_edge_distance(c.cell, c.point, &edge), c.value);
    EXPECT_EQ(edge, c.edge);
  }
  // With all three neighbours there is no open edge.
  navmesh_cell inner = *floor(0);
  inner.neighbor[0] = floor(1);
  int32_t edge = 7;
  EXPECT_EQ(cell_open_edge_distance(&inner, {1, 0, 1}, &edge), -1.0f);
  EXPECT_EQ(edge, 7);
}

TEST_F(CellGeometry, DistancesAndPortalCosts) {
  EXPECT_EQ(cell_centroid_distance(floor(0), floor(0)), 0.0f);
  // Cells 0 and 2 are the same triangle 3 apart along x.
  vector3d c0, c2;
  cell_centroid(floor(0), &c0);
  cell_centroid(floor(2), &c2);
  EXPECT_NEAR(cell_centroid_distance(floor(0), floor(2)), 3.0f, 0.01f);
  EXPECT_EQ(cell_centroid_distance(floor(0), floor(2)), fast_vector_length(vector3d(c2.x - c0.x, 0, c2.z - c0.z)));
  EXPECT_NE(cell_centroid_distance(floor(0), floor(2)), std::sqrt(vector3d_length_squared(vector3d(c2.x - c0.x, 0, c2.z - c0.z))));

  vector3d m;
  cell_portal_midpoint(floor(0), &m, floor(1));
  expect_vec(m, {1.5f, 0, 1.5f});
  cell_portal_midpoint(floor(0), &m, floor(3));
  expect_vec(m, {3, 0, 1.5f});

  struct row {
    int m, prev, next;
    float portal, to_centre;
  } rows[] = {
      {0, 1, 3, 1.5f, 0},
      {0, 1, 0, 0.0f, 0.0f},
      {3, 0, 2, 1.5f, 0},
  };
  for (const row& r : rows) {
    const float cost = cell_portal_cost(floor(r.m), floor(r.prev), floor(r.next));
    const float centre = cell_portal_to_centre_cost(floor(r.m), floor(r.prev), floor(r.next));
    if (r.next == r.m) {
      EXPECT_EQ(cost, 0.0f);
      EXPECT_EQ(centre, 0.0f);
      continue;
    }
    vector3d from, to, c;
    cell_portal_midpoint(floor(r.m), &from, floor(r.prev));
    cell_portal_midpoint(floor(r.m), &to, floor(r.next));
    cell_centroid(floor(r.next), &c);
    EXPECT_EQ(cost, fast_vector_length(vector3d(to.x - from.x, to.y - from.y, to.z - from.z)));
    EXPECT_EQ(centre, fast_vector_length(vector3d(c.x - from.x, c.y - from.y, c.z - from.z)));
    if (r.portal > 0) {
      EXPECT_NEAR(cost, r.portal, 0.01f);
    }
  }
}

TEST_F(CellGeometry, PortalCrossing) {
  // Cell 0's portal toward cell 3 is its edge 1, x = 3 from z = 0 to 3.
  struct row {
    vector3d from, via, to;
    float clearance;
    vector3d want;
  } rows[] = {
      {{1, 0, 1}, {1, 0, 1}, {5, 0, 2}, 0.5f, {3, 0, 1.5f}},     // where the walk crosses
      {{2, 0, 0.2f}, {2, 0, 0.2f}, {4, 0, 0.2f}, 0.5f, {3, 0, 0.5f}},  // kept clear of the end
      {{2, 0, 1}, {2, 0, 1}, {4, 0, 1}, 2.0f, {3, 0, 1.5f}},     // too short for the clearance: the midpoint
  };
  for (const row& r : rows) {
    vector3d out;
    cell_portal_crossing(floor(0), &out, floor(3), r.from, r.via, r.to, r.clearance);
    expect_vec(out, r.want, 1e-4f);
  }
}

TEST_F(CellGeometry, VertexMatch) {
  struct row {
    int a, b;
    float sum;
    int32_t i, j;
  } rows[] = {
      {0, 1, 0.0f, 0, 2},  // shared edge (v0, v4): vertices 0 and 2 of cell 0
      {0, 0, 0.0f, 0, 1},
      {0, 2, 3.0f, 1, 0},  // one shared vertex (v1), then 3 to the next
  };
  for (const row& r : rows) {
    int32_t i = -1, j = -1;
    EXPECT_FLOAT_EQ(cell_vertex_match(floor(r.a), floor(r.b), &i, &j), r.sum) << r.a << " " << r.b;
    EXPECT_EQ(i, r.i) << r.a << " " << r.b;
    EXPECT_EQ(j, r.j) << r.a << " " << r.b;
  }
}

TEST_F(CellGeometry, RandomPoint) {
  // Spread 0: the midpoint of edge 0 whatever the draws; two draws each.
  srand(5);
  for (int k = 0; k < 4; ++k) {
    vector3d p;
    cell_random_point(floor(0), &p, 0.0f);
    expect_vec(p, {1.5f, 0, 0});
  }
  srand(5);
  for (int k = 0; k < 8; ++k) rand();
  const int after = rand();
  srand(5);
  for (int k = 0; k < 4; ++k) {
    vector3d p;
    cell_random_point(floor(0), &p, 0.0f);
  }
  EXPECT_EQ(rand(), after);
  // Spread 1 covers the triangle and stays inside it.
  for (int k = 0; k < 200; ++k) {
    vector3d p, o;
    cell_random_point(floor(0), &p, 1.0f);
    cell_boundary_offset(floor(0), &o, p);
    EXPECT_LT(vector3d_length_squared(o), 1e-8f);
  }
}

}  // namespace

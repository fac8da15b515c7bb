/*
 * Measures collision geometry in two passes: walkers hand each triangle of a mesh or hull to a
 * callback, and the callback adds its area and its area-weighted corner sum to a running total.
 * Centroids and areas are both read off that total, so they agree on which triangles count.
 * Geometry with no area falls back to the centre of its vertex box. The sphere half merges two
 * spheres into one and uses that to bound a double-sphere shape and, through it, a ragdoll part.
 * No state is kept between calls.
 */
#include "physics/game/props/shape_centroids.h"

#include <cmath>

#include "core/math/geometry/segment_geometry.h"
#include "physics/collision_geometry.h"
#include "physics/engine/gjk/gjk_geom.h"
#include "physics/game/physics_substep_stage.h"

namespace {

// Vertices are packed as three floats each, so vertex 2 is read from floats 6, 7 and 8. The index
// is not checked against a count.
vector3d vertex_at(const float* vertices, uint32_t i) {
  return vector3d(vertices[3 * i], vertices[3 * i + 1], vertices[3 * i + 2]);
}

// The caller must have tested that area_sum is above zero, because it is the divisor here.
vector3d centroid_of(const double* weighted_sum, double area_sum) {
  const float inv = static_cast<float>(1.0 / area_sum);
  return vector3d(static_cast<float>(weighted_sum[0]) * inv, static_cast<float>(weighted_sum[1]) * inv,
                  static_cast<float>(weighted_sum[2]) * inv);
}

// Runs f(a, b, c) over every triangle of the mesh's leaves in leaf order.
template <typename F>
void for_each_mesh_triangle(const cg_mesh* mesh, F&& f) {
  // Without a mesh or a bound block f is not called, so sums built on this walk stay at zero.
  if (mesh == nullptr || mesh->mesh == nullptr) return;
  const collision_mesh_block* block = mesh->mesh;
  const float* vertices = block->vertices();
  const uint16_t* indices = block->indices();
  const collision_mesh_leaf* leaves = block->leaves();
  for (uint32_t l = 0; l < block->leaf_count; ++l) {
    const collision_mesh_leaf& leaf = leaves[l];
    // Testing k + 2 against the count drops an incomplete tail: 7 indices give triangles at k = 0
    // and k = 3, and k = 6 stops the loop. A leaf with fewer than 3 indices gives none.
    for (uint32_t k = 0; k + 2 < leaf.index_count; k += 3) {
      const uint16_t* t = indices + leaf.first_index + k;
      f(vertex_at(vertices, t[0]), vertex_at(vertices, t[1]), vertex_at(vertices, t[2]));
    }
  }
}

template <typename F>
void for_each_hull_triangle(const cg_convex_hull_data* hull, F&& f) {
  if (hull == nullptr) return;
  for (uint32_t i = 0; i < hull->face_count; ++i) {
    const uint16_t* v = hull->faces[i].vertex;
    f(vertex_at(hull->vertices, v[0]), vertex_at(hull->vertices, v[1]), vertex_at(hull->vertices, v[2]));
  }
}

}  // namespace

void vertex_array_bounds(const float* vertices, uint32_t count, vector3d& out_extent, vector3d& out_centre) {
  // The seeds are inverted so that the first vertex replaces both ends. With count 0 they survive
  // and vertices is not read, which is why a null pointer is accepted then.
  float lo[3] = {1e7f, 1e7f, 1e7f};
  float hi[3] = {-1e7f, -1e7f, -1e7f};
  for (uint32_t i = 0; i < count; ++i)
    for (int a = 0; a < 3; ++a) {
      const float v = vertices[3 * i + a];
      if (v < lo[a]) lo[a] = v;
      if (v > hi[a]) hi[a] = v;
    }
  out_extent = vector3d(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]);
  out_centre = vector3d((hi[0] + lo[0]) * 0.5f, (hi[1] + lo[1]) * 0.5f, (hi[2] + lo[2]) * 0.5f);
}

void mesh_vertex_bounds(const cg_mesh* mesh, vector3d& out_extent, vector3d& out_centre) {
  const bool bound = mesh != nullptr && mesh->mesh != nullptr;
  vertex_array_bounds(bound ? mesh->mesh->vertices() : nullptr, bound ? mesh->mesh->vertex_count : 0, out_extent,
                      out_centre);
}

// The cross product of two edges has twice the triangle's area as its length. The corner sum over
// 3 is the centroid, so each entry adds centroid times area. For (0,0,0), (2,0,0), (0,2,0) the
// cross product is (0,0,4), the area 2 and the x entry 2 * 2/3 = 1.333; divided by the area that
// gives x = 0.667.
void triangle_centroid_accumulate(const vector3d& a, const vector3d& b, const vector3d& c, double* weighted_sum,
                                  double& area_sum) {
  const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
  const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
  const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
  const float area = static_cast<float>(std::sqrt(nx * nx + ny * ny + nz * nz) * 0.5);
  const double third = static_cast<double>(area) / 3.0;
  weighted_sum[0] += (static_cast<double>(a.x) + b.x + c.x) * third;
  weighted_sum[1] += (static_cast<double>(a.y) + b.y + c.y) * third;
  weighted_sum[2] += (static_cast<double>(a.z) + b.z + c.z) * third;
  area_sum += area;
}

namespace {

// The weighted sum and the area of every triangle a walker hands over.
struct surface_sums {
  double weighted[3] = {0, 0, 0};
  double area = 0;
};

// The walkers are function templates and cannot be passed as values, so the callers wrap them in
// lambdas. The callback holds s by reference, which works because the walk finishes before s is
// returned.
template <typename Walk, typename Geometry>
surface_sums surface_sums_of(Walk walk, const Geometry* geometry) {
  surface_sums s;
  walk(geometry, [&](const vector3d& a, const vector3d& b, const vector3d& c) {
    triangle_centroid_accumulate(a, b, c, s.weighted, s.area);
  });
  return s;
}

surface_sums mesh_sums(const cg_mesh* mesh) {
  return surface_sums_of([](const cg_mesh* m, auto&& f) { for_each_mesh_triangle(m, f); }, mesh);
}
surface_sums hull_sums(const cg_convex_hull_data* hull) {
  return surface_sums_of([](const cg_convex_hull_data* h, auto&& f) { for_each_hull_triangle(h, f); }, hull);
}

}  // namespace

void mesh_surface_centroid(vector3d& out, const cg_mesh* mesh) {
  const surface_sums s = mesh_sums(mesh);
  if (s.area > 0) {
    out = centroid_of(s.weighted, s.area);
    return;
  }
  // The box covers the block's whole vertex array, whether or not a leaf uses a vertex. For a null
  // mesh it gives centre 0.
  vector3d extent;
  mesh_vertex_bounds(mesh, extent, out);
}

float mesh_surface_area(const cg_mesh* mesh) { return static_cast<float>(mesh_sums(mesh).area); }

vector3d hull_surface_centroid(const cg_convex_hull_data* hull, vector3d& out) {
  const surface_sums s = hull_sums(hull);
  if (s.area > 0) {
    out = centroid_of(s.weighted, s.area);
  } else {
    vector3d extent;
    vertex_array_bounds(hull ? hull->vertices : nullptr, hull ? hull->vertex_count : 0, extent, out);
  }
  return out;
}

float hull_surface_area(const cg_convex_hull_data* hull) { return static_cast<float>(hull_sums(hull).area); }

void sphere_merge(const vector3d& c1, float r1, const vector3d& c2, float r2, vector3d& out_centre,
                  float& out_radius) {
  const float dx = c2.x - c1.x, dy = c2.y - c1.y, dz = c2.z - c1.z;
  const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  // Containment is tested first, so a sphere that already holds the other is returned unchanged.
  // For equal spheres at one spot this first test succeeds and the second sphere is taken.
  if (r2 >= d + r1) {
    out_centre = c2;
    out_radius = r2;
  } else if (r1 >= d + r2) {
    out_centre = c1;
    // Nearly coincident centres are caught here because the last branch divides by d.
    out_radius = r1;
  } else if (d < 1e-4f) {
    out_centre = c1;
    out_radius = r1 > r2 ? r1 : r2;
  } else {
    // The result spans the two far sides along the line of centres. With radius 3 at x = 0 and
    // radius 1 at x = 10, k is 0.2, the centre x is (10 - 2) / 2 = 4 and the radius 7, reaching
    // from -3 to 11.
    const float k = (r1 - r2) / d;
    out_centre = vector3d(((c1.x + c2.x) + k * (c1.x - c2.x)) * 0.5f, ((c1.y + c2.y) + k * (c1.y - c2.y)) * 0.5f,
                          ((c1.z + c2.z) + k * (c1.z - c2.z)) * 0.5f);
    out_radius = (r2 + d + r1) * 0.5f;
  }
}

void double_sphere_bounding_sphere(const phys_gjk_geom_double_sphere& shape, vector3d& out_centre,
                                   float& out_radius) {
  out_centre = vector3d(shape.centre_1.x, shape.centre_1.y, shape.centre_1.z);
  out_radius = shape.margin + shape.extra_1;
  // With a count below 2 the second centre and extra are ignored, whatever they hold.
  if (shape.sphere_count >= 2) {
    const vector3d c2(shape.centre_2.x, shape.centre_2.y, shape.centre_2.z);
    const vector3d c1 = out_centre;
    const float r1 = out_radius;
    sphere_merge(c1, r1, c2, shape.margin + shape.extra_2, out_centre, out_radius);
  }
  out_radius += 0.1f;
}

void ragdoll_part_bounding_sphere(phys_ragdoll_part& part) {
  // The kind is checked before the cast below. A part with no shape or another kind keeps the
  // bounds it had.
  if (part.shape == nullptr || part.shape->get_kind() != phys_gjk_kind_double_sphere) return;
  double_sphere_bounding_sphere(*static_cast<const phys_gjk_geom_double_sphere*>(part.shape), part.bounding_centre,
                                part.bounding_radius);
}

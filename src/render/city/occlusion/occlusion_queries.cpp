#include "render/city/occlusion/occlusion_queries.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/city/render_data/frame_render_data.h"
#include "render/city/occlusion/occluder_fragment.h"
#include "render/city/occlusion/occlusion_markers.h"
#include "render/city/occlusion/occlusion_state.h"
#include "render/city/render_data/render_data_descriptor.h"

namespace {

// Spheres reaching this close to the eye (in radii) are never hidden.
constexpr float near_reach = 1.414f;
// A face no farther than this behind an occluder's surface still shows.
constexpr float surface_tolerance = -0.3f;
// Cell coordinates far outside the grid all act the same; bounding them
// keeps the conversion to an index defined.
constexpr float cell_coordinate_limit = 1048576.0f;

int cell_index(float coordinate) {
  if (std::isnan(coordinate)) return static_cast<int>(cell_coordinate_limit);
  return static_cast<int>(std::floor(std::clamp(coordinate, -cell_coordinate_limit, cell_coordinate_limit)));
}

float grid_value(int column, int row) { return g_occlusion_grid.cells[column * occlusion_grid_resolution + row]; }

// The quad test may be asked from more than one thread.
thread_local fragment_scratch query_scratch;

// A sample ray through a grid line crossing, (k_u cw, k_v ch, 1), has its
// length's inverse taken from a table the thread fills for the frame's cell
// sizes; the values are the ones the sample would work out itself.
constexpr int grid_lines = occlusion_grid_resolution + 1;
constexpr int off_grid_line = -1000;
struct ray_length_table {
  float cw = 0.0f, ch = 0.0f;
  bool filled = false;
  float inverse[grid_lines][grid_lines];
};
thread_local ray_length_table ray_lengths;

float inverse_ray_length(float su, float sv) { return 1.0f / std::sqrt(su * su + sv * sv + 1.0f); }

const ray_length_table& ray_lengths_for(float cw, float ch) {
  ray_length_table& t = ray_lengths;
  if (!t.filled || t.cw != cw || t.ch != ch) {
    constexpr int half = occlusion_grid_resolution / 2;
    for (int i = 0; i < grid_lines; ++i)
      for (int j = 0; j < grid_lines; ++j)
        t.inverse[i][j] = inverse_ray_length(static_cast<float>(i - half) * cw, static_cast<float>(j - half) * ch);
    t.cw = cw;
    t.ch = ch;
    t.filled = true;
  }
  return t;
}


// Moves the records that pass down over those that do not, in order; the
// number kept.
template <class Record, class Visible>
uint32_t keep_visible(Record* records, uint32_t count, Visible visible) {
  uint32_t kept = 0;
  for (uint32_t i = 0; records != nullptr && i < count; ++i) {
    if (!visible(records[i])) continue;
    if (kept != i) records[kept] = records[i];
    ++kept;
  }
  return kept;
}

}  // namespace

bool sphere_in_view(const vector3d& centre, float radius) {
  for (const vector4& p : g_occlusion_view.planes)
    if (p.x * centre.x + p.y * centre.y + p.z * centre.z + p.w < -radius) return false;
  return true;
}

bool sphere_visible_in_grid(const vector4& centre, float r) {
  const occlusion_view& view = g_occlusion_view;
  const float x = occlusion_dot(view.axis_h, centre);
  const float y = occlusion_dot(view.axis_w, centre);
  const float z = occlusion_dot(view.forward_plane, centre);
  if (z < near_reach * r) return true;
  const float u = x / z, v = y / z;
  // A sphere at the eye's own depth (or a centre that is no number) has no
  // place on the grid: it may be seen.
  if (!std::isfinite(u) || !std::isfinite(v)) return true;
  const int ci = cell_index(view.half + u * view.scale_h);
  const int cj = cell_index(view.half + v * view.scale_v);
  const float length = std::sqrt(x * x + y * y + z * z);
  const float ez = z / length;
  constexpr int n = occlusion_grid_resolution;
  const bool centre_in_grid = ci >= 0 && ci < n && cj >= 0 && cj < n;
  if (centre_in_grid && grid_value(ci, cj) >= z - ez * r) return true;
  const float cw = view.cell_w, ch = view.cell_h;
  const float ui = static_cast<float>(ci - n / 2) * cw, vj = static_cast<float>(cj - n / 2) * ch;
  if (near_reach * r < (cw * 0.5f - std::fabs((u - ui) - cw * 0.5f)) * z &&
      near_reach * r < (ch * 0.5f - std::fabs((v - vj) - ch * 0.5f)) * z)
    return false;  // its image lies inside its own cell, hidden or outside the grid

  const int column0 = std::clamp(ci, 0, n - 1), row0 = std::clamp(cj, 0, n - 1);
  const ray_length_table& lengths = ray_lengths_for(cw, ch);
  // A sample's direction: its tangents and, where both lie on grid lines,
  // the lines' numbers from the grid's left or bottom edge.
  struct tangent {
    float value;
    int line;
  };
  // 0: the ray misses the sphere; 1: it meets it behind the cell's depth;
  // 2: the sphere shows through the cell.
  const float r2 = r * r;
  const auto& inverse_table = lengths.inverse;
  auto sample = [x, y, z, r2, &inverse_table](int column, int row, tangent tu, tangent tv) {
    const float su = tu.value, sv = tv.value;
    const float inverse = tu.line != off_grid_line && tv.line != off_grid_line ? inverse_table[tu.line][tv.line]
                                                                               : inverse_ray_length(su, sv);
    const float wx = su * inverse, wy = sv * inverse, wz = inverse;
    const float t = wx * x + wy * y + wz * z;
    const float dx = x - t * wx, dy = y - t * wy, dz = z - t * wz;
    const float d2 = dx * dx + dy * dy + dz * dz;
    if (d2 > r2) return 0;
    return (t - std::sqrt(r2 - d2)) * wz <= grid_value(column, row) ? 2 : 1;
  };
  // Grid line k (0 at the left or bottom edge) lies at tangent (k - n/2) times the cell size.
  auto on_line = [](int line, float cell) { return tangent{static_cast<float>(line - n / 2) * cell, line}; };
  auto column_u = [&](int column) {
    if (column == column0) {
      if (ci < 0) return on_line(0, cw);
      if (ci >= n) return on_line(n, cw);
      return tangent{u, off_grid_line};
    }
    return column < column0 ? on_line(column + 1, cw) : on_line(column, cw);
  };
  auto row_v = [&](int column, int row) {
    if (row < row0) return on_line(row + 1, ch);
    if (row > row0) return on_line(row, ch);
    if (cj >= n) return on_line(n, ch);
    if (cj >= 0 && ci >= n && column == column0) return tangent{v, off_grid_line};
    return on_line(row, ch);
  };
  // Scans one column: down from the centre row, then up from the row above
  // it, each run ending at its first miss. Returns 2 when the sphere shows,
  // 1 when some sample met it, 0 when none did.
  auto scan_column = [&](int column) {
    const tangent su = column_u(column);
    int met = 0;
    for (int row = row0; row >= 0; --row) {
      if (centre_in_grid && column == ci && row == cj) {
        met = 1;  // the centre cell, tested above: its ray meets the sphere
        continue;
      }
      const int s = sample(column, row, su, row_v(column, row));
      if (s == 2) return 2;
      if (s == 0) break;
      met = 1;
    }
    for (int row = row0 + 1; row < n; ++row) {
      const int s = sample(column, row, su, row_v(column, row));
      if (s == 2) return 2;
      if (s == 0) break;
      met = 1;
    }
    return met;
  };
  for (int column = column0; column >= 0; --column) {
    const int s = scan_column(column);
    if (s == 2) return true;
    if (s == 0) break;
  }
  for (int column = column0 + 1; column < n; ++column) {
    const int s = scan_column(column);
    if (s == 2) return true;
    if (s == 0) break;
  }
  return false;
}

bool is_sphere_culled(const vector3d& centre, float radius) {
  if (!sphere_in_view(centre, radius)) return true;
  return !sphere_visible_in_grid(vector4(centre.x, centre.y, centre.z, 1.0f), radius);
}

bool is_bounding_sphere_culled(const float* sphere) {
  return is_sphere_culled(vector3d(sphere[0], sphere[1], sphere[2]), sphere[3]);
}

bool quad_visible_against_occluders(const vector4 (&corners)[4]) {
  const occluder_tree& tree = g_occluder_tree;
  fragment_scratch& scratch = query_scratch;
  scratch.reset();
  const fragment_bounds bounds = fragment_bounds_of(corners);
  fragment start;
  if (!fragment_from_quad(scratch, corners, bounds, start)) return false;
  float zmin = occluder_open_depth, zmax = -occluder_open_depth;
  for (uint32_t i = 0; i < start.count; ++i) {
    const float depth = occlusion_dot(g_occlusion_view.depth_plane, scratch.vertex(start, i));
    zmin = std::min(zmin, depth);
    zmax = std::max(zmax, depth);
  }
  bool visible = false;
  auto at_node = [&](int16_t node, const fragment&) {
    if (zmax < tree.node_min_depth[node]) {
      visible = true;  // in front of everything below the node
      return walk_step::stop;
    }
    if (tree.node_max_depth[node] < zmin) return walk_step::finished;  // behind everything below it
    return walk_step::go_on;
  };
  auto at_leaf = [&](int16_t*, int16_t leaf, const fragment& f) {
    if (zmax < tree.leaf_min_depth[leaf]) {
      visible = true;
      return walk_step::stop;
    }
    if (tree.leaf_max_depth[leaf] < zmin) return walk_step::go_on;  // hidden by this occluder
    const vector4& surface = tree.planes[leaf];
    const float s = occlusion_dot(surface, bounds.centre);
    if (s * s < bounds.radius_squared) {
      for (uint32_t i = 0; i < f.count; ++i)
        if (occlusion_dot(surface, scratch.vertex(f, i)) > surface_tolerance) {
          visible = true;
          return walk_step::stop;
        }
      return walk_step::go_on;
    }
    if (s >= 0.0f) {
      visible = true;
      return walk_step::stop;
    }
    return walk_step::go_on;
  };
  bool overflowed = false;
  int16_t root = tree.root;
  fragment_walk(scratch, &root, start, bounds, false, false, overflowed, at_node, at_leaf);
  return visible || overflowed;
}

void occlude_region_sections(render_data_descriptor& descriptor) {
  occlusion_marker("occlude_region_sections");
  // A section's first four floats are its bounding sphere.
  descriptor.region_meshes.count = keep_visible(
      static_cast<region_mesh_record*>(descriptor.region_meshes.data), descriptor.region_meshes.count,
      [](const region_mesh_record& r) { return !is_bounding_sphere_culled(static_cast<const float*>(r.section)); });
}

void occlude_lowlod_sections(render_data_descriptor& descriptor) {
  occlusion_marker("occlude_lowlod_sections");
  // The sphere is local to its entry: moved by the entry's position.
  descriptor.lod_records.count = keep_visible(
      static_cast<lod_record*>(descriptor.lod_records.data), descriptor.lod_records.count, [](const lod_record& r) {
        const auto* sphere = static_cast<const float*>(r.section);
        return !is_sphere_culled(vector3d(sphere[0] + r.x, sphere[1] + r.y, sphere[2] + r.z), sphere[3]);
      });
}

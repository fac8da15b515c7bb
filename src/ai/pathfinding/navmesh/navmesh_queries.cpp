/*
 * Answers geometric questions about navmesh triangles and builds the wider searches on them. The
 * base is cell_contains_point, a signed plane distance followed by a line-triangle test; the mesh,
 * region and walk queries rely on it to decide which cell a point belongs to. Edge work (nearest
 * point, clipping, walking) is solved in two dimensions with the cell's axis dropped, then mapped
 * back onto the 3D edge. Queries that begin with a bare point pick a region first, check that it
 * is loaded, and only then fetch its graph. No state is kept between calls.
 */
#include "ai/pathfinding/navmesh/navmesh_queries.h"

#include <cfloat>
#include <cmath>
#include <vector>

#include "ai/pathfinding/navmesh/cell_geometry.h"
#include "ai/pathfinding/navmesh/pf_region_services.h"
#include "ai/pathfinding/navmesh/region_graph.h"

namespace {

// Inclusive: a signed distance of exactly -1.0 still counts, -1.5 does not.
constexpr float behind_limit = -1.0f;   // how far behind its face a point still stands on a cell
constexpr float height_limit = 600.0f;  // how far from its plane at most
// 0.7 is the cosine of about 45.6 degrees.
constexpr float agreement = 0.7f;       // cosine: normals that count as one direction
// 0.15 is the sine of about 8.6 degrees, measured between the line joining two centroids and the
// first cell's plane.
constexpr float level_limit = 0.15f;    // sine of the steepest rise between cells of one surface
// Bounds the walk even where neighbour links would lead it round in a circle.
constexpr int32_t walk_step_limit = 100;

vector3d sub(const vector3d& a, const vector3d& b) { return vector3d(a.x - b.x, a.y - b.y, a.z - b.z); }
vector3d cross(const vector3d& a, const vector3d& b) {
  return vector3d(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
float component(const vector3d& v, int32_t axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

// Goes through the owner, so has_geometry must have passed for the cell beforehand.
const vector3d& vertex(const navmesh_cell* cell, uint32_t k) { return cell->owner->cell_vertex(cell, k); }

// The two coordinates that remain when the axis is dropped.
struct plane2 {
  int32_t u, v;
  // Dropping 0 leaves y and z, dropping 1 leaves x and z, dropping 2 leaves x and y.
  explicit plane2(int32_t dropped) : u(dropped == 0 ? 1 : 0), v(dropped == 2 ? 1 : 2) {}
  float du(const vector3d& a, const vector3d& b) const { return component(b, u) - component(a, u); }
  float dv(const vector3d& a, const vector3d& b) const { return component(b, v) - component(a, v); }
};

vector3d lerp(const vector3d& a, const vector3d& b, float t) {
  return vector3d(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}

// The point of segment a-b nearest to p in the plane, mapped back onto a-b:
// the parameter clamped, its ends taken below 0 and above 1.
vector3d closest_on_edge(const plane2& pl, const vector3d& a, const vector3d& b, const vector3d& p) {
  const float eu = pl.du(a, b), ev = pl.dv(a, b);
  const float length_sq = eu * eu + ev * ev;
  // Written as a negated test so that a NaN length ends here too, not only an edge that shrinks to
  // a point in the plane.
  if (!(length_sq > 0.0f)) return a;
  // Projects p onto the edge using the two kept coordinates alone; lerp then applies the same t to
  // all three, so the result takes its height from the edge and not from p.
  const float t = (pl.du(a, p) * eu + pl.dv(a, p) * ev) / length_sq;
  if (t < 0.0f) return a;
  if (t > 1.0f) return b;
  return lerp(a, b, t);
}

// Where segment p-q crosses edge a-b in the plane, within both; the point
// lies on the edge. Parallel segments never cross.
bool edge_crossing(const plane2& pl, const vector3d& p, const vector3d& q, const vector3d& a, const vector3d& b,
                   vector3d* out) {
  const float ru = pl.du(p, q), rv = pl.dv(p, q);
  const float su = pl.du(a, b), sv = pl.dv(a, b);
  // Solves p + t(q - p) = a + s(b - a) by cross products. With p (-1, 0.5), q (3, 0.5) and the
  // edge (2, 0) to (2, 2), the denominator is 8, t = 6 / 8 = 0.75 and s = 2 / 8 = 0.25, which
  // gives (2, 0.5).
  const float denominator = ru * sv - rv * su;
  if (std::fabs(denominator) < 1e-12f) return false;
  const float wu = pl.du(p, a), wv = pl.dv(p, a);
  const float t = (wu * sv - wv * su) / denominator;  // along p-q
  const float s = (wu * rv - wv * ru) / denominator;  // along a-b
  // Both ranges include their ends, so a segment through a shared vertex can cross two edges of
  // one cell.
  if (t < 0.0f || t > 1.0f || s < 0.0f || s > 1.0f) return false;
  *out = lerp(a, b, s);
  return true;
}

bool has_geometry(const navmesh_cell* cell) { return cell != nullptr && cell->owner != nullptr; }

// The signed distance of the point from the cell's plane and the unnormalised
// plane normal; false for a degenerate or unusable cell.
bool plane_distance(const navmesh_cell* cell, const vector3d& point, vector3d* normal, float* distance) {
  // The cell pointer is used unchecked here; the caller has to pass has_geometry first.
  if (!cell->usable()) return false;
  cell_plane_normal(cell, normal);
  const float length_sq = vector3d_length_squared(*normal);
  if (!(length_sq >= 1e-12f)) return false;
  // Plane constant for the unnormalised normal; dividing by the normal's length afterwards turns
  // the sum into a true distance.
  const float d = -vector3d_dot(*normal, vertex(cell, 0));
  *distance = (vector3d_dot(*normal, point) + d) / std::sqrt(length_sq);
  return true;
}

// Serves the direction test of mode 1 and the transition side vector, while surface_normal serves
// the comparisons between cells.
vector3d axis_normal(const navmesh_cell* cell) {
  vector3d n;
  cell_surface_normal(cell, &n, true);
  return n;
}

vector3d surface_normal(const navmesh_cell* cell) {
  vector3d n;
  cell_surface_normal(cell, &n, false);
  return n;
}

vector3d nearest_edge_point(const navmesh_cell* cell, const vector3d& point) {
  const plane2 pl(cell_axis_index(cell->orientation));
  vector3d best(0, 0, 0);
  float best_sq = FLT_MAX;
  for (uint32_t e = 0; e < 3; ++e) {
    const vector3d c = closest_on_edge(pl, vertex(cell, e), vertex(cell, (e + 1) % 3), point);
    // The nearest point on each edge is found in the plane, but the edges are compared by full 3D
    // distance, height included.
    const float d = vector3d_length_squared(sub(c, point));
    // Taking edge 0 unconditionally means the result is a point of the cell even if no distance
    // compares below FLT_MAX.
    if (e == 0 || d < best_sq) {
      best = c;
      best_sq = d;
    }
  }
  return best;
}

bool region_usable(const region* r) { return r != nullptr && ai_world().pf_is_loaded(r); }

}  // namespace

bool cell_contains_point(const navmesh_cell* cell, const vector3d& point, float* signed_distance,
                         const vector3d& direction, int32_t mode) {
  if (!has_geometry(cell)) return false;
  // Leaves before signed_distance is written, so the caller's value stays as it was; past this
  // point it is written even when the answer is false.
  if (mode == 1 && vector3d_dot(axis_normal(cell), direction) < agreement) return false;
  vector3d n;
  float distance;
  if (!plane_distance(cell, point, &n, &distance)) {
    // Nothing stands on a cell without a plane; nothing is near it either.
    if (signed_distance != nullptr) *signed_distance = FLT_MAX;
    return false;
  }
  if (signed_distance != nullptr) *signed_distance = distance;
  // The first test already cuts off everything below -1.0, so the 600 limit takes effect only in
  // front of the face.
  if (distance < behind_limit || std::fabs(distance) > height_limit) return false;
  // The line through the point along the normal against the triangle.
  const vector3d& a = vertex(cell, 0);
  const vector3d e1 = sub(vertex(cell, 1), a);
  const vector3d e2 = sub(vertex(cell, 2), a);
  // Here n is the line's direction. Its length appears in det and in both numerators and cancels,
  // so it needs no normalising. For the triangle (0,0,0) (3,0,0) (3,0,3) and the point (2,5,1), u
  // = 1/3 and v = 1/3, whose sum 2/3 is within 1: inside.
  const vector3d p = cross(n, e2);
  const float det = vector3d_dot(e1, p);
  // det grows with both the normal's length and the triangle's area, so a very small triangle can
  // have a plane and still contain nothing.
  if (std::fabs(det) < 0.0001f) return false;
  const vector3d t = sub(point, a);
  const float u = vector3d_dot(t, p) / det;
  if (u < 0.0f || u > 1.0f) return false;
  const vector3d q = cross(t, e1);
  const float v = vector3d_dot(n, q) / det;
  return v >= 0.0f && u + v <= 1.0f;
}

vector3d cell_closest_point(const navmesh_cell* cell, const vector3d& point, bool accept_inside) {
  if (!has_geometry(cell)) return vector3d(0, 0, 0);
  // Returns the point with its own height, not dropped onto the plane.
  if (accept_inside && cell_contains_point(cell, point, nullptr, world_up, 0)) return point;
  return nearest_edge_point(cell, point);
}

float cell_distance_to_point(const navmesh_cell* cell, const vector3d& point, bool* over) {
  if (over != nullptr) *over = false;
  if (!has_geometry(cell)) return FLT_MAX;
  float distance = FLT_MAX;
  if (cell_contains_point(cell, point, &distance, world_up, 0)) {
    if (over != nullptr) *over = true;
    return distance;
  }
  // The containment test leaves FLT_MAX only when the plane could not be measured; a point merely
  // beside the cell has a real distance by now.
  if (distance == FLT_MAX) return FLT_MAX;  // no plane
  const float to_edge = std::sqrt(vector3d_length_squared(sub(nearest_edge_point(cell, point), point)));
  // A ranking value, not a straight-line distance: the height is already part of to_edge and is
  // added again. For (4,2,1) beside the edge point (3,0,1) it is sqrt(5) + 2, about 4.24.
  return to_edge + std::fabs(distance);
}

bool cell_clip_segment(const navmesh_cell* cell, const vector3d& a, const vector3d& b, vector3d* entry,
                       vector3d* exit) {
  if (!has_geometry(cell)) return false;
  // Remembers which end lay over the cell, and so which output a third crossing may replace.
  enum { taken_none, taken_a, taken_b } last = taken_none;
  bool have_entry = false, have_exit = false;
  if (cell_contains_point(cell, a, nullptr, world_up, 0)) {
    *entry = a;
    have_entry = true;
    last = taken_a;
  }
  if (cell_contains_point(cell, b, nullptr, world_up, 0)) {
    *exit = b;
    have_exit = true;
    last = taken_b;
  }
  if (have_entry && have_exit) return true;
  const plane2 pl(cell_axis_index(cell->orientation));
  // Crossings fill the free outputs in edge order, not in order along a-b, so with both ends
  // outside the cell entry need not be the one nearer a.
  for (uint32_t e = 0; e < 3; ++e) {
    vector3d crossing;
    if (!edge_crossing(pl, a, b, vertex(cell, e), vertex(cell, (e + 1) % 3), &crossing)) continue;
    if (!have_entry) {
      *entry = crossing;
      have_entry = true;
    } else if (!have_exit) {
      *exit = crossing;
      have_exit = true;
    } else if (last == taken_a) {
      *entry = crossing;
    } else if (last == taken_b) {
      *exit = crossing;
    }
  }
  // On false, one of the outputs may already have been written.
  return have_entry && have_exit;
}

bool cells_on_same_surface(const navmesh_cell* a, const navmesh_cell* b) {
  if (!has_geometry(a) || !has_geometry(b)) return false;
  // Comes before the identity test on purpose: a cell of an unloaded region does not even match
  // itself.
  if (!region_usable(a->owner->owner_region) || !region_usable(b->owner->owner_region)) return false;
  if (a == b) return true;
  if (a->owner != b->owner) return false;
  const vector3d na = surface_normal(a);
  if (vector3d_dot(na, surface_normal(b)) < agreement) return false;
  vector3d ca, cb;
  cell_centroid(a, &ca);
  cell_centroid(b, &cb);
  vector3d towards = sub(cb, ca);
  towards.normalize();
  // The sine of the angle at which b's centroid rises from a's plane. With centroids 0.471 apart
  // horizontally, a rise of 0.067 gives 0.14 and passes, while 0.077 gives 0.16 and fails. Only
  // a's normal is used, so swapping the cells can change the result.
  const float rise = vector3d_dot(towards, na);
  return rise > -level_limit && rise < level_limit;
}

vector3d cell_transition_side_vector(const navmesh_cell* cell, int32_t transition_code) {
  float sign = 0.0f;
  // Code 10 and everything outside 1 to 14 reach the default and yield the zero vector, the same
  // answer as a null cell.
  switch (transition_code) {
    case 3: case 4: case 6: case 9: case 11: case 12: sign = 1.0f; break;
    case 1: case 2: case 5: case 7: case 8: case 13: case 14: sign = -1.0f; break;
    default: return vector3d(0, 0, 0);
  }
  if (cell == nullptr) return vector3d(0, 0, 0);
  const vector3d n = axis_normal(cell);
  return vector3d(n.x * sign, n.y * sign, n.z * sign);
}

bool navmesh_find_cell(const navmesh* mesh, const vector3d& point, navmesh_cell** out_cell, const vector3d& direction,
                       int32_t mode, const navmesh** nearest_navmesh, navmesh_cell** nearest_cell, float* best_value,
                       float* best_distance, bool use_mask, uint32_t mask) {
  // One shared bit is enough; the kind need not hold the whole mask.
  const auto passes_mask = [&](const navmesh_cell* c) { return !use_mask || (c->kind & mask) != 0; };
  navmesh_cell* best = nullptr;
  float best_signed = FLT_MAX;
  const uint32_t count = mesh != nullptr ? mesh->cell_count() : 0;
  for (uint32_t i = 0; i < count; ++i) {
    navmesh_cell* c = mesh->cells[i];
    float distance = FLT_MAX;
    if (c == nullptr || !c->usable() || !cell_contains_point(c, point, &distance, direction, mode) || !passes_mask(c))
      continue;
    // Compares signed values, not magnitudes: at -0.5 a face above the point beats one at +0.2
    // below it. On a tie the earlier cell stays.
    if (distance < best_signed) {
      best_signed = distance;
      best = c;
    }
  }
  if (best != nullptr) {
    if (out_cell != nullptr) *out_cell = best;
    if (best_value != nullptr) *best_value = best_signed;
    if (best_distance != nullptr) *best_distance = best_signed;
    return true;
  }
  if (out_cell != nullptr) *out_cell = nullptr;
  if (best_value != nullptr) *best_value = FLT_MAX;
  if (best_distance != nullptr) *best_distance = FLT_MAX;
  // The second pass depends on nearest_navmesh alone; passing only nearest_cell does not start it.
  if (nearest_navmesh == nullptr) return false;
  navmesh_cell* nearest = nullptr;
  float nearest_sq = FLT_MAX;
  for (uint32_t i = 0; i < count; ++i) {
    navmesh_cell* c = mesh->cells[i];
    if (c == nullptr || !c->usable() || !passes_mask(c)) continue;
    vector3d offset;
    cell_boundary_offset(c, &offset, point);
    // Height is ignored, so cells of stacked floors can tie here, and the first one then stays.
    const float d = offset.x * offset.x + offset.z * offset.z;
    if (d < nearest_sq) {
      nearest_sq = d;
      nearest = c;
    }
  }
  if (nearest != nullptr) {
    *nearest_navmesh = mesh;
    if (nearest_cell != nullptr) *nearest_cell = nearest;
    // best_value changes meaning here: a squared horizontal distance, where a hit gives a signed
    // plane distance. best_distance remains FLT_MAX.
    if (best_value != nullptr) *best_value = nearest_sq;
  }
  return false;
}

navmesh* region_data_find_cell(const ai_pf_region_graph* graph, const vector3d& point, navmesh_cell** out_cell,
                               const vector3d& direction, int32_t mode, float* out_distance, bool use_mask,
                               uint32_t mask) {
  navmesh* chosen = nullptr;
  navmesh_cell* chosen_cell = nullptr;
  float chosen_distance = 0.0f;
  const uint32_t count = graph != nullptr ? graph->navmesh_count() : 0;
  for (uint32_t m = 0; m < count; ++m) {
    navmesh* mesh = graph->get_navmesh(m);
    navmesh_cell* cell = nullptr;
    float distance = FLT_MAX;
    // The null nearest_navmesh keeps each miss to a single pass over the mesh's cells.
    if (mesh == nullptr ||
        !navmesh_find_cell(mesh, point, &cell, direction, mode, nullptr, nullptr, nullptr, &distance, use_mask, mask))
      continue;
    // The null test lets the first hit in whatever its distance, since chosen_distance starts at 0
    // and a positive distance would never be below it.
    if (chosen == nullptr || distance < chosen_distance) {
      chosen = mesh;
      chosen_cell = cell;
      chosen_distance = distance;
    }
  }
  if (out_cell != nullptr) *out_cell = chosen_cell;
  // 0 is also a valid distance for a point on a face, so callers must tell a miss by the returned
  // null.
  if (out_distance != nullptr) *out_distance = chosen_distance;
  return chosen;
}

vector3d closest_point_on_navigation(const vector3d& point, const vector3d& direction) {
  const region* r = find_pathfinding_region(point);
  if (!region_usable(r)) return point;
  const auto* graph = static_cast<const ai_pf_region_graph*>(ai_world().pf_get_pathfinding_data(r));
  if (graph == nullptr) return point;
  navmesh_cell* over = nullptr;
  if (region_data_find_cell(graph, point, &over, direction, 0, nullptr, false, 0) != nullptr) return point;
  vector3d best = point;
  float best_d2 = FLT_MAX;
  for (uint32_t m = 0; m < graph->navmesh_count(); ++m) {
    const navmesh* mesh = graph->get_navmesh(m);
    const uint32_t count = mesh != nullptr ? mesh->cell_count() : 0;
    for (uint32_t i = 0; i < count; ++i) {
      const navmesh_cell* c = mesh->cells[i];
      if (c == nullptr || !c->usable()) continue;
      // No cell of this region contains the point by now, so the inside test is skipped and the
      // edges are searched directly.
      const vector3d q = cell_closest_point(c, point, false);
      const float dx = q.x - point.x, dy = q.y - point.y, dz = q.z - point.z;
      const float d2 = dx * dx + dy * dy + dz * dz;
      // An earlier cell keeps a tie, as the cells' own edge search does.
      if (d2 < best_d2) {
        best_d2 = d2;
        best = q;
      }
    }
  }
  return best;
}

region* find_pathfinding_region(const vector3d& point) {
  std::vector<region*> found;
  ai_world().pf_find_regions_at_point(point, &found);
  // Looks at the flag only, not at whether the region is loaded; the callers here check
  // region_usable on the result.
  const auto eligible = [](const region* r) {
    return r != nullptr && (ai_world().pf_flags(r) & pf_region_flag_has_pathfinding) != 0;
  };
  if (found.size() == 1) return eligible(found[0]) ? found[0] : nullptr;
  region* winner = nullptr;
  float winner_margin = 0.0f;
  for (region* r : found) {
    if (!eligible(r)) continue;
    vector3d c[8];
    ai_world().pf_box_corners(r, c);
    // The smallest horizontal distance to a side face; height does not count. It relies on corner
    // 2 having the opposite x to corner 0, and corner 1 the opposite z. At x 9.5, z 5, a box
    // spanning x 0 to 10 and z 0 to 10 gives 0.5, and one spanning x 8 to 30 gives 1.5 and wins.
    const float margin = std::fmin(std::fmin(std::fabs(point.x - c[0].x), std::fabs(point.x - c[2].x)),
                                   std::fmin(std::fabs(point.z - c[0].z), std::fabs(point.z - c[1].z)));
    if (winner == nullptr || margin > winner_margin) {
      winner = r;
      winner_margin = margin;
    }
  }
  return winner;
}

bool walk_cells_toward_point(const vector3d& start, const vector3d& target, const navmesh_cell* start_cell,
                             const vector3d& direction, int32_t mode, const navmesh_cell** end_cell) {
  const navmesh_cell* cell = start_cell;
  // A given start cell skips the region lookup, and start is not checked to lie over it.
  if (cell == nullptr) {
    const region* r = find_pathfinding_region(start);
    if (!region_usable(r)) return false;
    const auto* graph = static_cast<const ai_pf_region_graph*>(ai_world().pf_get_pathfinding_data(r));
    if (graph == nullptr) return false;
    navmesh_cell* found = nullptr;
    if (region_data_find_cell(graph, start, &found, direction, mode, nullptr, false, 0) == nullptr) return false;
    cell = found;
  }
  if (!has_geometry(cell)) return false;
  // Fixed for the whole walk: each next cell is compared with the first one, so many small bends
  // cannot add up to a different surface.
  const vector3d reference = surface_normal(cell);
  vector3d position = start;
  int32_t entry_edge = -1;
  for (int32_t steps = 0;;) {
    if (cell_contains_point(cell, target, nullptr, direction, mode)) {
      if (end_cell != nullptr) *end_cell = cell;
      return true;
    }
    const plane2 pl(cell_axis_index(cell->orientation));
    const navmesh_cell* next = nullptr;
    vector3d crossing(0, 0, 0);
    for (int32_t e = 0; e < 3; ++e) {
      // The position lies on the edge just crossed, so testing it again would find a crossing at
      // once and send the walk back.
      if (e == entry_edge) continue;
      if (!edge_crossing(pl, position, target, vertex(cell, static_cast<uint32_t>(e)),
                         vertex(cell, static_cast<uint32_t>((e + 1) % 3)), &crossing))
        continue;
      next = cell->neighbor[e];
      if (next != nullptr && (!has_geometry(next) || !next->usable() ||
                              vector3d_dot(surface_normal(next), reference) < agreement))
        next = nullptr;
      // The first crossed edge decides: if it has no acceptable neighbour the walk ends, and no
      // other edge is tried.
      break;
    }
    if (next != nullptr) {
      // Neighbour links are stored per cell, so the shared edge has its own index in next and must
      // be looked up there.
      entry_edge = -1;
      for (int32_t k = 0; k < 3; ++k) {
        if (next->neighbor[k] == cell) {
          entry_edge = k;
          break;
        }
      }
      if (entry_edge >= 0) {
        position = crossing;
      } else {
        // next has no link back, so no edge can be skipped; going on from its centroid starts the
        // walk inside the cell instead of on an unknown edge.
        cell_centroid(next, &position);
      }
    }
    // Counts moves, not cells: the 100th move is still allowed and its cell is tested for the
    // target at the top of the loop, while the 101st fails.
    if (++steps > walk_step_limit || next == nullptr) return false;
    cell = next;
  }
}

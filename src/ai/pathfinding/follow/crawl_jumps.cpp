// Superleaps of crawlers: the jump onto a candidate cell (landing on it,
// taking off from the crawler's own surface) and the shortcut that, before
// any route is searched, sends a crawler leaping straight onto the goal's
// surface by walking candidate cells from the goal across a vertical slab
// through the crawler.

#include <algorithm>
#include <cmath>

#include "ai/locomotion/crawl/crawl_layer_inode.h"
#include "ai/pathfinding/follow/crawl_jumps.h"
#include "ai/pathfinding/follow/path_follow_stages.h"
#include "ai/pathfinding/locate/locate_cell.h"
#include "ai/pathfinding/navmesh/cell_geometry.h"
#include "ai/pathfinding/navmesh/navmesh_queries.h"
#include "ai/pathfinding/ai_path.h"
#include "ai/pathfinding/probes/surface_probes.h"
#include "ai/pathfinding/probes/surface_queries.h"
#include "ai/paths/path_support.h"

namespace {

const vector3d origin(0.0f, 0.0f, 0.0f);

// The line through crawler and target runs this far beyond both.
constexpr float jump_line_reach = 400.0f;
// A crossing is pulled this far toward the cell's centre (a third of the
// way when it lies nearer than pull_near).
constexpr float crossing_pull = 2.0f;
constexpr float crossing_pull_near = 6.0f;
// Steps shorter than this would never reach the lower crossing.
constexpr float shortest_step = 0.01f;
// The slab walk's height either side of the crawler and its step limit.
constexpr float slab_half_height = 400.0f;
constexpr int32_t slab_step_limit = 100;

}  // namespace

bool ai_path::find_jump_to_cell(const vector3d& start, const navmesh_cell* from, const vector3d& target,
                                const vector3d& reference_normal, vector3d* take_off, vector3d* landing,
                                const navmesh_cell* candidate) {
  if (from == nullptr || from->owner == nullptr || candidate == nullptr || candidate->owner == nullptr) return false;
  vector3d n, candidate_normal, centre;
  cell_surface_normal(from, &n, false);
  cell_surface_normal(candidate, &candidate_normal, false);
  cell_centroid(candidate, &centre);
  const int32_t from_axis = cell_axis_index(from->orientation);
  const int32_t candidate_axis = cell_axis_index(candidate->orientation);

  const vector3d u = vector3d_unit(vector3d_sub(target, start));
  vector3d p0 = vector3d_add_scaled(start, u, -jump_line_reach);
  vector3d p1 = vector3d_add_scaled(target, u, jump_line_reach);
  const float push = jump_line_reach;
  if (vector_axis_component(p1, from_axis) >= vector_axis_component(p0, from_axis)) {
    set_vector_axis_component(p1, from_axis, vector_axis_component(p1, from_axis) + push);
    set_vector_axis_component(p0, from_axis, vector_axis_component(p0, from_axis) - push);
  } else {
    set_vector_axis_component(p0, from_axis, vector_axis_component(p0, from_axis) + push);
    set_vector_axis_component(p1, from_axis, vector_axis_component(p1, from_axis) - push);
  }

  vector3d kept[2];
  int32_t count = 0;
  for (int32_t edge = 0; edge < 3 && count < 2; ++edge) {
    vector3d a, b, x;
    cell_edge_points(candidate, edge, &a, &b, nullptr);
    uint32_t on_line = 0, on_edge = 0;
    segment_cross_2d(x, p0, p1, a, b, candidate_axis, &on_line, &on_edge);
    if (on_line != segment_cross_inside || on_edge != segment_cross_inside) continue;
    const vector3d in = vector3d_sub(centre, x);
    const float to_centre = in.length();
    x = to_centre < crossing_pull_near ? vector3d_add_scaled(x, in, 1.0f / 3.0f)
                                       : vector3d_add_scaled(x, vector3d_unit(in), crossing_pull);
    kept[count++] = x;
  }
  if (count != 2) return false;
  if (kept[1].y > kept[0].y) std::swap(kept[0], kept[1]);
  const vector3d down = vector3d_unit(vector3d_sub(kept[1], kept[0]));

  const crawl_superleap_limits limits = crawl_layer_superleap_limits(crawl_layer);
  // A step too short to get anywhere tries the two crossings alone.
  const bool two_tries = !(limits.min_step_distance > shortest_step);
  const float span = vector3d_sub(kept[1], kept[0]).length();
  int32_t tries_left = two_tries || !std::isfinite(span) ? 2 : static_cast<int32_t>(span / limits.min_step_distance) + 2;

  vector3d c = kept[0];
  bool last = false;
  while (tries_left-- > 0) {
    if (superleap_check(start, c, candidate_normal, reference_normal, crawl_layer) == 0) {
      const float d = vector3d_sub(c, start).length();
      const float v = std::fabs(c.y - start.y);
      float r = limits.pre_jump_distance;
      if (d - v > limits.max_horiz_distance) r = d - limits.max_horiz_distance;
      // The take-off lies on the crawler's own surface, toward the landing.
      const vector3d on_plane = vector3d_add_scaled(c, n, -vector3d_dot(vector3d_sub(c, start), n));
      const vector3d w = vector3d_unit(vector3d_sub(on_plane, start));
      const vector3d t = vector3d_add_scaled(start, w, r);
      if (ai_path_walk_from_point(*this, start, t, nullptr)) {
        *take_off = t;
        *landing = c;
        return true;
      }
    }
    if (last) return false;
    if (two_tries) {
      c = kept[1];
      last = true;
      continue;
    }
    c = vector3d_add_scaled(c, down, limits.min_step_distance);
    if (vector3d_sub(kept[1], c).length() < limits.min_step_distance) {
      c = kept[1];
      last = true;
    }
  }
  return false;
}

bool crawl_find_jump_across_slab(ai_path& path, const vector3d& start, const navmesh_cell* start_cell,
                                 const vector3d& goal, const navmesh_cell* goal_cell, vector3d* landing,
                                 vector3d* take_off, int32_t* out_axis) {
  if (start_cell == nullptr || start_cell->owner == nullptr || goal_cell == nullptr) return false;
  vector3d n;
  cell_surface_normal(start_cell, &n, false);
  const vector3d reference = vector3d_unit(plane_project(vector3d_sub(goal, start), n));
  const vector3d lower = vector3d_add(start, vector3d(0.0f, -slab_half_height, 0.0f));
  const vector3d upper = vector3d_add(start, vector3d(0.0f, slab_half_height, 0.0f));

  vector3d walk = goal;
  int32_t entry_edge = -1;
  const navmesh_cell* c = goal_cell;
  for (int32_t steps = 0;; ++steps) {
    if (c->owner == nullptr) return false;
    const int32_t axis = cell_axis_index(c->orientation);
    vector3d t, l;
    if (path.find_jump_to_cell(start, start_cell, goal, reference, &t, &l, c)) {
      *out_axis = axis;
      *take_off = t;
      *landing = l;
      if (probe_step_clear(t, l)) return true;
    }

    // On to the cell the walk toward the slab's lower end (for a wall cell
    // missing it, the upper end) leaves through.
    const navmesh_cell* next = nullptr;
    bool crossed = false;
    for (int32_t pass = 0; pass < 2 && !crossed; ++pass) {
      if (pass == 1 && axis == 1) break;
      const vector3d& end = pass == 0 ? lower : upper;
      for (int32_t edge = 0; edge < 3; ++edge) {
        if (edge == entry_edge) continue;
        vector3d a, b, x;
        cell_edge_points(c, edge, &a, &b, nullptr);
        uint32_t on_walk = 0, on_edge = 0;
        segment_cross_2d(x, walk, end, a, b, axis, &on_walk, &on_edge);
        if (on_walk != segment_cross_inside || on_edge != segment_cross_inside) continue;
        crossed = true;
        next = c->neighbor[edge];
        walk = x;
        entry_edge = next != nullptr ? cell_edge_to_neighbor(next, c, origin, 0.0f) : -1;
        if (next != nullptr && entry_edge < 0) cell_centroid(next, &walk);
        break;
      }
    }
    if (steps >= slab_step_limit || next == nullptr) return false;
    c = next;
  }
}

bool ai_path::try_crawl_shortcut(const vector3d& start) {
  if (layer_kind != ai_path_layer_surface || crawl_layer == nullptr || !crawl_layer_may_leap(crawl_layer)) return false;
  navmesh_cell* start_cell = ai_path_locate_start_cell(*this, start);
  current_cell = start_cell;
  if (start_cell == nullptr) return false;

  vector3d n;
  cell_surface_normal(start_cell, &n, false);
  const bool on_floor = vector3d_dot(n, world_up) >= 0.7f;
  if (!on_floor) {
    if (crawl_layer_disallow_wall_leap(crawl_layer) != 0) return false;
    // From a wall only toward the side it faces.
    if (!(vector3d_dot(n, vector3d_unit(vector3d_sub(goal, start))) > 0.0f)) return false;
  }
  if (start_cell->owner == nullptr) return false;
  // The goal's cell in goal mode, world up and mode 0, with the reuse of
  // this frame's goal cell.
  navmesh_cell* goal_cell = nullptr;
  ai_path_locate_cell(this, locate_goal, goal, nullptr, &goal_cell, world_up, 0, nullptr, false, 0);
  if (goal_cell == nullptr || goal_cell->owner == nullptr || goal_cell->owner == start_cell->owner) return false;
  if (!on_floor && goal_cell->kind_code() == 0) return false;
  if (start_cell->kind_code() == 0 && goal_cell->kind_code() == 0) return false;

  vector3d landing, take_off;
  int32_t axis = 1;
  if (!crawl_find_jump_across_slab(*this, start, start_cell, goal, goal_cell, &landing, &take_off, &axis)) return false;

  transition_code = 10;
  landing_point = landing;
  segment_goal = take_off;
  set_target_point(take_off, start, true);
  steering_flags[0] = 0;
  steering_flags[1] = 0;
  crawl_layer_set_superleap_dest_is_ground(crawl_layer, axis == 1 ? 1 : 0);
  crawl_layer_set_current_leap_is_superleap(crawl_layer, 1);
  return true;
}

// Steering through the corridor of cells: from the walker, a window is
// narrowed through the successive portals toward the segment goal, and the
// walker heads where the straight line to the goal passes the window, kept
// a clearance from its ends. Walkers so cut corners instead of visiting
// cell centres.

#include "ai/pathfinding/navmesh/cell_geometry.h"
#include "ai/pathfinding/navmesh/navmesh_lookups.h"
#include "ai/pathfinding/navmesh/navmesh_queries.h"
#include "ai/pathfinding/ai_path.h"
#include "ai/paths/path_support.h"

namespace {

const vector3d origin(0.0f, 0.0f, 0.0f);

// How far the probe toward the segment goal reaches past it.
constexpr float probe_reach = 500.0f;

const vector3d& vertex_of(const navmesh_cell* cell, int32_t k) {
  return cell->owner->cell_vertex(cell, static_cast<uint32_t>(k));
}

// The side of v seen along u, about the axis: the axis component of u x v.
float side(const vector3d& u, const vector3d& v, int32_t axis) {
  return vector_axis_component(vector3d_cross(u, v), axis);
}

// A portal pulled in from both ends by the clearance, or by a third of its
// width when it is narrower than three clearances.
void shrink_portal(vector3d& l, vector3d& r, float clearance) { shrink_segment(l, r, clearance); }

// The portal between two cells: their shared edge when they lie in one
// navmesh and touch, else the vertices of the first that best match the
// second's.
bool portal_between(const navmesh_cell* from, const navmesh_cell* to, vector3d* a, vector3d* b) {
  if (from == nullptr || to == nullptr || from->owner == nullptr || to->owner == nullptr) return false;
  if (from->owner == to->owner) {
    const int32_t e = cell_edge_to_neighbor(from, to, origin, 0.0f);
    if (e >= 0) {
      cell_edge_points(from, e, a, b, nullptr);
      return true;
    }
  }
  int32_t i = 0, j = 0;
  cell_vertex_match(from, to, &i, &j);
  *a = vertex_of(from, i);
  *b = vertex_of(from, j);
  return true;
}

enum class line_class { open, left_only, right_only };

}  // namespace

void ai_path::steer_through_corridor(const vector3d& position, vector3d* out_left, vector3d* out_right) {
  const int32_t mode = static_cast<int32_t>(cell_test_mode);
  steering_flags[2] = 0;
  if (current_cell == nullptr || current_cell->owner == nullptr) return;
  if (cell_contains_point(current_cell, segment_goal, nullptr, cell_test_up, mode)) {
    const bool finished =
        segment_goal.x == target_point.x && segment_goal.y == target_point.y && segment_goal.z == target_point.z;
    if (!finished) {
      // The segment goal is in reach: straight at it. A flier about to
      // change surface still gets the portal onto the next one.
      steering_flags[2] = 1;
      set_target_point(segment_goal, position, true);
      vector3d a, b;
      if (second_transition_cell != nullptr && layer_kind == ai_path_layer_flight && crawl_layer != nullptr &&
          portal_between(current_cell, second_transition_cell, &a, &b)) {
        shrink_portal(a, b, get_clearance());
        *out_left = a;
        *out_right = b;
      }
      return;
    }
    advance_to_goal();
  }

  const int32_t axis = cell_axis_index(current_cell->orientation);
  const float margin = get_clearance();
  vector3d wl(0.0f, 0.0f, 0.0f), wr(0.0f, 0.0f, 0.0f);
  bool goal_reached = false, have_window = false;

  if (steering_cell != nullptr && steering_cell->owner != nullptr && steering_cell->owner != current_cell->owner) {
    // Into another navmesh: the window is the crossing itself.
    int32_t i = 0, j = 0;
    cell_vertex_match(current_cell, steering_cell, &i, &j);
    wl = vertex_of(current_cell, i);
    wr = vertex_of(current_cell, j);
    have_window = true;
  } else {
    vector3d current_normal;
    cell_surface_normal(current_cell, &current_normal, false);
    const navmesh_cell* funnel = current_cell;
    bool first = true, done = false;
    line_class klass = line_class::open;
    const vector3d to_goal = vector3d_unit(vector3d_sub(segment_goal, position));
    for (int32_t i = static_cast<int32_t>(cell_route.size()) - 1; i >= -1 && !done; --i) {
      const navmesh_cell* far = nullptr;
      vector3d pa, pb;
      bool have = false;
      if (i >= 0) {
        far = cell_route[static_cast<size_t>(i)];
        const int32_t e = far != nullptr ? cell_edge_to_neighbor(funnel, far, origin, 0.0f) : -1;
        if (e >= 0) {
          cell_edge_points(funnel, e, &pa, &pb, nullptr);
          have = true;
        }
      } else if (!navmesh_route.empty() && navmesh_route.back() != nullptr) {
        const navmesh_cell* from = cell_route.empty() ? steering_cell : cell_route.front();
        int32_t vi = 0, vj = 0;
        far = from != nullptr && from->owner != nullptr ? navmesh_best_matching_cell(navmesh_route.back(), from, &vi, &vj)
                                                        : nullptr;
        if (far != nullptr && (far->is_floor() || (traversal_flags & (cell_search_allow_walls | cell_search_allow_any)))) {
          pa = vertex_of(from, vi);
          pb = vertex_of(from, vj);
          have = true;
        }
      }
      if (cell_contains_point(funnel, segment_goal, nullptr, cell_test_up, mode)) done = goal_reached = true;
      if (!have) continue;

      vector3d far_normal;
      cell_surface_normal(far, &far_normal, false);
      if (vector3d_dot(far_normal, current_normal) < 0.7f) done = true;  // the surface turns here

      // One handedness for every portal: the left end first.
      vector3d centre;
      cell_centroid(funnel, &centre);
      const vector3d mid = vector3d_scale(vector3d_add(pa, pb), 0.5f);
      const vector3d to_mid = vector3d_unit(vector3d_sub(mid, centre));
      const float s1 = side(to_mid, vector3d_unit(vector3d_sub(pa, centre)), axis);
      const float s2 = side(to_mid, vector3d_unit(vector3d_sub(pb, centre)), axis);
      vector3d nl = pa, nr = pb;
      if (s2 > 0.0f && s1 < 0.0f) nl = pb, nr = pa;
      shrink_portal(nl, nr, margin);
      const vector3d dl = vector3d_unit(vector3d_sub(nl, position));
      const vector3d dr = vector3d_unit(vector3d_sub(nr, position));

      if (klass == line_class::open) {
        const float gl = side(to_goal, dl, axis), gr = side(to_goal, dr, axis);
        if (gl < 0.0f && gr < 0.0f) klass = line_class::left_only;  // the line passes left of the portal
        if (gl > 0.0f && gr > 0.0f) klass = line_class::right_only;
      }

      if (first) {
        wl = nl;
        wr = nr;
        have_window = true;
      } else {
        const vector3d rl = vector3d_unit(vector3d_sub(wl, position));
        const vector3d rr = vector3d_unit(vector3d_sub(wr, position));
        const float sense = side(rl, rr, axis);
        bool left_narrowed = false, right_narrowed = false;
        if (klass != line_class::right_only && side(rl, dl, axis) * sense > 0.0f) {
          if (side(rr, dl, axis) * sense > 0.0f)
            done = true;  // past the right ray: the window would close
          else
            wl = nl, left_narrowed = true;
        }
        if (klass != line_class::left_only && side(rr, dr, axis) * sense < 0.0f) {
          if (side(rl, dr, axis) * sense < 0.0f)
            done = true;
          else
            wr = nr, right_narrowed = true;
        }
        if (left_narrowed != right_narrowed) {
          // The side that held moves out onto the new portal along its ray.
          vector3d moved;
          if (left_narrowed)
            segment_cross_2d(moved, position, vector3d_add(position, rr), nl, nr, axis, nullptr, nullptr), wr = moved;
          else
            segment_cross_2d(moved, position, vector3d_add(position, rl), nl, nr, axis, nullptr, nullptr), wl = moved;
        }
        // A portal that narrows neither side lies wider than the window:
        // the window stands and the corridor goes on. (Stopping there would
        // lose sight of a goal that every later portal leaves in view.)
      }
      funnel = far;
      first = false;
    }
  }

  portal[0] = wl;
  portal[1] = wr;
  if (!have_window) {
    // No portal led anywhere (the steering cell does not touch the walker's
    // cell): a window at the world origin would send the walker there.
    steering_flags[1] = 0;
    set_target_point(segment_goal, position, false);
    *out_left = wl;
    *out_right = wr;
    return;
  }
  const vector3d probe_end = vector3d_add_scaled(segment_goal, vector3d_unit(vector3d_sub(segment_goal, position)),
                                                 probe_reach);
  uint32_t on_probe = 0, on_window = 0;
  vector3d through;
  segment_cross_2d(through, position, probe_end, wl, wr, axis, &on_probe, &on_window);
  if (goal_reached && on_probe == segment_cross_inside && on_window == segment_cross_inside) {
    set_target_point(segment_goal, position, true);
  } else {
    steering_flags[1] = 0;
    set_target_point(through, position, false);
  }
  *out_left = wl;
  *out_right = wr;
}

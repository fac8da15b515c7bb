// Handing out the points of a path one at a time: cells come off the back of
// the cell route, the walker is sent to the crossing into the next cell, and
// with look-ahead the cells a straight line crosses are skipped.

#include <cstddef>

#include "ai/pathfinding/follow/path_follow_stages.h"
#include "ai/pathfinding/locate/locate_cell.h"
#include "ai/pathfinding/path_request.h"
#include "ai/pathfinding/navmesh/cell_geometry.h"
#include "ai/pathfinding/navmesh/navmesh_lookups.h"
#include "ai/pathfinding/navmesh/navmesh_queries.h"
#include "ai/pathfinding/navmesh/pf_region_services.h"
#include "ai/pathfinding/navmesh/region_graph.h"
#include "ai/pathfinding/ai_path.h"

navmesh_cell* ai_path_locate_start_cell(ai_path& path, const vector3d& point) {
  navmesh_cell* cell = nullptr;
  ai_path_locate_cell(&path, locate_start, point, nullptr, &cell, path.cell_test_up,
                      static_cast<int32_t>(path.cell_test_mode), nullptr, false, 0);
  return cell;
}

namespace {

bool advance_stage(ai_path& path) { return ai_path_advance_cell_stage(&path); }

navmesh_cell* take_back(ai_path& path) {
  if (path.cell_route.empty()) return nullptr;
  navmesh_cell* c = path.cell_route.back();
  path.cell_route.pop_back();
  return c;
}

// The look-ahead's cells on one call: six passes of one cell at most.
constexpr int look_ahead_passes = 6;
// How near the two cells' points at a crossing must lie for the line to
// pass from one into the other through their shared edge.
constexpr float shared_edge_tolerance_sq = 0.0001f;

bool contains(const ai_path& path, const navmesh_cell* cell, const vector3d& point) {
  return cell_contains_point(cell, point, nullptr, path.cell_test_up, static_cast<int32_t>(path.cell_test_mode));
}

float margin_of(const ai_path& path) { return path.clearance > 0.0f ? path.clearance : 5.0f * path.second_tolerance; }

// The cell across the connector of `left` that leads where the next stage
// goes when that stage lies in another region: the next navmesh of the
// route, else the next region. Null when the next stage stays in this
// region or no connector of `left` leads there.
navmesh_cell* cell_across_into_next_region(const ai_path& path, const navmesh_cell* left) {
  const navmesh* mesh = left->owner;
  uint32_t hash = 0, id = 0;
  bool match_id = false;
  if (!path.navmesh_route.empty()) {
    const navmesh* next = path.navmesh_route.back();
    if (next == nullptr || next->owner_region == mesh->owner_region) return nullptr;
    hash = next->region_hash;
    id = next->navmesh_id;
    match_id = true;
  } else if (!path.region_route.empty() && path.region_route.back() != nullptr) {
    if (path.region_route.back() == mesh->owner_region) return nullptr;
    hash = ai_world().pf_name_hash(path.region_route.back());
  } else {
    return nullptr;
  }
  const int32_t index = mesh->index_of(left);
  for (uint32_t i = 0; i < mesh->connector_count(); ++i) {
    const navmesh_connector* c = mesh->connectors[i];
    if (c == nullptr || c->cell_index != index || c->target_region_hash != hash) continue;
    if (match_id && c->target_navmesh_id != id) continue;
    if (navmesh_cell* across = navmesh_connector_target_cell(mesh, left, c->edge_index)) return across;
  }
  return nullptr;
}

}  // namespace

vector3d ai_path::end_of_cell_route(const navmesh_cell* last, const vector3d& position) const {
  // The stretch ends where this navmesh's cells do: at the crossing into
  // the next navmesh, at the region's exit edge, or at the segment goal.
  if (last != nullptr && last->owner != nullptr && !navmesh_route.empty() && navmesh_route.back() != nullptr) {
    int32_t i = 0, j = 0;
    if (navmesh_best_matching_cell(navmesh_route.back(), last, &i, &j) != nullptr && i != j) {
      vector3d out;
      return portal_crossing_point(out, last->owner->cell_vertex(last, static_cast<uint32_t>(i)),
                                   last->owner->cell_vertex(last, static_cast<uint32_t>(j)), position, current_point,
                                   segment_goal, second_tolerance);
    }
  }
  if (last != nullptr && last->owner != nullptr && navmesh_route.empty() && !region_route.empty() &&
      corridor_index[0] >= 0 && corridor_index[0] <= 2) {
    vector3d a, b, out;
    cell_edge_points(last, corridor_index[0], &a, &b, nullptr);
    return portal_crossing_point(out, a, b, position, current_point, segment_goal, margin_of(*this));
  }
  return segment_goal;
}

vector3d& ai_path::get_next_point(vector3d& out, const vector3d& position) {
  if (status == ai_path_status_ok && (!region_route.empty() || !navmesh_route.empty() || !cell_route.empty())) {
    current_point = next_point;
    navmesh_cell* c = simple_stepping != 0 ? step_simple() : step_look_ahead(position);
    if (c != nullptr) {
      // The walker heads through c to the point handed out: c is his cell,
      // and the next stage starts from it.
      current_cell = c;
      if (!cell_route.empty()) {
        cell_portal_crossing(c, &next_point, cell_route.back(), position, current_point, segment_goal,
                             second_tolerance);
      } else {
        next_point = end_of_cell_route(c, position);
        // A stretch that ends at a region's border is left into the next
        // region: a stage can only start from a cell of its own region.
        if (c->owner != nullptr)
          if (navmesh_cell* across = cell_across_into_next_region(*this, c)) current_cell = across;
      }
    }
  }
  out = next_point;
  return out;
}

navmesh_cell* ai_path::step_simple() {
  if (!advance_stage(*this)) return nullptr;
  return take_back(*this);
}

navmesh_cell* ai_path::step_look_ahead(const vector3d& position) {
  navmesh_cell* tested[look_ahead_passes];
  int count = 0;
  // The cell the first tested cell is entered from: each pass tests the
  // whole list again, from its start, against its own far point.
  const navmesh_cell* before_tested = nullptr;
  for (int pass = 0; cell_route.size() > 1 && pass < look_ahead_passes; ++pass) {
    if (!advance_stage(*this)) return nullptr;
    navmesh_cell* c = take_back(*this);
    if (c == nullptr) return nullptr;
    if (cell_route.empty()) return c;
    navmesh_cell* nb = cell_route.back();
    if (nb == nullptr) return c;
    vector3d far;
    if (cell_route.size() > 1)
      cell_portal_crossing(nb, &far, cell_route[cell_route.size() - 2], position, current_point, segment_goal,
                           second_tolerance);
    else
      far = end_of_cell_route(nb, position);
    tested[count++] = nb;
    if (before_tested == nullptr) before_tested = c;
    const navmesh_cell* prev = before_tested;
    for (int k = 0; k < count; ++k) {
      const navmesh_cell* x = tested[k];
      vector3d crossing, corner;
      bool fails = contains(*this, x, next_point) || !cell_segment_exit(x, next_point, far, &crossing, &corner);
      if (!fails) {
        vector3d on_prev, on_x;
        cell_closest_edge_point(prev, &on_prev, crossing);
        cell_closest_edge_point(x, &on_x, crossing);
        fails = vector3d_length_squared(vector3d_sub(on_prev, on_x)) > shared_edge_tolerance_sq;
      }
      if (fails) return c;
      prev = x;
    }
  }
  if (!advance_stage(*this)) return nullptr;
  return take_back(*this);
}

void ai_path::prime_current_cell(const vector3d& position) {
  (void)position;
  // A stage is asked for only while points remain: a walk whose last cell
  // the walker stands in is done, and asking would fail it with "Ran out of
  // regions".
  for (int pass = 0; pass < 101 && !cell_route.empty() && cell_route.back() == current_cell; ++pass) {
    cell_route.pop_back();
    if (has_more_points()) advance_stage(*this);
  }
  steering_cell = has_more_points() && advance_stage(*this) && !cell_route.empty() ? cell_route.back() : nullptr;
}

bool ai_path::skip_to_cell(const navmesh_cell* cell) {
  while (has_more_points()) {
    // A stage that gives nothing ends the walk: the routes cannot shrink
    // without it.
    if (!advance_stage(*this) || cell_route.empty()) return false;
    while (!cell_route.empty()) {
      if (cell_route.back() == cell) return true;
      cell_route.pop_back();
    }
  }
  return false;
}

navmesh_cell* ai_path::skip_to_surface_end(const navmesh_cell* cell) {
  if (cell == nullptr || !skip_to_cell(cell)) return nullptr;
  vector3d n0;
  cell_surface_normal(cell, &n0, false);
  navmesh_cell* remembered = nullptr;
  while (has_more_points() && advance_stage(*this) && !cell_route.empty()) {
    while (!cell_route.empty()) {
      navmesh_cell* b = cell_route.back();
      vector3d n;
      cell_surface_normal(b, &n, false);
      if (vector3d_dot(n, n0) < 0.7f) {
        if (remembered != nullptr) cell_route.push_back(remembered);
        return remembered;
      }
      remembered = b;
      cell_route.pop_back();
    }
  }
  return remembered;
}

void ai_path::update_steering(const vector3d& position, bool first_call) {
  if (aim_at_exit_edge(position)) return;
  if (current_cell != nullptr && steering_cell != nullptr) {
    if (steering_flags[0] != 0) detect_surface_change(position);
    vector3d left(0.0f, 0.0f, 0.0f), right(0.0f, 0.0f, 0.0f);
    steer_through_corridor(position, &left, &right);
    if (layer_kind == ai_path_layer_flight) steer_flight_layer(position, left, right);
    if (!first_call) snap_flight_goal();
    return;
  }
  steering_flags[2] = 0;
  set_target_point(segment_goal, position, true);
}

bool ai_path::aim_at_exit_edge(const vector3d& position) {
  const int32_t edge = corridor_index[1];
  if (edge < 0 || edge > 2) return false;
  const navmesh_cell* cell = current_cell != nullptr ? current_cell : ai_path_locate_start_cell(*this, position);
  if (cell == nullptr || cell->owner == nullptr) return false;
  vector3d a, b;
  cell_edge_points(cell, edge, &a, &b, nullptr);
  const vector3d along = vector3d_sub(b, a);
  const float length = along.length();
  float margin = margin_of(*this);
  if (3.0f * margin > length) margin = length / 3.0f;
  const vector3d unit = vector3d_unit(along);
  a = vector3d_add_scaled(a, unit, margin);
  b = vector3d_add_scaled(b, unit, -margin);

  // The line from the walker toward the goal meets the shortened edge, in
  // the plane of the cell.
  int32_t n, u, v;
  cell_plane_axes(cell, &n, &u, &v);
  const float eu = vector_axis_component(b, u) - vector_axis_component(a, u);
  const float ev = vector_axis_component(b, v) - vector_axis_component(a, v);
  const float lu = vector_axis_component(goal, u) - vector_axis_component(position, u);
  const float lv = vector_axis_component(goal, v) - vector_axis_component(position, v);
  const float den = lu * ev - lv * eu;
  float t = 0.5f;
  if (den != 0.0f) {
    const float wu = vector_axis_component(a, u) - vector_axis_component(position, u);
    const float wv = vector_axis_component(a, v) - vector_axis_component(position, v);
    t = (lv * wu - lu * wv) / den;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
  }
  const vector3d x = vector3d_add_scaled(a, vector3d_sub(b, a), t);
  const vector3d target = vector3d_add(x, vector3d_unit(vector3d_sub(goal, x)));
  set_target_point(target, position, false);
  steering_flags[1] = 0;
  return true;
}

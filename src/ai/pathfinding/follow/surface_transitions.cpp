// Surface transitions of crawling paths: what kind of change lies between
// two cells of different surfaces, and the point on the current surface
// from which a crawler makes it.

#include "ai/locomotion/crawl/crawl_layer_inode.h"
#include "ai/pathfinding/navmesh/cell_geometry.h"
#include "ai/pathfinding/navmesh/navmesh_queries.h"
#include "ai/pathfinding/ai_path.h"
#include "ai/paths/path_support.h"

namespace {

// How far the probe toward the far surface reaches past the goal.
constexpr float side_probe_reach = 500.0f;

uint32_t transition_code_between(const navmesh_cell* from, const navmesh_cell* to) {
  if (from == nullptr || to == nullptr || from->owner == nullptr || to->owner == nullptr) return 0;
  const uint8_t of = from->masked_orientation(), ot = to->masked_orientation();
  if (of == ot) return 0;
  vector3d cf, ct;
  cell_centroid(from, &cf);
  cell_centroid(to, &ct);
  const bool higher = cf.y > ct.y;
  if (of == cell_orient_floor) return ot == cell_orient_ceiling ? 0 : (higher ? 4 : 1);
  if (of == cell_orient_ceiling) return ot == cell_orient_floor ? 0 : (higher ? 8 : 9);
  if (ot == cell_orient_floor) return higher ? 2 : 3;
  if (ot == cell_orient_ceiling) return higher ? 12 : 7;
  vector3d n;
  cell_surface_normal(from, &n, false);
  return vector3d_dot(n, vector3d_unit(vector3d_sub(ct, cf))) > 0.0f ? 5 : 6;
}

vector3d axis_vector(int32_t axis) {
  return vector3d(axis == 0 ? 1.0f : 0.0f, axis == 1 ? 1.0f : 0.0f, axis == 2 ? 1.0f : 0.0f);
}

// 1 and 2 are the two ways round a vertical corner; 0 when the change is no
// wall-to-wall turn or a component it depends on is zero.
int32_t turn_direction(uint32_t code, const navmesh_cell* from, const vector3d& side) {
  if (code != 5 && code != 6 && code != 11) return 0;
  vector3d n;
  cell_surface_normal(from, &n, false);
  const uint8_t o = from->masked_orientation();
  int32_t direction = 0;
  if (o == cell_orient_pos_z || o == cell_orient_neg_z) {
    if (n.z != 0.0f && side.x != 0.0f) direction = (n.z > 0.0f) == (side.x > 0.0f) ? 1 : 2;
  } else if (o == cell_orient_pos_x || o == cell_orient_neg_x) {
    if (n.x != 0.0f && side.z != 0.0f) direction = (n.x > 0.0f) == (side.z > 0.0f) ? 2 : 1;
  }
  if (direction != 0 && surface_kind_in_second_group(code)) direction = 3 - direction;
  return direction;
}

}  // namespace

vector3d ai_path::classify_transition(const navmesh_cell* from, const navmesh_cell* to, uint32_t* out_code) {
  if (from == nullptr && to == nullptr) {
    from = current_cell;
    to = second_transition_cell;
  }
  const uint32_t code = transition_code_between(from, to);
  if (out_code != nullptr) {
    *out_code = code;
  } else {
    transition_code = code;
    if (to != nullptr && to->owner != nullptr)
      cell_surface_normal(to, &surface_up, false);
    else
      surface_up = world_up;
  }
  if (code == 0) return vector3d(0.0f, 0.0f, 0.0f);
  return cell_transition_side_vector(to, static_cast<int32_t>(code));
}

vector3d ai_path::find_transition_point(const vector3d& position, const navmesh_cell* from, const navmesh_cell* to,
                                        const vector3d& e1, const vector3d& e2, const vector3d& inner) {
  const vector3d side = classify_transition(from, to, nullptr);
  if (from == nullptr || from->owner == nullptr) return position;
  const uint32_t code = transition_code;
  const int32_t axis = cell_axis_index(from->orientation);
  vector3d centre;
  cell_centroid(from, &centre);

  if (layer_kind != ai_path_layer_surface || crawl_layer == nullptr) {
    // No crawl layer: one unit inside the current surface from where the
    // line to the goal meets the edge.
    vector3d x;
    segment_cross_or_nearer_end(x, position, goal, e1, e2, axis);
    const vector3d back = vector3d_sub(centre, x);
    if (back.length() <= 1.0f) return centre;
    return vector3d_add_scaled(x, vector3d_unit(back), 1.0f);
  }

  crawl_layer_set_trans_direction(crawl_layer, turn_direction(code, from, side));

  // n lies in the current surface, across the edge, pointing into the cell.
  const vector3d e = vector3d_unit(vector3d_sub(e2, e1));
  vector3d n = vector3d_cross(e, axis_vector(axis));
  if (vector3d_dot(n, vector3d_unit(vector3d_sub(inner, e1))) < 0.0f) n = vector3d_scale(n, -1.0f);
  const float d = crawl_layer_transition_distance(crawl_layer, code, false);

  if (code != 1 && code != 4) {
    // Already within the look-ahead of the edge: start here.
    uint32_t where = 0;
    vector3d on_edge;
    project_on_segment_2d(on_edge, e1, e2, position, axis, &where);
    if (where == 0 && vector3d_sub(on_edge, position).length() < d) return position;
  }

  const vector3d m1 = vector3d_add_scaled(e1, n, d), m2 = vector3d_add_scaled(e2, n, d);
  const vector3d probe = vector3d_add_scaled(goal, side, side_probe_reach);

  // The corridor on this side of the change: the current cell, then the
  // route from the walker's end up to the next surface's cell.
  std::vector<const navmesh_cell*> corridor;
  if (current_cell != nullptr && current_cell->owner != nullptr) corridor.push_back(current_cell);
  for (size_t k = cell_route.size(); k-- > 0;) {
    const navmesh_cell* c = cell_route[k];
    if (c == to) break;
    if (c != nullptr && c->owner != nullptr) corridor.push_back(c);
  }

  vector3d y;
  segment_cross_or_nearer_end(y, position, probe, m1, m2, axis);
  for (const navmesh_cell* c : corridor)
    if (cell_contains_point(c, y, nullptr, world_up, 0)) return y;

  const float margin = get_clearance();
  for (const navmesh_cell* c : corridor) {
    vector3d a, b;
    if (!cell_clip_segment(c, m1, m2, &a, &b)) continue;
    shrink_segment(a, b, margin);
    vector3d out;
    return segment_cross_or_nearer_end(out, position, probe, a, b, axis);
  }

  for (const navmesh_cell* c : corridor) {
    vector3d a1, b1, a2, b2;
    const bool one = cell_clip_segment(c, e1, m1, &a1, &b1);
    const bool two = cell_clip_segment(c, e2, m2, &a2, &b2);
    if (!one && !two) continue;
    vector3d k1, k2;
    if (one) {
      shrink_segment(a1, b1, margin);
      k1 = vector3d_sub(a1, e1).length() <= vector3d_sub(b1, e1).length() ? a1 : b1;
    }
    if (two) {
      shrink_segment(a2, b2, margin);
      k2 = vector3d_sub(a2, e2).length() <= vector3d_sub(b2, e2).length() ? a2 : b2;
    }
    if (one && two) {
      vector3d out;
      return segment_cross_or_nearer_end(out, position, probe, k1, k2, axis);
    }
    return one ? k1 : k2;
  }
  return centre;
}

// Surface changes along a path: crawlers look ahead along their cell route
// for the first turn onto another surface and are set up for it; fliers
// steer across such turns and snap onto their goal cell; both kinds have
// their per-frame updates and the arrival test here.

#include <cfloat>

#include "ai/locomotion/crawl/crawl_layer_inode.h"
#include "ai/pathfinding/locate/locate_cell.h"
#include "ai/pathfinding/locate/path_location_inode.h"
#include "ai/pathfinding/navmesh/cell_geometry.h"
#include "ai/pathfinding/navmesh/navmesh_lookups.h"
#include "ai/pathfinding/navmesh/navmesh_queries.h"
#include "ai/pathfinding/ai_path.h"
#include "ai/pathfinding/probes/surface_probes.h"
#include "ai/pathfinding/probes/surface_queries.h"
#include "ai/paths/path_support.h"

namespace {

const vector3d origin(0.0f, 0.0f, 0.0f);

// Traversal flag of a request that searches nothing.
constexpr uint32_t traversal_no_search = 0x100000;
// Request flags that still leave the arrival test its stages.
constexpr uint32_t arrival_quiet_request_flags = 0x100 | 0x200 | 0x400 | 0x1000 | 0x2000;
// The probe toward the far surface reaches this far past the goal, the
// lines across a flier's corridor this far either side.
constexpr float side_probe_reach = 500.0f;
constexpr float flight_line_reach = 1000.0f;
// A flier snaps onto a goal cell nearer than this.
constexpr float flight_snap_distance = 10.0f;
// A probe point this near its cell is accepted.
constexpr float probe_accept_distance = 2.5f;
// The limits of a located cell (floors and ceilings, walls) and what the
// goal cell allows beyond its own allowance.
constexpr float locate_limit_level = 600.0f;
constexpr float locate_limit_wall = 5.0f;
constexpr float locate_goal_extra = 5.0f;

vector3d normal_of(const navmesh_cell* c) {
  vector3d n;
  cell_surface_normal(c, &n, false);
  return n;
}

const vector3d& vertex_of(const navmesh_cell* c, int32_t k) {
  return c->owner->cell_vertex(c, static_cast<uint32_t>(k));
}

// The edge i-j of c and its vertex in the remaining slot.
void edge_by_slots(const navmesh_cell* c, int32_t i, int32_t j, vector3d* a, vector3d* b, vector3d* third) {
  *a = vertex_of(c, i);
  *b = vertex_of(c, j);
  int32_t k = (j + 1) % 3;
  if (k == i) k = (j + 2) % 3;
  *third = vertex_of(c, k);
}

vector3d along_axis(int32_t axis, float length) {
  vector3d v(0.0f, 0.0f, 0.0f);
  set_vector_axis_component(v, axis, length);
  return v;
}

bool is_probe_code_any_distance(uint32_t code) { return code == 2 || code == 3 || code == 14; }

// The locating limit: how far from a cell's plane a point may lie and still
// count as on it.
bool within_locate_limit(const navmesh_cell* c, float distance, const navmesh_cell* goal_cell, float goal_allowance) {
  if (c == nullptr) return false;
  const uint8_t o = c->masked_orientation();
  float limit = o == cell_orient_floor || o == cell_orient_ceiling ? locate_limit_level : locate_limit_wall;
  // The goal cell's own allowance only ever widens its limit.
  if (c == goal_cell && goal_allowance + locate_goal_extra > limit) limit = goal_allowance + locate_goal_extra;
  return distance <= limit;
}

// Only a cell that holds the point: the locate's fallback, the nearest
// cell of a navmesh that holds nothing under the point, comes with a
// squared horizontal offset rather than a distance, and would pass the
// arrival's distance limits for a walker standing on another navmesh.
navmesh_cell* locate_in_navmesh(navmesh* mesh, const vector3d& point, float* out_distance, const vector3d& direction,
                                int32_t direction_mode, bool refine) {
  navmesh_cell* c = nullptr;
  float d = FLT_MAX;
  ::navmesh_locate(mesh, point, &c, direction, direction_mode, &d, refine, false, 0);
  if (c == nullptr || !cell_contains_point(c, point, nullptr, direction, direction_mode)) return nullptr;
  if (out_distance != nullptr) *out_distance = d;
  return c;
}

// Looked up without touching the module's cache: the actor it belongs to
// keeps it up to date.
navmesh_cell* cached_cell(info_node* module, const vector3d& point, float* out_distance, const vector3d& direction,
                          int32_t direction_mode) {
  return ::path_location_find_cell(as_path_location(module), point, out_distance, false, direction, direction_mode,
                                   false, false);
}

}  // namespace

bool ai_path::detect_surface_change(const vector3d& position) {
  transition_code = 0;
  if (current_cell == nullptr || current_cell->owner == nullptr) return false;
  const vector3d n0 = normal_of(current_cell);
  const navmesh_cell* cur = current_cell;
  const navmesh_cell* next = nullptr;
  vector3d ea, eb, third;
  bool found = false;

  for (size_t k = cell_route.size(); k-- > 0 && !found;) {
    const navmesh_cell* candidate = cell_route[k];
    if (candidate == nullptr || candidate->owner == nullptr) return false;
    if (candidate->owner == cur->owner) {
      const int32_t e = cell_edge_to_neighbor(cur, candidate, origin, 1.0f);
      if (e < 0) return false;  // the route does not hold together here
      cell_edge_points(cur, e, &ea, &eb, &third);
    } else {
      int32_t i = 0, j = 0;
      cell_vertex_match(cur, candidate, &i, &j);
      edge_by_slots(cur, i, j, &ea, &eb, &third);
    }
    uint32_t code = 0;
    if (vector3d_dot(n0, normal_of(candidate)) < 0.7f) classify_transition(cur, candidate, &code);
    if (code != 0) {
      next = candidate;
      found = true;
    } else {
      cur = candidate;
    }
  }

  if (!found) {
    // One step beyond the cell route, into the next navmesh.
    if (navmesh_route.empty() || navmesh_route.back() == nullptr) return false;
    const navmesh_cell* c = cell_route.empty() ? steering_cell : cell_route.front();
    if (c == nullptr || c->owner == nullptr) return false;
    int32_t i = 0, j = 0;
    next = navmesh_best_matching_cell(navmesh_route.back(), c, &i, &j);
    if (next == nullptr || next->owner == nullptr) return false;
    if (!next->is_floor() && (traversal_flags & (cell_search_allow_walls | cell_search_allow_any)) == 0) return false;
    edge_by_slots(c, i, j, &ea, &eb, &third);
    cur = c;
    uint32_t code = 0;
    if (vector3d_dot(n0, normal_of(next)) < 0.7f) classify_transition(cur, next, &code);
    if (code == 0) return false;
  }

  shrink_segment(ea, eb, get_clearance());
  vector3d t = find_transition_point(position, cur, next, ea, eb, third);
  vector3d e;
  clamp_on_segment_2d(e, ea, eb, t, cell_axis_index(cur->orientation), nullptr);

  target_location = ai_path_location{const_cast<navmesh_cell*>(cur), ai_path_location_cell};
  place_crawl_probe(position, e, t, n0, normal_of(next), cur, next, transition_code);
  steering_flags[0] = 0;
  steering_flags[1] = 0;

  if (transition_code == 6 && layer_kind == ai_path_layer_surface && crawl_layer != nullptr &&
      crawl_layer_has_simple_wall_external_trans(crawl_layer) && e.y - position.y < 0.0f) {
    // The edge drops away below: the simple external turn, started the
    // look-ahead short of the edge.
    transition_code = 11;
    t = vector3d_add_scaled(e, vector3d_unit(vector3d_sub(e, position)),
                            -crawl_layer_transition_distance(crawl_layer, 11, false));
  }
  segment_goal = t;
  transition_point = e;
  if (steering_flags[4] == 0) second_transition_cell = const_cast<navmesh_cell*>(next);
  return true;
}

bool ai_path::place_crawl_probe(const vector3d& position, const vector3d& edge_point, const vector3d& transition,
                                const vector3d& n0, const vector3d& n1, const navmesh_cell* cur,
                                const navmesh_cell* next, uint32_t code) {
  (void)position;
  (void)cur;
  if (layer_kind != ai_path_layer_surface || crawl_layer == nullptr || next == nullptr || next->owner == nullptr)
    return false;
  const vector3d d = vector3d_unit(vector3d_sub(edge_point, transition));
  vector3d side;
  surface_up_direction(side, d, n0, code);
  vector3d p = vector3d_add_scaled(edge_point, side, crawl_layer_finish_distance(crawl_layer, code));
  const bool refine = crawl_layer_enable_check_neighbors(crawl_layer);

  // The cells of next's surface from next on along the route (next alone
  // when the route does not hold it).
  std::vector<navmesh_cell*> examined;
  size_t k = cell_route.size();
  while (k > 0 && cell_route[k - 1] != next) --k;
  if (k == 0) {
    examined.push_back(const_cast<navmesh_cell*>(next));
  } else {
    for (; k-- > 0;) examined.push_back(cell_route[k]);
  }

  const navmesh_cell* candidate = next;
  bool accepted = false;
  for (navmesh_cell* x : examined) {
    if (x == nullptr || x->owner == nullptr || vector3d_dot(normal_of(x), n1) < 0.7f) break;
    float distance = FLT_MAX;
    const navmesh_cell* at = cell_locate_near(x, p, &distance, n1, 1, refine);
    if (at != nullptr && (is_probe_code_any_distance(code) || distance <= probe_accept_distance)) {
      accepted = true;
      break;
    }
    candidate = x;
  }
  if (!accepted) {
    p = cell_closest_point(candidate, p, false);
    if (code == 1) p.y -= 1.0f;
  }
  probe_transition_surface(p, d, static_cast<int32_t>(code));
  crawl_probe_point = p;
  return false;
}

void ai_path::steer_flight_layer(const vector3d& position, const vector3d& a, const vector3d& b) {
  if (layer_kind != ai_path_layer_flight || crawl_layer == nullptr) return;
  if (current_cell == nullptr || current_cell->owner == nullptr) return;
  const int32_t k = cell_axis_index(current_cell->orientation);
  const vector3d reach = along_axis(k, flight_line_reach);

  if (steering_flags[3] == 0 || transition_code == 0) {
    if (k == 1) set_target_point_sloped(position, target_point, false);
    return;
  }
  navmesh_cell* s = second_transition_cell;
  if (s == nullptr || s->owner == nullptr) return;
  const vector3d ns = normal_of(s);
  cell_test_up = ns;
  cell_test_mode = 1;

  if (surface_kind_in_first_group(transition_code)) {
    // Away from the surface: lift off toward the new one and aim one step
    // into it from the transition point.
    const vector3d nc = normal_of(current_cell);
    set_target_point(vector3d_add_scaled(vector3d_add_scaled(target_point, ns, 5.0f), nc, 2.0f), position, true);
    current_cell = s;
    skip_to_cell(s);
    const vector3d x = transition_point;
    vector3d entry, exit;
    if (!cell_clip_segment(s, vector3d_add(x, reach), vector3d_sub(x, reach), &entry, &exit)) {
      cell_centroid(s, &transition_point);
      return;
    }
    const bool entry_nearer = vector3d_sub(entry, x).length() <= vector3d_sub(exit, x).length();
    const vector3d near_end = entry_nearer ? entry : exit, far_end = entry_nearer ? exit : entry;
    const float length = vector3d_sub(far_end, near_end).length();
    const float step = length < 1.0f ? 0.5f * length : 1.0f;
    transition_point = vector3d_add_scaled(
        vector3d_add_scaled(near_end, vector3d_unit(vector3d_sub(far_end, near_end)), step), ns, 2.0f);
    return;
  }
  if (!surface_kind_in_second_group(transition_code)) return;

  // Into the surface: the farthest cell along the route that the corridor's
  // lines cross, and the point there where the line toward the goal meets
  // the corridor.
  current_cell = s;
  skip_to_cell(s);
  const vector3d g =
      vector3d_add_scaled(goal, cell_transition_side_vector(s, static_cast<int32_t>(transition_code)), side_probe_reach);
  const vector3d l1a = vector3d_add(a, reach), l1b = vector3d_sub(a, reach);
  const vector3d l2a = vector3d_add(b, reach), l2b = vector3d_sub(b, reach);
  const float margin = get_clearance();
  vector3d p, q;
  navmesh_cell* chosen = nullptr;
  for (size_t i = cell_route.size(); i-- > 0;) {
    navmesh_cell* x = cell_route[i];
    if (x == nullptr || x->owner == nullptr || vector3d_dot(normal_of(x), ns) < 0.7f) break;
    vector3d pieces[4];
    const bool one = cell_clip_segment(x, l1a, l1b, &pieces[0], &pieces[1]);
    const bool two = cell_clip_segment(x, l2a, l2b, &pieces[2], &pieces[3]);
    if (one) shrink_segment(pieces[0], pieces[1], margin);
    if (two) shrink_segment(pieces[2], pieces[3], margin);
    if (one && two) {
      float best = FLT_MAX, second = FLT_MAX;
      for (const vector3d& end : pieces) {
        const float d = vector3d_sub(end, goal).length();
        if (d < best) {
          q = p, second = best;
          p = end, best = d;
        } else if (d < second) {
          q = end, second = d;
        }
      }
    } else if (one) {
      p = pieces[0], q = pieces[1];
    } else if (two) {
      p = pieces[2], q = pieces[3];
    } else {
      continue;
    }
    chosen = x;
  }
  if (chosen == nullptr) return;
  vector3d y;
  segment_cross_or_nearer_end(y, position, g, p, q, k);
  current_cell = chosen;
  skip_to_cell(chosen);
  if (cell_axis_index(chosen->orientation) == 1)
    set_target_point_sloped(position, y, true);
  else
    set_target_point(vector3d_add_scaled(y, normal_of(chosen), 5.0f), position, true);
}

void ai_path::snap_flight_goal() {
  if (layer_kind != ai_path_layer_flight || crawl_layer == nullptr || navmesh_route.empty()) return;
  const navmesh* mesh = navmesh_route.back();
  if (mesh == nullptr) return;
  navmesh_cell* best = nullptr;
  float best_distance = FLT_MAX;
  for (uint32_t i = 0; i < mesh->cell_count(); ++i) {
    navmesh_cell* c = get_cell(mesh, static_cast<int32_t>(i));
    float d = FLT_MAX;
    if (c != nullptr && cell_contains_point(c, target_point, &d, world_up, 0) && d < best_distance) {
      best = c;
      best_distance = d;
    }
  }
  if (best == nullptr || !(best_distance < flight_snap_distance)) return;
  cell_test_up = normal_of(best);
  cell_test_mode = 1;
  current_cell = best;
  if (!skip_to_cell(best)) swift_layer_set_state_bits(crawl_layer, swift_layer_goal_unreachable);
}

int32_t ai_path::update_surface_walker(vector3d& position) {
  if ((traversal_flags & traversal_no_search) != 0) return 2;
  if (corridor_index[1] >= 0) {
    // At the region's exit edge: the caller plans the next region.
    corridor_index[1] = -1;
    return 1;
  }
  if (current_cell == nullptr || steering_cell == nullptr) return 2;

  const bool refine = crawl_layer_enable_check_neighbors(crawl_layer);
  const int32_t mode = static_cast<int32_t>(cell_test_mode);
  navmesh_cell* c = cell_locate_near(current_cell, position, nullptr, cell_test_up, mode, refine);
  if (c == nullptr && second_transition_cell != nullptr)
    c = cell_locate_near(second_transition_cell, position, nullptr, cell_test_up, mode, refine);
  if (c == nullptr) c = ai_path_locate_cell_with_hint(this, position, nullptr);

  bool placed = false;
  if ((swift_layer_state_word(crawl_layer) & swift_layer_changing_surface) != 0) {
    const vector3d up = layer_kind == ai_path_layer_surface ? crawl_layer_surface_up(crawl_layer)
                        : layer_kind == ai_path_layer_flight ? cell_test_up
                                                              : world_up;
    if (c == nullptr || vector3d_dot(normal_of(c), up) < 0.7f) {
      // Mid-change and not on the new surface yet: put the walker at the
      // far end of the new surface's cells.
      if (second_transition_cell != nullptr) {
        navmesh_cell* t = skip_to_surface_end(second_transition_cell);
        if (t == nullptr) t = second_transition_cell;
        cell_centroid(t, &position);
        current_cell = t;
        if (layer_kind == ai_path_layer_surface) crawl_layer_set_target_surface_point(crawl_layer, position);
      }
      placed = true;
    }
  }
  if (!placed) {
    if (c == nullptr) return 1;
    if (c != current_cell) {
      current_cell = c;
      if (!skip_to_cell(c)) return 1;
    } else if (steering_flags[2] == 0) {
      current_cell = steering_cell;
    }
  }

  prime_current_cell(position);
  if (corridor_index[0] >= 0 && current_cell == first_transition_cell) {
    corridor_index[1] = corridor_index[0];
    update_steering(position, false);
    return 0;
  }
  if (try_crawl_shortcut(position)) return 0;
  update_steering(position, false);
  return 0;
}

int32_t ai_path::update_flying_walker(const vector3d& position) {
  if ((traversal_flags & traversal_no_search) != 0) return 2;
  if (layer_kind != ai_path_layer_flight || crawl_layer == nullptr) return 0;
  const int32_t mode = static_cast<int32_t>(cell_test_mode);
  if ((swift_layer_state_word(crawl_layer) & swift_layer_changing_surface) != 0) {
    if (current_cell == nullptr || !cell_contains_point(current_cell, position, nullptr, cell_test_up, mode)) return 1;
  } else {
    const bool refine = crawl_layer_enable_check_neighbors(crawl_layer);
    navmesh_cell* c = nullptr;
    if (current_cell != nullptr)
      c = cell_locate_near(current_cell, position, nullptr, cell_test_up, mode, refine);
    if (c == nullptr) {
      if (steering_cell != nullptr)
        c = cell_locate_near(steering_cell, position, nullptr, cell_test_up, mode, refine);
      if (second_transition_cell != nullptr)
        c = cell_locate_near(second_transition_cell, position, nullptr, cell_test_up, mode, refine);
      if (c == nullptr) {
        c = ai_path_locate_cell_with_hint(this, position, nullptr);
        if (c == nullptr) return 1;
      }
    }
    if (c != current_cell) {
      current_cell = c;
      if (!skip_to_cell(c)) return 1;
    }
  }
  prime_current_cell(position);
  update_steering(position, false);
  return 0;
}

int32_t ai_path::has_reached_goal_on_surface(const vector3d& position, const vector3d& corridor_point,
                                             vector3d* out_point) {
  if ((traversal_flags & traversal_no_search) != 0) return 2;
  if (out_point != nullptr) *out_point = position;
  if ((request_flags & ~arrival_quiet_request_flags) != 0) return 0;
  if (!region_route.empty()) {
    const region* here = find_pathfinding_region(position);
    const region* wanted = ai_path_region_of(goal_location);
    return wanted != nullptr && wanted == here ? 2 : 0;
  }
  if (goal_location.kind != ai_path_location_cell || goal_location.where == nullptr) return 0;
  auto* g = static_cast<navmesh_cell*>(goal_location.where);
  if (g->owner == nullptr) return 0;
  const bool refine = crawl_layer_enable_check_neighbors(crawl_layer);
  info_node* module = get_followed_path_location();
  float d = FLT_MAX;

  if (!navmesh_route.empty()) {
    navmesh_cell* r = cell_locate_near(g, position, &d, world_up, 0, refine);
    const navmesh_cell* rejected = nullptr;
    if (r != nullptr && !within_locate_limit(r, d, g, goal_cell_allowance)) {
      rejected = r;
      r = nullptr;
    }
    if (module != nullptr) {
      float d2 = FLT_MAX;
      navmesh_cell* c2 = cached_cell(module, position, &d2, world_up, 0);
      if (c2 != nullptr && (r == nullptr || d > d2)) r = c2, d = d2;
    }
    if (r == nullptr) {
      r = locate_in_navmesh(g->owner, position, &d, world_up, 0, refine);
      if (r == nullptr) return 0;
    }
    if (r == rejected || !within_locate_limit(r, d, g, goal_cell_allowance) || r->owner != g->owner) return 0;
  } else {
    const int32_t axis = cell_axis_index(g->orientation);
    const auto crosses_portal = [&]() {
      vector3d x;
      uint32_t on_move = 0, on_portal = 0;
      segment_cross_2d(x, corridor_point, position, portal[0], portal[1], axis, &on_move, &on_portal);
      return on_portal == segment_cross_inside;
    };
    if (steering_flags[1] != 0 && !cell_contains_point(g, position, nullptr, world_up, 0) && !crosses_portal())
      return 0;
    navmesh_cell* r = cell_locate_near(g, position, &d, world_up, 0, refine);
    if (r == nullptr || !within_locate_limit(r, d, g, goal_cell_allowance)) return 0;
    if (module != nullptr) {
      float d2 = FLT_MAX;
      navmesh_cell* c2 = cached_cell(module, position, &d2, world_up, 0);
      if (c2 != nullptr && d2 < d) r = c2, d = d2;
    }
    if (r != g) return 0;
    if (steering_flags[1] == 0 && steering_flags[0] != 0 && crosses_portal()) steering_flags[1] = 1;
  }
  if (out_point != nullptr) *out_point = vector3d_sub(position, vector3d_scale(normal_of(g), d));
  return 2;
}

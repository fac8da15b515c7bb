/*
 * Turns a start and a goal into routes on three levels, regions, navmeshes and cells, each stored
 * goal first so that the next step comes off the back. path_request_compute resets the path,
 * locates both ends, finds the region route and asks for the first cell stage.
 * ai_path_advance_cell_stage refills an empty cell route from the next navmesh, and
 * ai_path_advance_navmesh_stage refills the navmeshes from the next region. Failures go into the
 * status text, while a lost stage sets only a request flag and leaves the status OK, so a caller
 * has to look at both.
 */
#include "ai/pathfinding/path_request.h"

#include <algorithm>
#include <cmath>

#include "ai/pathfinding/locate/locate_cell.h"
#include "ai/pathfinding/navmesh/cell_geometry.h"
#include "ai/pathfinding/navmesh/navmesh_lookups.h"
#include "ai/pathfinding/navmesh/navmesh_queries.h"
#include "ai/pathfinding/navmesh/pf_region_services.h"
#include "ai/pathfinding/navmesh/region_graph.h"
#include "ai/pathfinding/ai_path.h"
#include "ai/pathfinding/search/navmesh_astar_search.h"
#include "ai/pathfinding/search/region_astar_search.h"
#include "core/debug/debug.h"
#include "entity/actor/actor.h"

namespace {

const vector3d zero(0.0f, 0.0f, 0.0f);

// A walk that never drains its routes (a stepping that hands out nothing)
// stops here rather than spinning.
constexpr uint32_t can_path_step_limit = 100000;

// This helper and the ones after it accept a null region: it counts as not loaded, has no graph
// and no flags, an empty name and the hash 0.
bool loaded(const region* r) { return r != nullptr && ai_world().pf_is_loaded(r); }

ai_pf_region_graph* graph_of(const region* r) {
  return r != nullptr ? static_cast<ai_pf_region_graph*>(ai_world().pf_get_pathfinding_data(r)) : nullptr;
}

bool has_pathfinding_flag(const region* r) {
  return r != nullptr && (ai_world().pf_flags(r) & pf_region_flag_has_pathfinding) != 0;
}

const char* name_of(const region* r) { return r != nullptr ? ai_world().pf_name(r) : ""; }
uint32_t hash_of(const region* r) { return r != nullptr ? ai_world().pf_name_hash(r) : 0; }

// A cell is fit for a search when it is usable and the region of its navmesh is loaded. Each test
// guards the pointer the next one follows.
bool cell_data_loaded(const navmesh_cell* c) {
  return c != nullptr && c->usable() && c->owner != nullptr && loaded(c->owner->owner_region);
}

vector3d centroid(const navmesh_cell* c) {
  vector3d p;
  cell_centroid(c, &p);
  return p;
}

float distance_sq(const vector3d& a, const vector3d& b) {
  const vector3d d(a.x - b.x, a.y - b.y, a.z - b.z);
  return vector3d_length_squared(d);
}

// The walker heads for the middle of the route's goal-most cell.
void aim_at_cell(ai_path* path, navmesh_cell* cell) {
  // A partial route ends short of the wanted goal, so target, goal and segment goal all move to
  // where it does end. The goal asked for is overwritten.
  path->target_location = {cell, ai_path_location_cell};
  path->steering_flags[0] = path->steering_flags[1] = 1;
  path->goal = centroid(cell);
  path->goal_time = 0;
  path->segment_goal = path->goal;
}

template <class T>
void take_result(const std::vector<void*>& result, std::vector<T*>* out) {
  // The order of the search is kept. The stages pop from the back, so a result has to list the
  // goal end first.
  out->clear();
  for (void* n : result) out->push_back(static_cast<T*>(n));
}

// The status is left OK on purpose of the split: a lost stage is told by this flag alone, a
// failure by status and text.
void lose_stage(ai_path* path) { path->request_flags |= path_request_stage_lost; }

// One search of a route level with the path's traversal flags as its flag
// word; when it fails and partial routes are allowed, a second search to
// the node that came closest (the partial flags then tell the request).
template <class Search, class Node, class Begin>
bool search_with_fallback(ai_path* path, Node* goal, std::vector<Node*>* out, uint32_t partial_flag, Begin begin) {
  Search search;
  // Only the low 16 bits of the traversal flags reach the search; the bit that allows partial
  // routes is tested on the full word below.
  search.search_flags = static_cast<uint16_t>(path->traversal_flags & 0xFFFFu);
  begin(search, goal);
  search.run(0);
  if (search.found != 0) {
    take_result(search.result, out);
    return true;
  }
  // Set as soon as the first search fails, and it stays set when the fallback then succeeds. The
  // navmesh stage reads it to choose its failure text.
  path->request_flags |= path_request_search_failed;
  if ((path->traversal_flags & path_traversal_partial_routes) == 0 || search.best == nullptr) return false;
  // The second search starts from the same place but has the closest node as its goal, so its
  // result is a complete route to that node. The partial flags are set only once that route
  // exists.
  auto* closest = static_cast<Node*>(search.best->node);
  Search again;
  again.search_flags = search.search_flags;
  begin(again, closest);
  again.run(0);
  if (again.found == 0) return false;
  path->request_flags |= path_request_partial | partial_flag;
  take_result(again.result, out);
  return true;
}

}  // namespace

// Made on first use, which C++ guards against two threads at once. The lock is recursive, so a
// thread that holds it may take it again.
recursive_lock& region_search_lock() {
  static recursive_lock lock{};
  return lock;
}

// ---- exit cells ----

navmesh_cell* exit_cache_find_or_add(ai_pf_region_graph* graph, uint32_t destination, navmesh_cell* hint,
                                     const vector3d& point, int32_t* out_edge) {
  if (graph == nullptr) return nullptr;
  // Held from the lookup to the insertion. Otherwise two threads could both miss the same
  // destination and each add an entry.
  recursive_lock_guard held(&graph->lock);
  if (graph->exit_cache == nullptr) exit_cell_cache_create(graph);
  exit_cell_cache_entry* entry = exit_cache_find(graph, destination);
  if (entry != nullptr) {
    // Entries hold indices, not pointers, and are turned back into a cell on each use. A hit is
    // returned whatever hint and point are: those two matter only when the exit cell is worked
    // out.
    navmesh_cell* cached = entry->navmesh_index >= 0
                               ? get_cell(graph->get_navmesh(static_cast<uint32_t>(entry->navmesh_index)),
                                          entry->cell_index)
                               : nullptr;
    if (cached != nullptr) {
      if (out_edge != nullptr) *out_edge = entry->edge;
      return cached;
    }
  }
  int32_t edge = -1;
  navmesh_cell* cell = graph_best_exit_cell(graph, hint, point, &edge);
  // A failure is not cached, so the next call for this destination looks again.
  if (cell == nullptr) return nullptr;
  // If no navmesh of the graph is the cell's owner, the index stays -1. The next lookup then finds
  // no cell through the entry and works the exit out again.
  int32_t mesh_index = -1;
  for (uint32_t m = 0; m < graph->navmesh_count(); ++m)
    if (graph->get_navmesh(m) == cell->owner) {
      mesh_index = static_cast<int32_t>(m);
      break;
    }
  const int32_t cell_index = cell->owner != nullptr ? cell->owner->index_of(cell) : -1;
  // One entry per destination: an entry whose cell went missing is
  // rewritten rather than shadowed by a second one.
  if (entry != nullptr) {
    *entry = {mesh_index, destination, cell_index, edge};
  } else {
    graph->exit_cache->push_back(new exit_cell_cache_entry{mesh_index, destination, cell_index, edge});
  }
  if (out_edge != nullptr) *out_edge = edge;
  return cell;
}

// Picks, among the connectors of one navmesh that lead to the region, the cell with the cheapest
// crossing. match_id narrows this to one navmesh of the region; without it any landing navmesh
// there will do. out_edge is written only when a cell is returned.
navmesh_cell* find_exit_cell(navmesh* mesh, uint32_t region_hash, uint32_t navmesh_id, bool match_id,
                             const vector3d& from, const vector3d& to, int32_t* out_edge) {
  if (mesh == nullptr) return nullptr;
  navmesh_cell* chosen = nullptr;
  int32_t chosen_edge = -1;
  float chosen_cost = 0.0f;
  for (uint32_t i = 0; i < mesh->connector_count(); ++i) {
    const navmesh_connector* c = mesh->connectors[i];
    if (c == nullptr || c->target_region_hash != region_hash) continue;
    if (match_id && c->target_navmesh_id != navmesh_id) continue;
    navmesh_cell* cell = get_cell(mesh, c->cell_index);
    // Cells are triangles, so an edge index above 2 names no edge.
    if (cell == nullptr || !cell->usable() || c->edge_index > 2) continue;
    vector3d a, b, p;
    cell_edge_points(cell, c->edge_index, &a, &b, nullptr);
    portal_crossing_point(p, a, b, from, from, to, 1.0f);
    // The cost adds the squares of both distances, so it is not the walking length and favours
    // crossings near the middle. On a straight way of 10, crossing halfway costs 25 + 25 = 50,
    // crossing after 2 costs 4 + 64 = 68.
    const float cost = distance_sq(p, from) + distance_sq(p, to);
    if (chosen == nullptr || cost < chosen_cost) {
      chosen = cell;
      chosen_edge = c->edge_index;
      chosen_cost = cost;
    }
  }
  if (chosen != nullptr) {
    if (out_edge != nullptr) *out_edge = chosen_edge;
    return chosen;
  }
  // No connector of this navmesh fits, so the region's cached exit cell toward that hash is asked
  // for, with no hint and a zero point.
  return exit_cache_find_or_add(graph_of(mesh->owner_region), region_hash, nullptr, zero, out_edge);
}

// ---- neighbour-region recovery ----

bool region_graph_count_connections(const ai_pf_region_graph* graph, const region* r, std::vector<navmesh*>* out) {
  // Emptied before any test, so a false answer for a missing graph or region does not leave the
  // navmeshes of an earlier call behind.
  if (out != nullptr) out->clear();
  if (graph == nullptr || r == nullptr) return false;
  const uint32_t hash = hash_of(r);
  uint32_t count = 0;
  for (uint32_t m = 0; m < graph->navmesh_count(); ++m) {
    navmesh* mesh = graph->get_navmesh(m);
    if (mesh == nullptr) continue;
    for (uint32_t i = 0; i < mesh->connector_count(); ++i) {
      const navmesh_connector* c = mesh->connectors[i];
      if (c == nullptr || c->target_region_hash != hash || (c->flags & connector_no_region_search) != 0) continue;
      ++count;
      // A navmesh is added once per matching connector, so one with two of them is listed twice.
      if (out != nullptr) out->push_back(mesh);
    }
  }
  // Two connectors are the least that count: a detour has to go in and come back out, so a single
  // one answers false.
  return count > 1;
}

// goal_key serves as a key: its region hash and navmesh id are looked up in the region's graph,
// and the navmesh found there is the one searched for. Both ends must lie in the same region, and
// a navmesh reaches itself without a search.
bool navmesh_search_reaches(navmesh* mesh, const navmesh* goal_key) {
  if (mesh == nullptr || goal_key == nullptr) return false;
  navmesh* goal = find_navmesh(graph_of(goal_key->owner_region), goal_key->region_hash, goal_key->navmesh_id);
  if (goal == nullptr || mesh->owner_region != goal->owner_region) return false;
  if (mesh == goal) return true;
  // The floor-only search: a detour is walked on floors.
  pf_astar_search_record search;
  search.begin(mesh, goal, false);
  search.run(0);
  return search.found != 0;
}

// Tries two ways. Unless direct_only is set, it first follows each connector into the goal's
// region and searches from the landing navmesh to the goal. After that it accepts a connector that
// names the goal navmesh itself.
bool navmesh_reaches(const navmesh* mesh, const navmesh* goal_key, bool direct_only) {
  if (mesh == nullptr || goal_key == nullptr) return false;
  const region* goal_region = goal_key->owner_region;
  if (!direct_only && loaded(goal_region)) {
    const ai_pf_region_graph* graph = graph_of(goal_region);
    const uint32_t hash = hash_of(goal_region);
    for (uint32_t i = 0; i < mesh->connector_count(); ++i) {
      const navmesh_connector* c = mesh->connectors[i];
      if (c == nullptr || c->target_region_hash != hash) continue;
      navmesh* landing = find_navmesh(graph, c->target_region_hash, c->target_navmesh_id);
      if (landing != nullptr && navmesh_search_reaches(landing, goal_key)) return true;
    }
  }
  // This pass compares only the hash and id stored in the connectors, so it works even when the
  // goal's region is not loaded.
  for (uint32_t i = 0; i < mesh->connector_count(); ++i) {
    const navmesh_connector* c = mesh->connectors[i];
    if (c != nullptr && c->target_region_hash == goal_key->region_hash && c->target_navmesh_id == goal_key->navmesh_id)
      return true;
  }
  return false;
}

bool ai_path_recover_through_neighbour_region(ai_path* path, region* r, const navmesh* goal_key) {
  // The old routes go first, so they are gone on a false answer too.
  path->clear_routes(true);
  if (r == nullptr || goal_key == nullptr) return false;
  std::vector<navmesh*> owners;
  const uint32_t n = ai_world().pf_connection_count(r);
  for (uint32_t i = 0; i < n; ++i) {
    region* c = ai_world().pf_connected_region(r, i);
    // A neighbour is of use only when it is loaded and has navmeshes to walk on.
    if (!loaded(c) || !has_pathfinding_flag(c)) continue;
    if (!region_graph_count_connections(graph_of(c), r, &owners)) continue;
    for (const navmesh* e : owners) {
      if (navmesh_reaches(e, goal_key, false)) {
        // Popped from the back this reads: stand in r, go out to c, come back into r. The same
        // region is start and goal, which is why it appears twice. The first neighbour that works
        // is taken.
        path->region_route = {r, c, r};
        return true;
      }
    }
  }
  return false;
}

// ---- the stages ----

bool ai_path_find_region_route(ai_path* path, navmesh_cell* start_cell, region* start_region, region* goal_region,
                               const vector3d& start_point) {
  (void)start_point;
  // Region searches run one at a time: the lock is held until the function returns.
  recursive_lock_guard held(&region_search_lock());
  if (!loaded(start_region) || !loaded(goal_region)) return false;
  // One region needs no search, but the route still gets its entry, because the navmesh stage
  // takes its region from there.
  if (start_region == goal_region) {
    path->region_route = {start_region};
    return true;
  }
  region_astar_search_record search;
  search.begin(start_region, goal_region);
  search.run(0);
  if (search.found != 0) {
    take_result(search.result, &path->region_route);
    return true;
  }
  ai_pf_region_graph* graph = graph_of(start_region);
  if (graph == nullptr) return false;
  // No region route: leave by an open border edge toward the goal region.
  path->region_route = {goal_region, start_region};
  // Only the edge is kept in the path. The cell stays in the graph's exit cache, where the navmesh
  // stage asks under the same hash if it finds no exit navmesh first.
  int32_t edge = -1;
  navmesh_cell* exit = exit_cache_find_or_add(graph, hash_of(goal_region), start_cell, path->goal, &edge);
  if (exit == nullptr || edge < 0) return false;
  path->corridor_index[0] = edge;
  path->request_flags |= path_request_exit_cell_route;
  return true;
}

bool ai_path_find_navmesh_route(ai_path* path, navmesh* start, navmesh* goal, std::vector<navmesh*>* out) {
  if (start == nullptr || goal == nullptr) return false;
  // Cleared so that a set flag afterwards speaks of this search and not of an earlier one.
  path->request_flags &= ~path_request_search_failed;
  // The search stays inside one region; getting from region to region is the work of the region
  // route.
  if (start->owner_region != goal->owner_region || !loaded(start->owner_region)) return false;
  if (start == goal) {
    *out = {start};
    return true;
  }
  return search_with_fallback<pf_astar_search_record>(
      path, goal, out, path_request_partial_navmeshes,
      [start](pf_astar_search_record& s, navmesh* to) { s.begin(start, to, false); });
}

// Makes sure the navmesh route has an entry. If it is empty, the next region is taken off the
// region route, the walker's navmesh there is the start, and the goal is either the navmesh of the
// goal point or the exit toward the region after it. True means the route can be popped.
bool ai_path_advance_navmesh_stage(ai_path* path) {
  if (path->status != ai_path_status_ok) return false;
  if (!path->navmesh_route.empty()) return true;
  if (path->region_route.empty()) {
    path->set_status(ai_path_status_failed, "Ran out of regions");
    return false;
  }
  region* r = path->region_route.back();
  path->region_route.pop_back();
  // Recorded before the loaded test, so a region that turns out not to be loaded is on the list of
  // needed ones as well.
  path->needed_regions.push_back(r);
  // A region that is not loaded loses the stage but does not fail the path, unlike one without
  // navmeshes or without a graph.
  if (!loaded(r)) {
    lose_stage(path);
    return false;
  }
  if (!has_pathfinding_flag(r)) {
    path->set_status(ai_path_status_failed, "Region %s doesn't have navmeshes", name_of(r));
    return false;
  }
  ai_pf_region_graph* graph = graph_of(r);
  if (graph == nullptr) {
    path->set_status(ai_path_status_failed, "Region %s doesn't have path graph", name_of(r));
    return false;
  }
  navmesh_cell* start_cell = nullptr;
  // The start is looked up at next_point, the last point handed out, and not at the start of the
  // request, because this stage also runs in the middle of a walk.
  navmesh* start_mesh = ai_path_locate_cell(path, locate_start, path->next_point, nullptr, &start_cell,
                                            path->cell_test_up, static_cast<int32_t>(path->cell_test_mode), nullptr,
                                            false, 0);
  navmesh* goal_mesh = nullptr;
  if (start_cell != nullptr) {
    // In the last region the goal point itself decides. Before that, the goal is a navmesh from
    // which the next region can be entered.
    if (path->region_route.empty()) {
      goal_mesh = ai_path_locate_cell(path, locate_goal, path->goal, nullptr, nullptr, world_up, 0, nullptr, false, 0);
    } else {
      region* next = path->region_route.back();
      if (loaded(next)) {
        goal_mesh = region_graph_nearest_exit_navmesh(graph, start_cell, next);
        if (goal_mesh == nullptr) {
          int32_t edge = -1;
          navmesh_cell* exit = exit_cache_find_or_add(graph, hash_of(next), start_cell, path->goal, &edge);
          goal_mesh = exit != nullptr ? exit->owner : nullptr;
        }
      }
    }
  }
  if (!ai_path_find_navmesh_route(path, start_mesh, goal_mesh, &path->navmesh_route)) {
    // The order of these tests matters: the null cases come first because the later ones read
    // owner_region, and the unloaded case comes before the search flag because no search has run
    // then.
    if (start_mesh == nullptr) {
      path->request_flags |= path_request_no_start_navmesh;
      path->set_status(ai_path_status_failed, "Navmesh pathfind failure (no start navmesh)");
    } else if (goal_mesh == nullptr) {
      path->request_flags |= path_request_no_end_navmesh;
      path->set_status(ai_path_status_failed, "Navmesh pathfind failure (no end navmesh)");
    } else if (!loaded(start_mesh->owner_region) || !loaded(goal_mesh->owner_region)) {
      path->request_flags |= path_request_navmesh_unloaded;
      path->set_status(ai_path_status_failed, "One or more navmesh in unloaded regions");
    } else if ((path->request_flags & path_request_search_failed) != 0) {
      path->set_status(ai_path_status_failed, "Can not reach destination");
    } else if (start_mesh->owner_region == goal_mesh->owner_region) {
      path->request_flags |= path_request_navmesh_split;
      path->set_status(ai_path_status_failed, "Navmesh pathfind failure between navmeshes %s%d and %s%d",
                       name_of(start_mesh->owner_region), static_cast<int>(start_mesh->navmesh_id),
                       name_of(goal_mesh->owner_region), static_cast<int>(goal_mesh->navmesh_id));
    } else {
      lose_stage(path);
    }
    return false;
  }
  if (!path->region_route.empty()) {
    // A navmesh route that already enters the next region uses that region up. Leaving it on the
    // route would have the next stage plan for it a second time.
    region* next = path->region_route.back();
    for (const navmesh* m : path->navmesh_route) {
      if (m->owner_region == next) {
        path->region_route.pop_back();
        break;
      }
    }
  }
  // A partial route stops in its front navmesh. The cell there nearest to the old segment goal
  // becomes the new goal, so the cell stage does not look for a place the route cannot reach.
  if ((path->request_flags & path_request_partial_navmeshes) != 0) {
    vector3d point;
    navmesh_cell* cell = nullptr;
    navmesh_nearest_cell(path->navmesh_route.front(), &point, path->segment_goal, &cell);
    if (cell == nullptr) {
      lose_stage(path);
      return false;
    }
    aim_at_cell(path, cell);
  }
  return true;
}

bool ai_path_find_cell_route(ai_path* path, navmesh_cell* start, navmesh_cell* goal, std::vector<navmesh_cell*>* out,
                             navmesh* mesh) {
  (void)mesh;
  // A null goal is answered here too, so the caller need not test what its lookups returned.
  if (!cell_data_loaded(start) || !cell_data_loaded(goal)) return false;
  if (start == goal) {
    out->push_back(start);
    return true;
  }
  // Copied, and captured by value, so the first search and the fallback both measure against the
  // same point.
  const vector3d target = path->segment_goal;
  return search_with_fallback<pf_cell_astar_search_record>(
      path, goal, out, path_request_partial_cells,
      [start, target](pf_cell_astar_search_record& s, navmesh_cell* to) { s.begin(start, to, 0, target, false); });
}

// Makes sure the cell route has an entry, asking the navmesh stage for more when needed. The way
// crosses one navmesh at a time, from the walker's cell to the exit cell toward what comes next,
// or to the goal's cell when nothing comes next.
bool ai_path_advance_cell_stage(ai_path* path) {
  if (path->status != ai_path_status_ok) return false;
  if (!path->cell_route.empty()) return true;
  if (!ai_path_advance_navmesh_stage(path)) return false;
  if (path->navmesh_route.empty()) {
    path->set_status(ai_path_status_failed, "Ran out of navmeshes to traverse");
    return false;
  }
  navmesh* mesh = path->navmesh_route.back();
  path->navmesh_route.pop_back();

  navmesh_cell* start = path->current_cell;
  const bool from_current = start != nullptr;
  // Before the first point is taken there is no current cell, so the start is located from the
  // start point of the request.
  if (start == nullptr) start = ai_path_locate_cell_with_hint(path, path->start_point, nullptr);
  if (!cell_data_loaded(start) || start->owner->owner_region != mesh->owner_region) {
    lose_stage(path);
    return false;
  }
  // Remembered before start may be replaced, so the failure text names the navmesh the walker
  // stands in.
  const navmesh* first_found = start->owner;
  // The walker still stands in the navmesh he is leaving. His cell is matched with one of the new
  // navmesh, and the match must be passable under his traversal flags, or the stage is lost.
  if (from_current && start->owner != mesh) {
    int32_t i = 0, j = 0;
    start = navmesh_best_matching_cell(mesh, start, &i, &j);
    if (start == nullptr || !cell_passable(start, path->traversal_flags & 0xFFFFu)) {
      lose_stage(path);
      return false;
    }
  }

  navmesh_cell* goal = nullptr;
  // Three goals in order of nearness: the exit to the very next navmesh, matched by id; the exit
  // to any navmesh of the next region; and, with both routes used up, the cell of the goal point.
  if (!path->navmesh_route.empty()) {
    const navmesh* next = path->navmesh_route.back();
    int32_t edge = -1;
    goal = find_exit_cell(mesh, next->region_hash, next->navmesh_id, true, centroid(start), path->segment_goal, &edge);
  } else if (!path->region_route.empty()) {
    region* next = path->region_route.back();
    if (!loaded(next)) {
      lose_stage(path);
      return false;
    }
    int32_t edge = -1;
    goal = find_exit_cell(mesh, hash_of(next), 0, false, centroid(start), path->segment_goal, &edge);
    if (goal != nullptr) {
      path->first_transition_cell = goal;
      path->corridor_index[0] = edge;
      // With start and exit in one cell the walker crosses that edge straight away, so the second
      // corridor index gets it as well.
      if (start == goal) path->corridor_index[1] = edge;
    }
  } else {
    ai_path_locate_cell(path, locate_goal, path->goal, nullptr, &goal, world_up, 0, nullptr, false, 0);
  }

  if (!ai_path_find_cell_route(path, start, goal, &path->cell_route, mesh)) {
    path->set_status(ai_path_status_failed, "Navmesh cell pathfind failure in navmesh %s%d",
                     name_of(first_found->owner_region), static_cast<int>(first_found->navmesh_id));
    return false;
  }
  // The front of the cell route is its goal end, which is where a partial route stops.
  if ((path->request_flags & path_request_partial_cells) != 0) aim_at_cell(path, path->cell_route.front());
  return true;
}

// ---- the request ----

void path_request_compute(ai_path& p, uint32_t owner_handle, const vector3d& start, const vector3d& goal,
                          uint8_t simple_stepping, uint8_t reset) {
  // The resets come in a fixed order before any search. Flags are zeroed before bind_owner, routes
  // and status are fresh before the stages run, and next_point equals start because the navmesh
  // stage locates the walker there.
  if (reset != 0) p.reset_steering();
  p.layer_kind = 0;
  p.traversal_flags = 0;
  p.start_point = start;
  p.steering_flags[0] = p.steering_flags[1] = 1;
  p.steering_flags[2] = p.steering_flags[3] = p.steering_flags[4] = 0;
  p.next_point = p.current_point = start;
  p.simple_stepping = simple_stepping != 0 ? 1 : 0;
  p.corridor_index[0] = p.corridor_index[1] = -1;
  p.transition_code = 0;
  p.request_flags = 0;
  p.owner = owner_handle;
  p.crawl_probe_point = p.landing_point = zero;
  p.bind_owner(actor_from_handle(owner_handle));

  // The stages refuse to work on a path whose status is not OK, so a failure of the last request
  // has to be wiped here.
  p.set_status(ai_path_status_ok, "OK");
  p.needed_regions.clear();
  p.clear_routes(true);
  p.tolerance = 2.0f;
  p.second_tolerance = 0.15f;
  p.spare_byte = 0;
  p.spare_word = 0;
  p.steering_cell = p.first_transition_cell = p.second_transition_cell = nullptr;
  p.goal_time = 0;
  p.goal = goal;
  p.set_target_point(goal, start, true);
  p.segment_goal = goal;
  // A path that needs no search ends here with empty routes and status OK; its goal and target
  // point are already set.
  if ((p.traversal_flags & path_traversal_no_search) != 0) return;

  region* start_region = nullptr;
  region* goal_region = nullptr;
  navmesh_cell* start_cell = nullptr;
  navmesh_cell* goal_cell = nullptr;
  // Any of the four results may stay null. The region route answers false for a missing region,
  // and the texts below tell which end it was.
  ai_path_locate_start(&p, start, &start_region, &goal_region, &start_cell, &goal_cell);

  // A goal held by a cached goal cell that no longer contains it: pulled a
  // little way into that cell.
  if ((p.request_flags & path_request_goal_from_cache) != 0 && p.goal_location.kind == ai_path_location_cell &&
      p.goal_location.where != nullptr) {
    const auto* cell = static_cast<const navmesh_cell*>(p.goal_location.where);
    const vector3d q = cell_closest_point(cell, p.goal, false);
    const vector3d c = centroid(cell);
    vector3d d(c.x - q.x, c.y - q.y, c.z - q.z);
    const float length = std::sqrt(vector3d_length_squared(d));
    // A third of the way to the centroid, at most 2 units: a length of 3 gives 1, a length of 9
    // gives 2. At 6 both rules give 2, so there is no jump.
    const float step = length < 6.0f ? length / 3.0f : 2.0f;
    // With the closest point on the centroid the length is 0. The division is skipped, and as the
    // step is 0 too, the goal stays at that point.
    if (length > 0.0f) d = vector3d(d.x / length, d.y / length, d.z / length);
    const vector3d pulled(q.x + d.x * step, q.y + d.y * step, q.z + d.z * step);
    p.goal = pulled;
    // The goal has moved, so goal time, target point and segment goal are set once more to match
    // it.
    p.goal_time = 0;
    p.set_target_point(pulled, start, true);
    p.segment_goal = pulled;
  }

  // A crawler that leaps straight onto the goal's surface needs no route.
  if (p.try_crawl_shortcut(start)) return;

  bool ok = ai_path_find_region_route(&p, start_cell, start_region, goal_region, start);
  if (!ok) {
    if (start_region == nullptr) {
      p.request_flags |= path_request_no_start_region;
      p.set_status(ai_path_status_failed, "Region pathfind failure (no start region)");
    }
    // When both ends are missing, this text replaces the one about the start, but both request
    // flags stay set.
    if (goal_region == nullptr) {
      p.request_flags |= path_request_no_end_region;
      p.set_status(ai_path_status_failed, "Region pathfind failure (no end region)");
    }
    if (start_region != nullptr && goal_region != nullptr) {
      p.request_flags |= path_request_region_search_failed;
      p.set_status(ai_path_status_failed, "Region pathfind failure between %s and %s", name_of(start_region),
                   name_of(goal_region));
    }
  }
  if (ok && !ai_path_advance_cell_stage(&p)) {
    ok = false;
    // A detour makes sense only when both ends lie in the same loaded region whose navmeshes do
    // not connect inside it.
    if (start_region != nullptr && start_region == goal_region && loaded(start_region) &&
        graph_of(start_region) != nullptr) {
      navmesh* goal_mesh =
          ai_path_locate_cell(&p, locate_goal, p.goal, nullptr, nullptr, world_up, 0, nullptr, false, 0);
      if (ai_path_recover_through_neighbour_region(&p, start_region, goal_mesh)) {
        // The status has to go back to OK before the stage is asked again, because it refuses a
        // failed path. The text still tells that the path was recovered.
        p.set_status(ai_path_status_ok, "%s", path_recovered_message);
        ok = ai_path_advance_cell_stage(&p);
      }
    }
  }
  // A walker on no layer takes his first point now: that step takes his
  // start cell off the route and makes it his current cell.
  const bool first_point = ok && p.layer_kind == 0 && p.has_more_points();
  if (first_point) {
    vector3d first;
    p.get_next_point(first, start);
  }

  p.target_location = goal_cell != nullptr ? ai_path_location{goal_cell, ai_path_location_cell}
                                           : ai_path_location{nullptr, ai_path_location_none};
  // A walk the first point used up (start and goal in one cell) has no
  // stage left to make: asking for one would fail it with "Ran out of
  // regions".
  if (p.has_more_points()) ai_path_advance_cell_stage(&p);
  // The walker's cell: the one his first point took, else the route's back,
  // which priming then takes off (he stands in it). Making the route's back
  // current after a first point would have priming drop the next cell
  // unwalked, and end a one-cell walk with "Ran out of regions".
  if (!first_point) p.current_cell = p.cell_route.empty() ? nullptr : p.cell_route.back();
  // Priming needs the current cell chosen above, and steering follows once route and cell are
  // settled.
  p.prime_current_cell(start);
  p.update_steering(start, true);
}

// Makes a path without an owner and walks it to the end, since a request by itself plans only the
// first stage. The answer is true once all three routes are used up without a failure or a lost
// stage.
bool can_path_between_points(const vector3d& start, const vector3d& goal) {
  ai_path path;
  path_request_compute(path, 0, start, goal, 0, 0);
  for (uint32_t step = 0;; ++step) {
    // Tested before the empty routes: a failed path can have empty routes too and would pass for
    // one that arrived.
    if (path.status != ai_path_status_ok || (path.request_flags & path_request_stage_lost) != 0) return false;
    if (path.region_route.empty() && path.navmesh_route.empty() && path.cell_route.empty()) return true;
    if (step >= can_path_step_limit) {
      debug_printf("can_path_between_points: the walk did not end after %u steps\n", can_path_step_limit);
      return false;
    }
    vector3d next;
    // The walker is taken to stand at the last point handed out, so each call moves him one step
    // along the route.
    path.get_next_point(next, path.next_point);
  }
}

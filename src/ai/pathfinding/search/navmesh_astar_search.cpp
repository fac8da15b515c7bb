/*
 * Supplies the graph operations that run_as calls by name, once for navmeshes joined by connectors
 * and once for cells joined by edges. Each begin returns what an unfinished search still holds,
 * picks where node state lives and starts the base search on the record's own pool and route. run
 * then walks a popped node's neighbours, prices each step with edge_cost and enters new nodes
 * through accept_node and heuristic. in_nodes must not change during a search, since it decides
 * where ids and cursors are kept.
 */
#include "ai/pathfinding/search/navmesh_astar_search.h"

#include <cfloat>

#include "ai/pathfinding/navmesh/cell_geometry.h"
#include "ai/pathfinding/navmesh/pf_region_services.h"
#include "ai/pathfinding/navmesh/region_graph.h"
#include "ai/pathfinding/search/astar_search_run.h"

namespace {

vector3d box_centre(const navmesh* mesh) {
  return vector3d((mesh->bounds_min.x + mesh->bounds_max.x) * 0.5f, (mesh->bounds_min.y + mesh->bounds_max.y) * 0.5f,
                  (mesh->bounds_min.z + mesh->bounds_max.z) * 0.5f);
}

// Centres 10 apart give 100; centres 0.25 apart give 0.0625, raised to 1.0. run_as takes an
// estimate of 0 as arrival, so without this floor a navmesh sharing the goal's centre would end
// the search.
float centre_distance_squared(const navmesh* a, const navmesh* b) {
  const vector3d ca = box_centre(a), cb = box_centre(b);
  const float d = vector3d_length_squared(vector3d(cb.x - ca.x, cb.y - ca.y, cb.z - ca.z));
  return d < 1.0f ? 1.0f : d;
}

// An id left in a record by a search that is not this one (or by the data
// as stored) names no entry of this search. Asked while the search holds
// its pool's lock.
uint32_t own_entry(const astar_node_pool* pool, uint32_t stored, const void* node) {
  if (stored == 0 || pool == nullptr) return 0;
  return pool->holds_held(stored, node) ? stored : 0;
}

}  // namespace

// ---- navmeshes -------------------------------------------------------------------

pf_astar_search_record::pf_astar_search_record() : own_pool(astar_node_pool::standard_capacity) {}

pf_astar_search_record::~pf_astar_search_record() {
  // While the record is still this class, the navmeshes forget their entries.
  clear();
  // own_pool is destroyed before the base part, so the base destructor must not find a pointer to
  // it.
  pool = nullptr;
}

// The id is stored where find_entry looks when another connector reaches the same navmesh; a false
// return would make add_or_relax_as free the entry.
bool pf_astar_search_record::accept_node(void* node, uint32_t entry_id, uint32_t reserved) {
  if (in_nodes == 0) return astar_search_record::accept_node(node, entry_id, reserved);
  static_cast<navmesh*>(node)->search_entry = entry_id;
  return true;
}

uint32_t pf_astar_search_record::find_entry(void* node) {
  if (in_nodes == 0) return astar_search_record::find_entry(node);
  return own_entry(pool, static_cast<navmesh*>(node)->search_entry, node);
}

uint32_t* pf_astar_search_record::first_neighbor(void* node) {
  if (in_nodes == 0) return astar_search_record::first_neighbor(node);
  auto* mesh = static_cast<navmesh*>(node);
  // A navmesh reopened by a cheaper way is popped again and must be walked from its first
  // connector.
  mesh->search_cursor = 0;
  return &mesh->search_cursor;
}

void* pf_astar_search_record::next_neighbor(void* node, uint32_t* cursor) {
  auto* mesh = static_cast<navmesh*>(node);
  if (cursor == nullptr) return nullptr;
  const auto* goal_mesh = static_cast<const navmesh*>(goal);
  while (*cursor < mesh->connector_count()) {
    // Advancing before the tests lets the next call resume behind a connector that was rejected or
    // returned.
    const navmesh_connector* c = mesh->connectors[(*cursor)++];
    if (c == nullptr || (c->flags & connector_closed) != 0) continue;
    const bool own_region = c->target_region_hash == mesh->region_hash;
    // On the way from region a to b, a connector into c is dropped even if c leads on to b.
    if (!own_region && (goal_mesh == nullptr || c->target_region_hash != goal_mesh->region_hash)) continue;
    const region* r = ai_world().pf_find_by_hash(c->target_region_hash);
    const auto* graph = r != nullptr ? static_cast<const ai_pf_region_graph*>(ai_world().pf_get_pathfinding_data(r))
                                     : nullptr;
    navmesh* target = graph != nullptr ? find_navmesh(graph, c->target_region_hash, c->target_navmesh_id) : nullptr;
    if (target == nullptr) continue;
    const navmesh_cell* from_cell = get_cell(mesh, c->cell_index);
    if (from_cell == nullptr || !cell_passable(from_cell, search_flags)) continue;
    if (!own_region) return target;
    if (c->target_cell_index != connector_no_target_cell) {
      const navmesh_cell* to_cell = get_cell(target, c->target_cell_index);
      if (to_cell != nullptr && !cell_passable(to_cell, search_flags)) continue;
    }
    return target;
  }
  return nullptr;
}

// Squares favour short steps: two of 10 cost 200, one of 20 costs 400. The goal test comes first,
// so the last step is free whatever its length.
float pf_astar_search_record::edge_cost(void* from, void* to) {
  if (to == goal) return 0.0f;
  if (to == nullptr) return FLT_MAX;
  if (from == to) return 0.0f;
  return centre_distance_squared(static_cast<const navmesh*>(from), static_cast<const navmesh*>(to));
}

// Exactly 0 at the goal, which is how run_as knows it. With no goal each navmesh gets FLT_MAX, so
// none counts as reached.
float pf_astar_search_record::heuristic(void* node, void* goal_node) {
  if (node == goal_node) return 0.0f;
  if (goal_node == nullptr) return FLT_MAX;
  return centre_distance_squared(static_cast<const navmesh*>(node), static_cast<const navmesh*>(goal_node));
}

bool pf_astar_search_record::run(uint32_t budget) { return run_as(*this, budget); }

void pf_astar_search_record::begin(navmesh* start, navmesh* goal_mesh, bool stop_on_overflow) {
  // What an unfinished search left goes back under the way it was kept.
  if (pool != nullptr && pool->in_use() != 0) clear();
  in_nodes = astar_node_fields_usable() ? 1 : 0;
  result.clear();
  astar_search_record::begin(start, goal_mesh, &result, &own_pool, stop_on_overflow);
}

// ---- cells -----------------------------------------------------------------------

pf_cell_astar_search_record::pf_cell_astar_search_record() : own_pool(astar_node_pool::standard_capacity) {}

pf_cell_astar_search_record::~pf_cell_astar_search_record() {
  clear();
  pool = nullptr;
}

bool pf_cell_astar_search_record::accept_node(void* node, uint32_t entry_id, uint32_t reserved) {
  if (in_nodes == 0) return astar_search_record::accept_node(node, entry_id, reserved);
  static_cast<navmesh_cell*>(node)->search_entry = entry_id;
  return true;
}

uint32_t pf_cell_astar_search_record::find_entry(void* node) {
  if (in_nodes == 0) return astar_search_record::find_entry(node);
  return own_entry(pool, static_cast<navmesh_cell*>(node)->search_entry, node);
}

uint32_t* pf_cell_astar_search_record::first_neighbor(void* node) {
  if (in_nodes == 0) return astar_search_record::first_neighbor(node);
  // The cursor is the cell's own byte; next_neighbor reads it there.
  static_cast<navmesh_cell*>(node)->search_cursor = 0;
  return nullptr;
}

// With neighbours {null, usable floor, wall} and no flags, the first call returns the floor cell
// and stores 2; the second rejects the wall, stores 4 and returns null. In table mode a null
// cursor starts the walk at 4, which gives nothing.
void* pf_cell_astar_search_record::next_neighbor(void* node, uint32_t* cursor) {
  auto* cell = static_cast<navmesh_cell*>(node);
  uint32_t at = in_nodes != 0 ? cell->search_cursor : (cursor != nullptr ? *cursor : 4u);
  navmesh_cell* found_cell = nullptr;
  // Unrolled: at most three edges, walked for every pop of every search.
#pragma GCC unroll 3
  while (at < 3) {
    navmesh_cell* n = cell->neighbor[at++];
    if (n != nullptr && n->usable() && cell_passable(n, search_flags)) {
      found_cell = n;
      break;
    }
  }
  if (found_cell == nullptr) at = 4;
  if (in_nodes != 0)
    cell->search_cursor = static_cast<uint8_t>(at);
  else if (cursor != nullptr)
    *cursor = at;
  return found_cell;
}

// A miss overwrites only the to slot, so the popped cell's centroid stays in the from slot while
// its neighbours are measured. Popping A with new neighbours B and C works out at most three
// centroids instead of six. The returned reference is good only until its slot is refilled.
const vector3d& pf_cell_astar_search_record::centroid_of(const navmesh_cell* cell) {
  if (cell == cached_to_) return to_centroid_;
  if (cell == cached_from_) return from_centroid_;
  cell_centroid(cell, &to_centroid_);
  cached_to_ = cell;
  return to_centroid_;
}

float pf_cell_astar_search_record::edge_cost(void* from, void* to) {
  // As cell_centroid_distance, bit for bit.
  const auto* a = static_cast<const navmesh_cell*>(from);
  const auto* b = static_cast<const navmesh_cell*>(to);
  if (a == b) return 0.0f;
  if (a != cached_from_) {
    // The from slot is filled before centroid_of(b), which may overwrite the to slot copied here.
    if (a == cached_to_) {
      from_centroid_ = to_centroid_;
    } else {
      cell_centroid(a, &from_centroid_);
    }
    cached_from_ = a;
  }
  const vector3d& cb = centroid_of(b);
  return fast_vector_length(vector3d(cb.x - from_centroid_.x, cb.y - from_centroid_.y, cb.z - from_centroid_.z));
}

float pf_cell_astar_search_record::heuristic(void* node, void* goal_node) {
  // The fast length of a zero vector is slightly above 0, so another cell centred on the target
  // point is not taken for the goal; the goal itself needs this exact 0.
  if (node == goal_node) return 0.0f;
  const vector3d& c = centroid_of(static_cast<const navmesh_cell*>(node));
  return fast_vector_length(vector3d(target_point.x - c.x, target_point.y - c.y, target_point.z - c.z));
}

// Everything the step calls is inlined into it (the cell operations, the
// heap, the pool's look-ups): the search spends its time in this loop.
__attribute__((flatten)) bool pf_cell_astar_search_record::run(uint32_t budget) { return run_as(*this, budget); }

// Reached only when begin asked to stop on overflow. run then returns false with done still 0, as
// it does when the budget is spent, and this flag tells the two apart.
void pf_cell_astar_search_record::on_pool_overflow() { overflowed = 1; }

void pf_cell_astar_search_record::begin(navmesh_cell* start, navmesh_cell* goal_cell, uint32_t caller_word,
                                        const vector3d& target, bool stop_on_overflow) {
  // A run that stopped early still holds pool entries; they go back before in_nodes is chosen
  // anew.
  if (pool != nullptr && pool->in_use() != 0) clear();
  in_nodes = astar_node_fields_usable() ? 1 : 0;
  word = caller_word;
  target_point = target;
  // The cells may have moved since (another image loaded where they were).
  cached_from_ = cached_to_ = nullptr;
  overflowed = 0;
  result.clear();
  astar_search_record::begin(start, goal_cell, &result, &own_pool, stop_on_overflow);
}

// Not part of the search's own costs, which run_as takes from edge_cost. The helper wants the
// crossed cell first, then the one before it.
float pf_cell_astar_search_record::portal_cost(void* previous, void* from, void* to) {
  if (previous == nullptr) return edge_cost(from, to);
  return cell_portal_cost(static_cast<const navmesh_cell*>(from), static_cast<const navmesh_cell*>(previous),
                          static_cast<const navmesh_cell*>(to));
}

float pf_cell_astar_search_record::portal_to_centre_cost(void* previous, void* from, void* to) {
  if (previous == nullptr) return edge_cost(from, to);
  return cell_portal_to_centre_cost(static_cast<const navmesh_cell*>(from),
                                    static_cast<const navmesh_cell*>(previous), static_cast<const navmesh_cell*>(to));
}

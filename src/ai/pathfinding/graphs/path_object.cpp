#include "ai/pathfinding/graphs/path_object.h"

#include <algorithm>
#include <cfloat>

#include "ai/pathfinding/search/astar_search_run.h"
#include "ai/pathfinding/graphs/nugget.h"
#include "ai/pathfinding/graphs/path_graph.h"
#include "core/base/stub_log.h"
#include "core/memory/heap.h"

namespace {

// As vector3d_length_squared of the difference, in the same order, kept
// here where the search calls it for every step.
inline float distance_squared(const vector3d& a, const vector3d& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return (dx * dx + dy * dy) + dz * dz;
}

const nugget* multi_mode_links(const path_graph_node* node) {
  const nugget* n = node->attached;
  return n != nullptr && n->get_class_hash() == multi_mode_nugget_class_hash ? n : nullptr;
}

}  // namespace

path::path()
    : callback_target(nullptr),
      callback_flag(false),
      search_context(pool_room),
      work_buffer(nullptr),
      graph(nullptr),
      link_mode(0),
      in_nodes(0) {}

path::~path() {
  // While this is still a path: the nodes get their -1 back. The pool is
  // the path's own and goes before the framework's end.
  clear();
  pool = nullptr;
  if (work_buffer != nullptr) heap_free(work_buffer);
  work_buffer = nullptr;
}

bool path::accept_node(void* node, uint32_t entry_id, uint32_t reserved) {
  if (in_nodes == 0) return astar_search_record::accept_node(node, entry_id, reserved);
  static_cast<path_graph_node*>(node)->last_index = entry_id != 0 ? static_cast<int32_t>(entry_id) : -1;
  return true;
}

uint32_t path::find_entry(void* node) {
  if (in_nodes == 0) return astar_search_record::find_entry(node);
  const int32_t stored = static_cast<const path_graph_node*>(node)->last_index;
  if (stored == -1 || pool == nullptr) return 0;
  // A word left by another search, or by this one before its pool was
  // reset, names no entry of this search.
  const uint32_t id = static_cast<uint32_t>(stored);
  return pool->live(id) && pool->entry(id)->node == node ? id : 0;
}

void path::prepare() {
  if (pool != nullptr && pool->in_use() != 0) clear();
  in_nodes = astar_node_fields_usable() ? 1 : 0;
}

uint32_t* path::cursor_of(path_graph_node* node) {
  if (in_nodes != 0) return &node->neighbour_cursor;
  astar_node_table::record* r = node_table.find(node);
  return r != nullptr ? r->cursor : nullptr;
}

uint32_t* path::first_neighbor(void* node) {
  if (in_nodes == 0) return astar_search_record::first_neighbor(node);
  auto* n = static_cast<path_graph_node*>(node);
  n->neighbour_cursor = 0;
  return &n->neighbour_cursor;
}

void* path::next_neighbor(void* node, uint32_t* cursor) {
  auto* n = static_cast<path_graph_node*>(node);
  if (cursor == nullptr || graph == nullptr) return nullptr;
  last_node_ = n;
  last_cursor_ = cursor;
  last_edge_ = nullptr;
  const uint32_t c = *cursor;
  if (link_mode == 0) {
    if (c >= n->edges.count) return nullptr;
    ++*cursor;
    const path_graph_edge* edge = graph->get_edge(static_cast<uint32_t>(n->edges.data[c]));
    if (edge == nullptr) return nullptr;
    last_edge_ = edge;
    path_graph_node* first = graph->get_node(edge->nodes[0]);
    return first == n ? graph->get_node(edge->nodes[1]) : first;
  }
  const nugget* links = multi_mode_links(n);
  if (links == nullptr || c >= links->link_count()) return nullptr;
  ++*cursor;
  return links->link_target(c);
}

float path::edge_cost(void* from, void* to) {
  auto* a = static_cast<path_graph_node*>(from);
  const auto* b = static_cast<const path_graph_node*>(to);
  if (link_mode != 0) return distance_squared(a->position, b->position);
  // The step just taken from `from` is the one before its cursor.
  const path_graph_edge* edge = a == last_node_ ? last_edge_ : nullptr;
  if (edge == nullptr) {
    const uint32_t* cursor = a == last_node_ ? last_cursor_ : cursor_of(a);
    if (cursor == nullptr || *cursor == 0 || *cursor > a->edges.count) return -1.0f;
    edge = graph->get_edge(static_cast<uint32_t>(a->edges.data[*cursor - 1]));
    if (edge == nullptr) return -1.0f;
  }
  const float ab = edge->cost_factors[0] * edge->cost_factors[1];
  return ab * ab;
}

float path::heuristic(void* node, void* goal_node) {
  if (node == goal_node) return 0.0f;
  // Without a goal nothing is ever reached.
  if (node == nullptr || goal_node == nullptr) return FLT_MAX;
  return distance_squared(static_cast<const path_graph_node*>(node)->position,
                          static_cast<const path_graph_node*>(goal_node)->position);
}

bool path::run(uint32_t budget) {
  const bool finished = run_as(*this, budget);
  // The framework lists the route from the goal back to the start.
  if (finished && found != 0 && result_list != nullptr) std::reverse(result_list->begin(), result_list->end());
  return finished;
}

void path::begin_search(path_graph_node* start, path_graph_node* goal_node, const path_graph* on_graph,
                        uint32_t flags) {
  graph = on_graph;
  link_mode = (flags & path_search_link_mode) != 0 ? 1 : 0;
  last_node_ = nullptr;
  last_cursor_ = nullptr;
  last_edge_ = nullptr;
  prepare();
  // The path's own route: a new search never runs on into the last one's.
  result_route.clear();
  astar_search_record::begin(start, goal_node, &result_route, &search_context, false);
}

void path::begin(path_graph_node* start, path_graph_node* goal_node, void* target, bool flag) {
  prepare();
  result_route.clear();
  astar_search_record::begin(start, goal_node, &result_route, &search_context, false);
  callback_target = target;
  callback_flag = flag;
}

void bind_path_to_actor(path* p, actor* owner) {
  (void)p;
  (void)owner;
  stub_call("bind_path_to_actor");
}

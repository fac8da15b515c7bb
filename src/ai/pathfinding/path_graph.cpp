/*
 * Loads a graph of nodes and edges from a mash image, enters it in the world's list of graphs and
 * answers nearest-node, neighbour and route queries. unmash lays out both arrays, post_unmash then
 * finishes the attached nuggets and calls link, and unload takes the graph off the list and
 * releases what it holds. Random steps and the route search both go through get_usable_edges, so
 * they agree on which edges can be taken. Questions about the world, such as clear lines and
 * blocked neighbours, go to the path_graph_world service table.
 */
#include "ai/pathfinding/path_graph.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <utility>

#include "ai/pathfinding/nugget.h"
#include "core/math/random.h"
#include "resources/mash/mash_object.h"

namespace {

// Without a world attached, a line counts as clear. If it did not, nearest_node by line of sight
// would refuse each node. Built at compile time, because the constinit table below needs a
// constant initializer.
constexpr path_graph_services defaults = [] {
  path_graph_services s = answering_nothing<path_graph_services>();
  s.line_clear = [](const vector3d&, const vector3d&) { return true; };
  return s;
}();

// The types an edge serves are bits 8 to 15 of its flags, one bit for each type from 0 to 7. An
// edge with flags 0x0200 has mask 0x02 and so serves type 1 alone.
constexpr uint32_t type_mask_shift = 8;
constexpr int32_t type_count = 8;

float distance_squared(const vector3d& a, const vector3d& b) {
  const vector3d d(a.x - b.x, a.y - b.y, a.z - b.z);
  return vector3d_length_squared(d);
}

// Type -1 accepts any edge, even one whose mask is empty. Other values outside 0 to 7 are refused
// before the shift.
bool allows_type(const path_graph_edge& edge, int32_t type) {
  if (type == -1) return true;
  if (type < 0 || type >= type_count) return false;
  const uint32_t mask = (edge.flags >> type_mask_shift) & 0xFFu;
  return mask != 0 && (mask & (1u << type)) != 0;
}

// Whether the node passes the name filter: off for "none", else the node's
// nugget must carry exactly that name.
bool answers_name(const path_graph_node& node, const char* name) {
  if (name == nullptr || std::strcmp(name, path_graph_any_name) == 0) return true;
  const char* own = node.attached != nullptr ? node.attached->node_name() : nullptr;
  return own != nullptr && std::strcmp(own, name) == 0;
}

// A slot array of `count` records of `record_size` bytes, each record at
// the next 4-byte boundary behind the slots, fixed by `fix`. A record that
// does not fit ends the vector there (the walk has failed by then).
template <class T, class Fix>
void unmash_records(mash_vector<T*>& v, mash_info& info, uint32_t section, Fix fix) {
  v.count = info.read_prefix();
  v.data = nullptr;
  if (v.count != 0) {
    v.data = reinterpret_cast<T**>(info.take_array(section, 4, v.count, sizeof(T*)));
    if (v.data == nullptr) {
      v.count = 0;
    } else {
      // Slots are nulled before any record is read, so one not reached yet holds null instead of
      // bytes from the image.
      std::memset(v.data, 0, v.count * sizeof(T*));
      for (uint32_t i = 0; i < v.count; ++i) {
        T* record = reinterpret_cast<T*>(info.take(section, 4, sizeof(T)));
        if (record == nullptr) {
          // The count tells how far the walk came. With five records, no room for the third (i =
          // 2) leaves 2; a third that was placed but failed in fix leaves 3, because its slot is
          // filled.
          v.count = i;
          break;
        }
        v.data[i] = record;
        fix(*record);
        if (!info.ok()) {
          v.count = i + 1;
          break;
        }
      }
    }
  }
  v.capacity = v.count;
  // The extent runs from the vector itself to where the reader stands after the last record, not
  // just to the end of the slots.
  v.in_place_extent =
      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.here(section)) - reinterpret_cast<uintptr_t>(&v));
}

}  // namespace

constinit service_table<path_graph_services> path_graph_world{defaults};

// ---- nodes -------------------------------------------------------------------

void path_graph_node::unmash(mash_info& info, void* owner, uint32_t section) {
  // The reads follow the order of the image: edge count, edge indices, presence mark, nugget.
  // Changing the order would read the wrong bytes.
  edges.unmash_count(info, this, section);
  edges.unmash(info, this, section);
  attached = nullptr;
  if (info.read_presence()) attached = mash_read_object<nugget>(info, this, section);
}

void path_graph_node::reset() {
  position = vector3d(0.0f, 0.0f, 0.0f);
  spare = 0;
  graph = nullptr;
  edges.release();
  neighbour_cursor = 0;
  last_index = -1;
  // The node owns its nugget. One that lies inside the image gives up only its members, since its
  // memory is not a heap block of its own; any other is deleted.
  if (attached != nullptr) {
    if (attached->is_in_place())
      attached->release_members();
    else
      delete attached;
    attached = nullptr;
  }
}

// ---- loading -----------------------------------------------------------------

void path_graph::unmash(mash_info& info, void* owner, uint32_t section) {
  // The identity has nothing outside the graph's own bytes.
  unmash_records(nodes, info, section, [&](path_graph_node& node) { node.unmash(info, this, section); });
  // The edges come after the nodes in the image, so once the nodes fail there is no valid place to
  // read them from.
  if (!info.ok()) return;
  unmash_records(edges, info, section, [](path_graph_edge&) {});
}

void path_graph::post_unmash() {
  word0 = 0;
  for (path_graph_node* node : nodes) {
    if (node == nullptr || node->attached == nullptr) continue;
    // The nugget has to be constructed before set_position calls into it.
    mash_construct_loaded(node->attached);
    // The node record begins with its position.
    node->attached->set_position(&node->position);
  }
  link(true);
}

void path_graph::release_members() { unload(); }

// Linking sets each node's way back to the graph and enters the graph in the world's list.
// Unlinking frees the arrays and leaves that list alone; unload is what takes the graph off it.
void path_graph::link(bool linking) {
  if (!linking) {
    nodes.release();
    edges.release();
    link_word = 0;
    return;
  }
  for (path_graph_node* node : nodes)
    if (node != nullptr) node->graph = this;
  // There may be no list, in which case the graph works without being entered. The find keeps a
  // second link(true) from entering it twice.
  std::vector<path_graph*>* list = path_graph_world().world_path_graphs();
  if (list != nullptr && std::find(list->begin(), list->end(), this) == list->end()) list->push_back(this);
}

// The graph leaves the world's list first, so nobody finds it there half released. Nodes are reset
// before their array goes, because the array is the way to reach them.
void path_graph::unload() {
  std::vector<path_graph*>* list = path_graph_world().world_path_graphs();
  if (list != nullptr) list->erase(std::remove(list->begin(), list->end(), this), list->end());
  edges.release();
  for (path_graph_node* node : nodes)
    if (node != nullptr) node->reset();
  nodes.release();
}

// ---- queries -----------------------------------------------------------------

path_graph_node* path_graph::get_node(int32_t index) const {
  // The sign is tested before the cast, which would turn -1 into a huge index. A valid index may
  // still name an empty slot, so callers check for null.
  if (index < 0 || static_cast<uint32_t>(index) >= nodes.count) return nullptr;
  return nodes.data[index];
}

// With out null this only asks whether there is a usable edge and stops at the first. With out
// given it appends and does not clear, so a caller that reuses the vector empties it first.
bool path_graph::get_usable_edges(const path_graph_node* node, int32_t type,
                                  std::vector<path_graph_edge*>* out) const {
  if (node == nullptr) return false;
  bool any = false;
  for (int16_t index : node->edges) {
    // Data that names an edge the graph does not have is passed over.
    if (index < 0 || static_cast<uint32_t>(index) >= edges.count) continue;
    path_graph_edge* edge = get_edge(static_cast<uint32_t>(index));
    if (edge == nullptr || !allows_type(*edge, type)) continue;
    // An edge that leads nowhere is no way on.
    const int16_t end = edge->neighbour_end;
    // An edge handed out has neighbour_end 0 or 1 and a node there, so callers index
    // nodes[neighbour_end] without testing again.
    const path_graph_node* neighbour = end == 0 || end == 1 ? get_node(edge->nodes[end]) : nullptr;
    if (neighbour == nullptr || path_graph_world().neighbour_blocked(node, neighbour)) continue;
    if (out == nullptr) return true;
    out->push_back(edge);
    any = true;
  }
  return any;
}

bool path_graph::random_neighbour(path_graph_node* previous, const path_graph_node* node, path_graph_node** out,
                                  int32_t type) const {
  std::vector<path_graph_edge*> usable;
  if (!get_usable_edges(node, type, &usable)) return false;
  *out = previous;
  // previous stays the answer if it is the only way on, as at a dead end. With three other
  // candidates the first survives with chance 1 x 1/2 x 2/3 = 1/3, the same as the rest. When no
  // edge is usable, out is not written.
  uint32_t k = 1;
  for (const path_graph_edge* edge : usable) {
    path_graph_node* neighbour = get_node(edge->nodes[edge->neighbour_end]);
    if (neighbour == previous) continue;
    // Keeping the k-th candidate with chance 1/k leaves each one equally likely.
    if (random_float(1.0f) <= 1.0f / static_cast<float>(k)) *out = neighbour;
    ++k;
  }
  return true;
}

path_graph_node* path_graph::nearest_node(const vector3d& point, int32_t type, bool line_of_sight, float min_height,
                                          const char* name) const {
  if (!line_of_sight) {
    path_graph_node* best = nullptr;
    float best_distance = FLT_MAX;
    for (path_graph_node* node : nodes) {
      if (node == nullptr || !answers_name(*node, name)) continue;
      const float d = distance_squared(point, node->position);
      // The distance test comes first because it is cheaper than looking through the edges. Being
      // strict, it keeps the earlier node of two equally near.
      if (d < best_distance && (type == -1 || get_usable_edges(node, type, nullptr)) &&
          node->position.y > min_height) {
        best_distance = d;
        best = node;
      }
    }
    return best;
  }
  // Nearest first; equal distances keep the graph's order. A node the name
  // filter refuses is never a candidate, however the others fare.
  std::vector<std::pair<float, path_graph_node*>> candidates;
  candidates.reserve(nodes.count);
  for (path_graph_node* node : nodes)
    if (node != nullptr && answers_name(*node, name)) candidates.emplace_back(distance_squared(point, node->position), node);
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // The candidates are sorted, so the first one that passes is the nearest and no further lines
  // are tested.
  for (const auto& [distance, node] : candidates)
    if (node->position.y > min_height && path_graph_world().line_clear(point, node->position)) return node;
  return nullptr;
}

path_graph_node* path_graph::nearest_node_any(const vector3d& point, int32_t type) const {
  return nearest_node(point, type, false, -FLT_MAX, path_graph_any_name);
}

bool path_graph::find_route(const vector3d& from, const vector3d& to, std::vector<path_graph_node*>* route,
                            const char* name, uint32_t flags) const {
  // The start has to be in sight of the point. A goal asked for by name is the nearest node with
  // that name, seen or not. If either is missing, the search answers false.
  path_graph_node* start = nearest_node(from, 1, true, -FLT_MAX, path_graph_any_name);
  const bool named = name != nullptr && std::strcmp(name, path_graph_any_name) != 0;
  path_graph_node* goal =
      named ? nearest_node(to, -1, false, -FLT_MAX, name) : nearest_node(to, 1, true, -FLT_MAX, path_graph_any_name);
  return path_graph_search_route(this, start, goal, route, flags);
}

// A breadth-first search, so the route has the fewest edges, not the shortest length. came_from is
// both the set of nodes reached and the way back, and the null kept for start ends the walk back.
// With start equal to goal the route is that one node.
bool path_graph_search_route(const path_graph* graph, path_graph_node* start, path_graph_node* goal,
                             std::vector<path_graph_node*>* route, uint32_t flags) {
  if (graph == nullptr || start == nullptr || goal == nullptr || route == nullptr) return false;
  std::unordered_map<const path_graph_node*, path_graph_node*> came_from;
  came_from[start] = nullptr;
  std::deque<path_graph_node*> open = {start};
  std::vector<path_graph_edge*> usable;
  while (!open.empty() && came_from.find(goal) == came_from.end()) {
    path_graph_node* node = open.front();
    open.pop_front();
    usable.clear();
    graph->get_usable_edges(node, -1, &usable);
    for (const path_graph_edge* edge : usable) {
      path_graph_node* next = graph->get_node(edge->nodes[edge->neighbour_end]);
      // emplace does nothing for a node already reached, so its first parent stands and it enters
      // the queue once.
      if (came_from.emplace(next, node).second) open.push_back(next);
    }
  }
  if (came_from.find(goal) == came_from.end()) return false;
  // The old route is cleared only after the goal was reached; a failed search leaves it as it was.
  route->clear();
  for (path_graph_node* at = goal; at != nullptr; at = came_from[at]) route->push_back(at);
  std::reverse(route->begin(), route->end());
  return true;
}

/*
 * Turns a loaded block of bytes into a graph of nodes and edges that refer to each other by index,
 * and answers route and nearest-point questions on it. Loading runs in two steps: unmash places
 * the records and rejects indices out of range, then post_unmash wakes the nuggets, gives the
 * nodes their back pointer and enters the graph in the world's list. The stepping queries go
 * through get_usable_edges, which settles that an edge really leads to a node. unload undoes the
 * registration first and then takes the contents apart.
 */
#include "ai/pathfinding/graphs/path_graph.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "ai/framework/ai_world_services.h"
#include "ai/pathfinding/graphs/nugget.h"
#include "ai/paths/path_nuggets.h"
#include "ai/pathfinding/graphs/path_object.h"
#include "ai/pathfinding/graphs/path_search.h"
#include "ai/pathfinding/search/path_graph_ref.h"
#include "core/debug/debug.h"
#include "core/math/geometry/geometry.h"
#include "core/math/scalar/random.h"
#include "resources/mash/mash_object.h"

namespace {

// The types an edge admits are a bit mask in bits 8 to 15 of its flags, one bit for each of the
// eight types.
constexpr uint32_t type_mask_shift = 8;
constexpr int32_t type_count = 8;

float distance_squared(const vector3d& a, const vector3d& b) {
  const vector3d d(a.x - b.x, a.y - b.y, a.z - b.z);
  return vector3d_length_squared(d);
}

// Type -1 asks for no particular type and passes every edge. Flags of 0x0200 give the mask 0x02,
// so type 1 passes and type 0 does not; an edge with an empty mask passes for -1 alone.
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
  // A node without a nugget, or whose nugget returns no name, fails every real name filter.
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
      // The slots are cleared before any record is taken, so a walk that stops early leaves null
      // in the slots it did not reach rather than bytes from the block.
      std::memset(v.data, 0, v.count * sizeof(T*));
      for (uint32_t i = 0; i < v.count; ++i) {
        T* record = reinterpret_cast<T*>(info.take(section, 4, sizeof(T)));
        if (record == nullptr) {
          v.count = i;
          break;
        }
        v.data[i] = record;
        fix(*record);
        if (!info.ok()) {
          // The slot is already filled, so the record whose fix failed still counts. Where no
          // record could be taken, the count stops one earlier, at i.
          v.count = i + 1;
          break;
        }
      }
    }
  }
  v.capacity = v.count;
  // The extent runs from the vector's own header to the section's cursor behind the last record,
  // so it can be measured only after all the records and what they pull in have been taken.
  v.in_place_extent =
      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.here(section)) - reinterpret_cast<uintptr_t>(&v));
}

}  // namespace

// What obstacles the pathfinding obstacle managers track is not known, so no
// neighbour is blocked.
const service_default_declared path_graph_neighbour_blocked{ai_world, "neighbour_blocked",
                                                            "what the obstacle managers track is not known"};

// ---- nodes -------------------------------------------------------------------

void path_graph_node::unmash(mash_info& info, void* owner, uint32_t section) {
  // The reads follow the order of the data: the edge count, the edge indices, a presence mark, and
  // the nugget only if the mark is set. Each read moves the cursor, so reordering them would
  // misread everything behind.
  edges.unmash_count(info, this, section);
  edges.unmash(info, this, section);
  attached = nullptr;
  if (info.read_presence()) attached = mash_read_object<nugget>(info, this, section);
}

// Puts the node back to an empty state and lets go of its nugget, after which the node can be
// reset again without harm to the nugget, since the pointer is cleared.
void path_graph_node_reset(path_graph_node* node) {
  node->position = vector3d(0.0f, 0.0f, 0.0f);
  node->spare = 0;
  node->graph = nullptr;
  node->edges.release();
  node->neighbour_cursor = 0;
  node->last_index = -1;
  if (node->attached != nullptr) {
    // A nugget loaded in place lies inside the graph's block and was never allocated by itself, so
    // only its members are released; deleting it would hand the heap an address it does not own.
    if (node->attached->is_in_place())
      node->attached->release_members();
    else
      delete node->attached;
    node->attached = nullptr;
  }
}

void path_graph_node_destroy(path_graph_node* node) {
  path_graph_node_reset(node);
  node->edges.release();
}

// Two nodes are equal when their positions match exactly and their edge indices match in the same
// order. The nugget, the graph pointer and the search fields play no part.
bool path_graph_node_equals(const path_graph_node* a, const path_graph_node* b) {
  if (!(a->position.x == b->position.x && a->position.y == b->position.y && a->position.z == b->position.z))
    return false;
  if (a->edges.count != b->edges.count) return false;
  for (uint32_t i = 0; i < a->edges.count; ++i)
    if (a->edges.data[i] != b->edges.data[i]) return false;
  return true;
}

// ---- loading -----------------------------------------------------------------

void path_graph::unmash(mash_info& info, void* owner, uint32_t section) {
  // The identity has nothing outside the graph's own bytes.
  unmash_records(nodes, info, section, [&](path_graph_node& node) { node.unmash(info, this, section); });
  // After a failed node walk the cursor no longer stands at the edge list, so the edges are not
  // read.
  if (!info.ok()) return;
  unmash_records(edges, info, section, [](path_graph_edge&) {});
  if (info.ok() && !indices_in_range()) info.fail(mash_fault_bad_count);
}

// With 5 nodes an edge may end at -1 to 4, while 5 or -2 fails the load. A node's own edge index
// has no such exception: -1 is refused there.
bool path_graph::indices_in_range() const {
  // The searches index the edge list with a node's edge indices and the
  // node list with an edge's ends; an end of -1 is an edge that leads
  // nowhere (what an edge's release leaves).
  for (uint32_t n = 0; n < nodes.count; ++n) {
    for (int16_t e : nodes.data[n]->edges) {
      if (e < 0 || static_cast<uint32_t>(e) >= edges.count) {
        debug_printf("path graph 0x%08x: node %u names edge %d, beyond its %u edges\n", identity.key.name, n, e,
                     edges.count);
        return false;
      }
    }
  }
  for (uint32_t e = 0; e < edges.count; ++e) {
    for (int16_t end : edges.data[e]->nodes) {
      if (end < -1 || (end >= 0 && static_cast<uint32_t>(end) >= nodes.count)) {
        debug_printf("path graph 0x%08x: edge %u ends at node %d, beyond its %u nodes\n", identity.key.name, e, end,
                     nodes.count);
        return false;
      }
    }
  }
  return true;
}

// The nuggets are constructed before set_position, a virtual call that needs a working object. The
// back pointers come next, and the multi-mode nuggets bind last, when every nugget of the graph
// has been constructed and placed.
void path_graph::post_unmash() {
  loaded_name_hash = 0;
  for (path_graph_node* node : nodes) {
    if (node == nullptr || node->attached == nullptr) continue;
    mash_construct_loaded(node->attached);
    // The node record begins with its position.
    node->attached->set_position(&node->position);
  }
  link(true);
  // The connections of multi-mode nuggets find their nodes in this graph and
  // set their crossing nuggets down on the surface there.
  for (path_graph_node* node : nodes)
    if (node != nullptr && node->attached != nullptr && node->attached->is_a(multi_mode_nugget_class_hash))
      static_cast<multi_mode_nugget*>(node->attached)->bind_connections(this);
}

void path_graph::release_members() { unload(); }

// Linking points every node back at this graph and adds the graph to the world's list, if there is
// one. Unlinking releases the two lists but leaves the world's list alone; unload is what removes
// the graph from there.
void path_graph::link(bool linking) {
  if (!linking) {
    nodes.release();
    edges.release();
    link_word = 0;
    return;
  }
  for (path_graph_node* node : nodes)
    if (node != nullptr) node->graph = this;
  if (path_graph_ref* list = ai_world().world_path_graphs()) list->add(this);
}

// The graph leaves the world's list first, so that lookups by key cannot return it while it is
// taken apart. The node list goes last because the loop still walks it to destroy the nodes.
void path_graph::unload() {
  if (path_graph_ref* list = ai_world().world_path_graphs()) list->remove(this);
  path_graph_release_edges(this);
  for (path_graph_node* node : nodes)
    if (node != nullptr) path_graph_node_destroy(node);
  nodes.release();
}

// ---- queries -----------------------------------------------------------------

bool path_graph::get_usable_edges(const path_graph_node* node, int32_t type,
                                  std::vector<path_graph_edge*>* out) const {
  // With out null this is a plain test that stops at the first usable edge. Otherwise the edges
  // are appended to what out already holds, and the result tells whether this call added one.
  if (node == nullptr) return false;
  bool any = false;
  for (int16_t index : node->edges) {
    // Data that names an edge the graph does not have is passed over.
    if (index < 0 || static_cast<uint32_t>(index) >= edges.count) continue;
    path_graph_edge* edge = get_edge(static_cast<uint32_t>(index));
    if (edge == nullptr || !allows_type(*edge, type)) continue;
    // An edge that leads nowhere is no way on.
    const int16_t end = edge->neighbour_end;
    // The edge itself names which of its two ends is the way on, whichever node lists it. Callers
    // index nodes with neighbour_end unchecked, relying on this test for an end of 0 or 1 and a
    // node that exists.
    const path_graph_node* neighbour = end == 0 || end == 1 ? get_node(edge->nodes[end]) : nullptr;
    if (neighbour == nullptr || ai_world().neighbour_blocked(node, neighbour)) continue;
    if (out == nullptr) return true;
    out->push_back(edge);
    any = true;
  }
  return any;
}

// Picks among the usable neighbours other than previous, and gives previous back when there is no
// other, so a walker at a dead end turns round. On false, out is left untouched.
bool path_graph::random_neighbour(path_graph_node* previous, const path_graph_node* node, path_graph_node** out,
                                  int32_t type) const {
  std::vector<path_graph_edge*> usable;
  if (!get_usable_edges(node, type, &usable)) return false;
  *out = previous;
  uint32_t k = 1;
  for (const path_graph_edge* edge : usable) {
    path_graph_node* neighbour = get_node(edge->nodes[edge->neighbour_end]);
    // Skipped candidates must not advance k, or the chances would be uneven. With three others,
    // the last is kept with 1/3, the second with 1/2 * 2/3 = 1/3, and the first with 1 * 1/2 * 2/3
    // = 1/3.
    if (neighbour == previous) continue;
    // Keeping the k-th candidate with chance 1/k leaves each one equally likely.
    if (random_float(1.0f) <= 1.0f / static_cast<float>(k)) *out = neighbour;
    ++k;
  }
  return true;
}

// Returns null when no node passes. The height limit is strict, so a node exactly at min_height is
// refused, and -FLT_MAX in effect switches the limit off. The type is consulted only in the search
// without line of sight.
path_graph_node* path_graph::nearest_node(const vector3d& point, int32_t type, bool line_of_sight, float min_height,
                                          const char* name) const {
  if (!line_of_sight) {
    path_graph_node* best = nullptr;
    float best_distance = FLT_MAX;
    for (path_graph_node* node : nodes) {
      if (node == nullptr || !answers_name(*node, name)) continue;
      const float d = distance_squared(point, node->position);
      // The cheap distance test comes first, so edges are examined only for a node that would beat
      // the best so far. The strict comparison lets the earlier node win a tie.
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
  std::vector<path_graph_node_distance> candidates;
  candidates.reserve(nodes.count);
  for (path_graph_node* node : nodes)
    if (node != nullptr && answers_name(*node, name))
      candidates.push_back({node, distance_squared(point, node->position)});
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const auto& a, const auto& b) { return compare_by_distance(a, b) < 0; });
  // Walking outward from the nearest means the first node in clear view is the answer, and no
  // sight lines are tested beyond it.
  for (const path_graph_node_distance& c : candidates)
    if (c.node->position.y > min_height && ai_world().line_clear(point, c.node->position)) return c.node;
  return nullptr;
}

path_graph_node* path_graph::nearest_node_any(const vector3d& point, int32_t type) const {
  return nearest_node(point, type, false, -FLT_MAX, path_graph_any_name);
}

// The exclusion is an index into the node list, not a node; -1 excludes none. Edges, names and
// height do not matter here.
path_graph_node* path_graph::find_closest_node(const vector3d& point, int32_t exclusion) const {
  path_graph_node* best = nullptr;
  float best_distance = FLT_MAX;
  for (uint32_t i = 0; i < nodes.count; ++i) {
    path_graph_node* node = nodes.data[i];
    if (node == nullptr || static_cast<int32_t>(i) == exclusion) continue;
    const float d = distance_squared(point, node->position);
    // The first candidate is taken whatever its distance, so the result is null only when there is
    // no node besides the excluded one.
    if (best == nullptr || d < best_distance) {
      best_distance = d;
      best = node;
    }
  }
  return best;
}

// Draws a random way on from current and goes back to previous only when every usable edge leads
// there. A neighbour reached by two edges is listed twice and so is twice as likely.
bool path_graph::find_next_node(const path_graph_node* current, const path_graph_node* previous,
                                path_graph_node** out) const {
  std::vector<path_graph_edge*> usable;
  if (current == nullptr || !get_usable_edges(current, -1, &usable)) return false;
  std::vector<path_graph_node*> candidates;
  candidates.reserve(usable.size());
  bool another = false;
  for (const path_graph_edge* edge : usable) {
    path_graph_node* neighbour = get_node(edge->nodes[edge->neighbour_end]);
    candidates.push_back(neighbour);
    if (neighbour != previous) another = true;
  }
  const uint32_t n = static_cast<uint32_t>(candidates.size());
  // A bounded number of draws: a generator stuck on the previous node must
  // not hang the frame; the first other candidate then stands in.
  constexpr uint32_t max_draws = 32;
  for (uint32_t draw = 0; draw < max_draws; ++draw) {
    // Scaling by n gives an index: with n = 3, a draw of 0.7 gives 2. A draw of exactly 1.0 would
    // give 3, past the end, which the minimum brings back to 2.
    const uint32_t at = std::min(static_cast<uint32_t>(random_unit_float() * static_cast<float>(n)), n - 1);
    if (!another || candidates[at] != previous) {
      *out = candidates[at];
      return true;
    }
  }
  for (path_graph_node* candidate : candidates)
    if (candidate != previous) {
      *out = candidate;
      return true;
    }
  return false;
}

// Both ends are matched to the nearest node in clear view, except that a named goal is the nearest
// node of that name, seen or not. The caller's route is cleared only once the search has
// succeeded, so a failure leaves it as it was.
bool path_graph::find_route(const vector3d& from, const vector3d& to, std::vector<path_graph_node*>* route,
                            const char* name, uint32_t flags) const {
  path_graph_node* start = nearest_node(from, 1, true, -FLT_MAX, path_graph_any_name);
  const bool named = name != nullptr && std::strcmp(name, path_graph_any_name) != 0;
  path_graph_node* goal =
      named ? nearest_node(to, -1, false, -FLT_MAX, name) : nearest_node(to, 1, true, -FLT_MAX, path_graph_any_name);
  path search;
  if (!path_search_run(this, start, goal, &search, flags, mString(name))) return false;
  route->clear();
  for (uint32_t i = 0; i < search.route_size(); ++i) route->push_back(search.route_node(i));
  return true;
}

// Matches by value rather than by address, so a copy of a node finds its original, and of two
// equal nodes the first is returned. The node count stands for not found.
uint32_t path_graph::find_node_index(const path_graph_node* node) const {
  for (uint32_t i = 0; i < nodes.count; ++i)
    if (path_graph_node_equals(nodes.data[i], node)) return i;
  return nodes.count;
}

// Finds the nearest point on any edge, not just at a node. Edges missing an end are passed over,
// and if none is left the result is the origin, which a caller cannot tell from a real point
// there.
vector3d path_graph::nearest_position(const vector3d& point) const {
  vector3d result(0.0f, 0.0f, 0.0f);
  float best = FLT_MAX;
  for (const path_graph_edge* edge : edges) {
    const path_graph_node* a = get_node(edge->nodes[0]);
    const path_graph_node* b = get_node(edge->nodes[1]);
    if (a == nullptr || b == nullptr) continue;
    vector3d c;
    closest_point_on_segment(point, a->position, b->position, &c);
    const float d = distance_squared(c, point);
    if (d < best) {
      result = c;
      best = d;
      // The distance is squared, so 1e-8 means within 0.0001 units of the edge; no later edge
      // could improve on that noticeably.
      if (d < 1e-8f) break;
    }
  }
  return result;
}

// A miss returns last, as the standard find algorithms do, so compare the result with last before
// reading it.
path_graph* const* loaded_path_graph_find(path_graph* const* first, path_graph* const* last, resource_key key) {
  for (; first != last; ++first)
    if ((*first)->identity.key == key) return first;
  return last;
}

// Null means either that the world has no list of graphs or that the list gave none for this key.
path_graph* path_graph_registry_find(resource_key key) {
  path_graph_ref* list = ai_world().world_path_graphs();
  return list != nullptr ? list->get(key) : nullptr;
}

// The key is built from the name together with the path graph resource type, so the name is passed
// without regard to other kinds of resource.
path_graph* loaded_path_graph_lookup(const char* name) {
  if (name == nullptr) return nullptr;
  resource_key key;
  resource_key::from_file_name(key, name, path_graph_resource_type);
  return path_graph_registry_find(key);
}

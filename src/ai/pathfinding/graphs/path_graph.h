#pragma once
// Path graphs: authored networks of nodes and edges that characters follow
// where the navigation meshes do not reach (rooftop routes, flight lines,
// patrols). A graph is a resource of type 77 (".PATH") that lives in its
// pack's memory; it links into the world's list when its pack loads and
// leaves it when the pack unloads.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"
#include "resources/resource_key.h"
#include "resources/mash/mash_info.h"
#include "resources/mash/mash_vector.h"
#include "resources/path_graph_edge.h"

class nugget;
class path_graph_ref;
struct path_graph;

inline constexpr uint32_t path_graph_resource_type = 77;

// The name that switches the name filter of the nearest-node searches off.
inline constexpr const char* path_graph_any_name = "none";

struct path_graph_node {
  vector3d position;
  uint32_t spare;
  path_graph* graph;  // set when the graph links
  nugget* attached;   // owned; null when the node carries nothing
  mash_vector<int16_t> edges;  // indices into the graph's edge list
  uint32_t neighbour_cursor;
  int32_t last_index;

  void unmash(mash_info& info, void* owner, uint32_t section);
};
static_assert(sizeof(path_graph_node) == 48);
static_assert(offsetof(path_graph_node, graph) == 16);
static_assert(offsetof(path_graph_node, attached) == 20);
static_assert(offsetof(path_graph_node, edges) == 24);
static_assert(offsetof(path_graph_node, neighbour_cursor) == 40);

// Back to an empty node: the position and the links cleared, the edge list
// released, the cursor 0 and the last index -1, the attached nugget let go
// (one loaded in place releases its members, any other is deleted).
void path_graph_node_reset(path_graph_node* node);
// The node's end: reset, then its edge list released once more (nothing
// left to release by then).
void path_graph_node_destroy(path_graph_node* node);
// Same position (each component exactly; a NaN never equals) and the same
// edge indices in the same order. Graph, nugget, cursor and last index do
// not count.
bool path_graph_node_equals(const path_graph_node* a, const path_graph_node* b);

// Words 1-4 of a graph: its key, by which a loaded graph is found by name.
struct path_graph_identity {
  resource_key key;
  uint32_t reserved[2];
};
static_assert(sizeof(path_graph_identity) == 16);

struct path_graph {
  uint32_t loaded_name_hash;  // the resource's name hash once loaded
  path_graph_identity identity;
  mash_vector<path_graph_node*> nodes;  // the nodes lie inside the resource
  mash_vector<path_graph_edge*> edges;
  uint32_t link_word;  // cleared on unlink

  // ---- loading (the resource handler's steps) ----
  // The node records and edge records behind the slot arrays, every count
  // and record checked against the block.
  // Every node's edge index names an edge of the graph and every edge's
  // end a node of it (or -1: none); data that does not is reported and the
  // graph left out.
  void unmash(mash_info& info, void* owner, uint32_t section);
  // Each node's nugget made live and told its node, then the graph linked.
  void post_unmash();
  // unload().
  void release_members();

  // Linking: every node's graph becomes this one and the graph joins the
  // world's list unless it is there. Unlinking empties both lists and clears
  // the link word.
  void link(bool linking);
  // Leaves the world's registry, releases the edges
  // (path_graph_release_edges) and resets every node.
  void unload();

  // ---- queries ----
  // The node at an index; null outside the node list.
  path_graph_node* get_node(int32_t index) const {
    return index < 0 || static_cast<uint32_t>(index) >= nodes.count ? nullptr : nodes.data[index];
  }
  // The edge at an index of the edge list; null outside it.
  path_graph_edge* get_edge(uint32_t index) const { return index < edges.count ? edges.data[index] : nullptr; }
  // The index of the first node, in list order, equal to the given one
  // (path_graph_node_equals); the node count when none is. The script
  // function get_path_graph_closest_node answers with it.
  uint32_t find_node_index(const path_graph_node* node) const;
  // The point of the graph's edges nearest to the point: on equal distances
  // the earlier edge wins, a point on an edge ends the scan there, an edge
  // with an end outside the node list is passed over; (0, 0, 0) without
  // edges. The script function find_nearest_position_on_path_graph answers
  // with it.
  vector3d nearest_position(const vector3d& point) const;
  // The edges a traveller of `type` (0-7, or -1 for any) may take from the
  // node: those whose type mask allows the type and whose neighbour exists
  // and is not blocked. An edge index beyond the edge list is skipped.
  // Without a list the answer is whether there is one; with one, each is
  // appended and the answer is whether the list is non-empty.
  bool get_usable_edges(const path_graph_node* node, int32_t type, std::vector<path_graph_edge*>* out) const;
  // One of the usable neighbours other than `previous`, each equally likely
  // (a draw of rand() per candidate); `previous` when every usable edge
  // leads back there. False when the node has no usable edge.
  bool random_neighbour(path_graph_node* previous, const path_graph_node* node, path_graph_node** out,
                        int32_t type) const;
  // The node nearest the point that stands above min_height, answers the
  // name (unless the name is "none") and, with a type other than -1, has a
  // usable edge of that type. With line of sight the nodes are tried nearest
  // first and the first one reachable by a clear line wins (the type is not
  // asked then). Null when none qualifies.
  path_graph_node* nearest_node(const vector3d& point, int32_t type, bool line_of_sight, float min_height,
                                const char* name) const;
  path_graph_node* nearest_node_any(const vector3d& point, int32_t type) const;
  // The node nearest the point (no name filter, no distance limit), the
  // node at index `exclusion` passed over (-1: none is). Null for an empty
  // graph.
  path_graph_node* find_closest_node(const vector3d& point, int32_t exclusion) const;
  // The patrol's step from `current`, reached from `previous`: one of the
  // usable neighbours (any type) drawn at random, index
  // min(unit draw x n, n - 1) so that a draw of exactly 1.0 stays in the
  // list, drawn again while it lands on `previous` and another is there.
  // A dead end leads back to `previous`. False (out untouched) when the
  // node has no usable edge.
  bool find_next_node(const path_graph_node* current, const path_graph_node* previous, path_graph_node** out) const;
  // The route between the nodes nearest the two points: the start seen from
  // `from` with type 1; the end seen from `to` with type 1 when the name is
  // "none", else the nearest node of that name. The A* search over the
  // graph's edges (path_search_run, the flag word its flags) finds it, from
  // start to goal. True when a route was found.
  bool find_route(const vector3d& from, const vector3d& to, std::vector<path_graph_node*>* route, const char* name,
                  uint32_t flags) const;

 private:
  bool indices_in_range() const;
};
static_assert(sizeof(path_graph) == 56);
static_assert(offsetof(path_graph, identity) == 4);
static_assert(offsetof(path_graph, nodes) == 20);
static_assert(offsetof(path_graph, edges) == 36);

// The first graph of the range whose key equals the key in both words;
// last when none does.
path_graph* const* loaded_path_graph_find(path_graph* const* first, path_graph* const* last, resource_key key);
// The loaded graph of that key in the world's registry (its cached graph
// first), or null (also while there is no world).
path_graph* path_graph_registry_find(resource_key key);
// The loaded graph of that name in the world's registry (its cached graph
// first), or null.
path_graph* loaded_path_graph_lookup(const char* name);

// Serves resource type 77 with the path graph's load and unload steps.
void install_path_graph_resource_handler();

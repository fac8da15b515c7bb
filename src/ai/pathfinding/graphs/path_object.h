#pragma once
// The path search object: the A* search over a path graph, which remembers
// who asked for it and fills its own route from the start to the goal.

#include <cstdint>
#include <vector>

#include "ai/pathfinding/search/astar_search_record.h"
#include "core/strings/mstring.h"

class actor;
struct path_graph;
struct path_graph_edge;
struct path_graph_node;

// Bit of the search's flag word: neighbours come from the multi-mode
// nuggets attached to the nodes instead of the graph's edges.
inline constexpr uint32_t path_search_link_mode = 0x1;

class path final : public astar_search_record {
 public:
  static constexpr uint32_t pool_room = 2048;

  path();
  ~path() override;
  path(const path&) = delete;
  path& operator=(const path&) = delete;

  // ---- the search over the graph ----
  // When the search begins on the main thread while no job phase runs in
  // parallel, each node keeps its own entry id (in its last-index word, -1
  // when it has none) and its own neighbour cursor; otherwise both live in
  // the search's node table, so that searches on several threads never
  // share them. A finished search gives the nodes their -1 back.
  bool accept_node(void* node, uint32_t entry_id, uint32_t reserved) override;
  uint32_t find_entry(void* node) override;
  // Resets the node's neighbour cursor (the node's own or its record's).
  uint32_t* first_neighbor(void* node) override;
  // The next neighbour from the node's edges (or, in link mode, from its
  // multi-mode nugget's links); null when none is left. An edge that leads
  // to no node still uses up its step and gives null.
  void* next_neighbor(void* node, uint32_t* cursor) override;
  // The edge just walked: (a * b) squared of its two factors; in link mode
  // the squared distance between the two nodes.
  float edge_cost(void* from, void* to) override;
  // The squared straight-line distance; 0 at the goal itself.
  float heuristic(void* node, void* goal) override;
  // The framework's run; a found route is turned to run from the start.
  bool run(uint32_t budget) override;

  // Begins a search over the graph into the path's own route (emptied) and
  // pool; the flag word's link-mode bit picks the neighbours.
  virtual void begin_search(path_graph_node* start, path_graph_node* goal, const path_graph* on_graph,
                            uint32_t flags);
  using astar_search_record::begin;
  // Begins a search into the path's own route and pool, then keeps who to
  // tell and how.
  void begin(path_graph_node* start, path_graph_node* goal, void* target, bool flag);

  // The route found, from the start to the goal; empty until one is.
  uint32_t route_size() const { return static_cast<uint32_t>(result_route.size()); }
  path_graph_node* route_node(uint32_t i) const { return static_cast<path_graph_node*>(result_route[i]); }

  std::vector<void*> result_route;
  void* callback_target;
  bool callback_flag;
  mString name;
  astar_node_pool search_context;
  void* work_buffer;  // from heap_alloc; freed with the path
  const path_graph* graph;
  uint8_t link_mode;
  uint8_t in_nodes;  // the search keeps its node state in the nodes

 private:
  // Where the node's neighbour cursor lives for this search.
  uint32_t* cursor_of(path_graph_node* node);
  // Ends what an earlier search left unfinished, then picks where this one
  // keeps its node state.
  void prepare();

  // The node whose neighbours were walked last, its cursor and the edge of
  // its last step, so that the step's cost is that edge's.
  path_graph_node* last_node_ = nullptr;
  uint32_t* last_cursor_ = nullptr;
  const path_graph_edge* last_edge_ = nullptr;
};

// A path attaches itself to the actor it was made for.
// TODO(ai): what the actor keeps of its path (its path slot) is not known;
// the call is recorded.
void bind_path_to_actor(path* p, actor* owner);

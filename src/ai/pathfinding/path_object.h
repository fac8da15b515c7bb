#pragma once
// The path search object: a search over a path graph that remembers who
// asked for it and fills its own route.

#include <cstdint>
#include <vector>

#include "core/strings/mstring.h"

struct path_graph_node;

// A search's record of one node it reached: the node, where it came from,
// its neighbour cursor and its cost so far.
struct astar_node_record {
  const path_graph_node* node;
  const path_graph_node* parent;
  uint32_t neighbour_cursor;
  float cost;
};
static_assert(sizeof(astar_node_record) == 16);

// The working set of one search, sized once when the search is made.
struct astar_node_pool {
  explicit astar_node_pool(uint32_t room) { records.reserve(room); }
  uint32_t room() const { return static_cast<uint32_t>(records.capacity()); }
  std::vector<astar_node_record> records;
};

// The base of every search over nodes: where it starts and ends, the route
// it fills and the pool it works in.
// TODO(ai): the time-sliced A* (neighbours, costs, heuristic, the run under
// a budget) of the path code.
class astar_search_record {
 public:
  virtual ~astar_search_record() = default;
  // Starts a search from start to goal that will fill the route, working in
  // the pool: the route and the pool are emptied, nothing is found yet.
  void begin(const path_graph_node* start, const path_graph_node* goal, std::vector<const path_graph_node*>* route,
             astar_node_pool* pool);

  const path_graph_node* start = nullptr;
  const path_graph_node* goal = nullptr;
  std::vector<const path_graph_node*>* route = nullptr;
  astar_node_pool* pool = nullptr;
  bool found = false;
};

class path : public astar_search_record {
 public:
  static constexpr uint32_t pool_room = 2048;

  path();
  ~path() override;
  path(const path&) = delete;
  path& operator=(const path&) = delete;

  // Begins the search over the path's own route and pool, then keeps who to
  // tell and how.
  void begin(const path_graph_node* start, const path_graph_node* goal, void* callback_target, bool callback_flag);

  std::vector<const path_graph_node*> result_route;
  void* callback_target;
  bool callback_flag;
  mString name;
  astar_node_pool search_context;
  void* work_buffer;  // from heap_alloc; freed with the path
};

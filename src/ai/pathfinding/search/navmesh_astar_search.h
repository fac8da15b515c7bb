#pragma once
// The A* searches over one region graph's data: from navmesh to navmesh
// across connectors, and from cell to cell across shared edges.
//
// Node state: a search begun on the main thread while no job phase runs in
// parallel keeps each node's entry id and neighbour cursor in the navmesh
// or cell record itself (fast, but only one such search at a time); begun
// anywhere else it keeps them in its own node table, so searches on several
// threads may run over the same loaded data. Both ways give the same route.

#include <cstdint>
#include <vector>

#include "ai/pathfinding/search/astar_search_record.h"
#include "core/math/vector3d.h"

struct navmesh;
struct navmesh_cell;

// Nodes are navmeshes. A step's cost and the estimate are squared
// distances between the navmeshes' box centres (at least 1.0); the step
// into the goal costs 0.
class pf_astar_search_record final : public astar_search_record {
 public:
  pf_astar_search_record();
  ~pf_astar_search_record() override;

  bool accept_node(void* node, uint32_t entry_id, uint32_t reserved) override;
  uint32_t find_entry(void* node) override;
  uint32_t* first_neighbor(void* node) override;
  // From the cursor on, the target of the first connector that is open,
  // leads into the navmesh's own region or the goal's, names a navmesh that
  // is loaded, starts on a passable cell and, within the region, arrives on
  // a passable cell when it names one.
  void* next_neighbor(void* node, uint32_t* cursor) override;
  float edge_cost(void* from, void* to) override;
  float heuristic(void* node, void* goal) override;
  bool run(uint32_t budget) override;
  using astar_search_record::begin;
  // A search into the record's own route (emptied) and pool.
  virtual void begin(navmesh* start, navmesh* goal_mesh, bool stop_on_overflow);

  std::vector<void*> result;
  astar_node_pool own_pool;
  uint16_t search_flags = 0;  // cell_search_allow_* let the search leave by cells that are not floors
  uint8_t in_nodes = 0;       // node state kept in the navmesh records
};

// Nodes are cells. A step costs the approximate distance between the two
// centroids; the estimate is the approximate distance from a cell's
// centroid to the target point (0 at the goal cell).
class pf_cell_astar_search_record final : public astar_search_record {
 public:
  pf_cell_astar_search_record();
  ~pf_cell_astar_search_record() override;

  bool accept_node(void* node, uint32_t entry_id, uint32_t reserved) override;
  uint32_t find_entry(void* node) override;
  uint32_t* first_neighbor(void* node) override;
  // From the cursor on, the first neighbour that exists, is usable and is a
  // floor (or any cell, with cell_search_allow_*); the cursor ends one past
  // it, or at 4 when none is left.
  void* next_neighbor(void* node, uint32_t* cursor) override;
  float edge_cost(void* from, void* to) override;
  float heuristic(void* node, void* goal) override;
  bool run(uint32_t budget) override;
  void on_pool_overflow() override;
  using astar_search_record::begin;
  // A search into the record's own route (emptied) and pool toward the
  // target point, which lies on the goal cell. `word` is the caller's and
  // kept as it is.
  virtual void begin(navmesh_cell* start, navmesh_cell* goal_cell, uint32_t word, const vector3d& target,
                     bool stop_on_overflow);
  // The step from `from` into `to` measured from where the route entered
  // `from` (out of `previous`): between the two portal midpoints, or from
  // the entry portal to `to`'s centroid. Without a previous cell, edge_cost.
  float portal_cost(void* previous, void* from, void* to);
  float portal_to_centre_cost(void* previous, void* from, void* to);

  std::vector<void*> result;
  astar_node_pool own_pool;
  uint16_t search_flags = 0;
  uint32_t word = 0;
  vector3d target_point{0, 0, 0};
  uint8_t overflowed = 0;  // set when a run stopped on a full pool
  uint8_t in_nodes = 0;    // node state kept in the cell records

 private:
  // The centroids of the step measured last: a pop measures the steps from
  // one cell to each neighbour and then the estimate of the neighbour, so
  // each centroid is worked out once (the same arithmetic, the same bits).
  const vector3d& centroid_of(const navmesh_cell* cell);
  const navmesh_cell* cached_from_ = nullptr;
  const navmesh_cell* cached_to_ = nullptr;
  vector3d from_centroid_{0, 0, 0};
  vector3d to_centroid_{0, 0, 0};
};

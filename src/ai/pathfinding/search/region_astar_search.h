#pragma once
// The A* search over world regions: the region route of a path request.
// Every step costs 1.0 and every region but the goal is 1.0 away, so the
// route found is the one of fewest hops, however long it runs on the
// ground. Node state always lives in the search's node table.

#include <cstdint>
#include <vector>

#include "ai/pathfinding/search/astar_search_record.h"
#include "core/math/vector3d.h"

struct region;

class region_astar_search_record final : public astar_search_record {
 public:
  region_astar_search_record();
  ~region_astar_search_record() override;

  // From the cursor on, the first connected region c such that the region's
  // pathfinding data has an open connector into c, no connector into c
  // forbids the region search (flag 0x01), and c is not locked out of
  // region routes unless it is forced.
  void* next_neighbor(void* node, uint32_t* cursor) override;
  float edge_cost(void* from, void* to) override;
  float heuristic(void* node, void* goal) override;
  bool run(uint32_t budget) override;
  using astar_search_record::begin;
  // A search into the record's own route (emptied) and pool.
  virtual void begin(region* start, region* goal_region);

  std::vector<void*> result;
  astar_node_pool own_pool;
  // The start region's reference point (its box centre) and the straight
  // distance to the goal's (FLT_MAX without a goal); kept for the caller.
  vector3d start_point{0, 0, 0};
  float straight_distance = 0.0f;
};

// Whether the region route may step from `from` into `to` (the test of
// next_neighbor).
bool region_search_may_step(const region* from, const region* to);

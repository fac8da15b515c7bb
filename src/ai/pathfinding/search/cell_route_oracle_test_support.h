#pragma once
// A plain Dijkstra search over the cells of loaded navmeshes, with the cell
// search's own steps (neighbours that exist, are usable and passable under
// the flags) and step costs (cell_centroid_distance), to check and measure
// the A* cell search against.

#include <cstdint>
#include <functional>
#include <queue>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ai/pathfinding/navmesh/cell_geometry.h"
#include "ai/pathfinding/navmesh/region_graph.h"

class cell_route_oracle {
 public:
  // The cheapest cost from start to goal (-1 when unreachable); settles
  // counts the cells taken from the queue for good.
  double cheapest(const navmesh_cell* start, const navmesh_cell* goal, uint32_t flags = 0) {
    settles = 0;
    cost_.clear();
    using item = std::pair<double, const navmesh_cell*>;
    std::priority_queue<item, std::vector<item>, std::greater<>> open;
    cost_[start] = 0.0;
    open.push({0.0, start});
    while (!open.empty()) {
      const auto [g, cell] = open.top();
      open.pop();
      if (g > cost_[cell]) continue;
      ++settles;
      if (cell == goal) return g;
      for (const navmesh_cell* n : cell->neighbor) {
        if (n == nullptr || !n->usable() || !cell_passable(n, flags)) continue;
        const double next = g + static_cast<double>(cell_centroid_distance(cell, n));
        auto it = cost_.find(n);
        if (it == cost_.end() || next < it->second) {
          cost_[n] = next;
          open.push({next, n});
        }
      }
    }
    return -1.0;
  }

  // The cost of a route as the cell search lists it (goal first), -1 when
  // two of its cells are not neighbours.
  static double route_cost(const std::vector<void*>& route) {
    double sum = 0.0;
    for (size_t i = 1; i < route.size(); ++i) {
      const auto* a = static_cast<const navmesh_cell*>(route[i]);
      const auto* b = static_cast<const navmesh_cell*>(route[i - 1]);
      bool linked = false;
      for (const navmesh_cell* n : a->neighbor) linked = linked || n == b;
      if (!linked) return -1.0;
      sum += static_cast<double>(cell_centroid_distance(a, b));
    }
    return sum;
  }

  uint32_t settles = 0;

 private:
  std::unordered_map<const navmesh_cell*, double> cost_;
};

#pragma once
// Following a route of path graph nodes: the hybrid locomotion layer walks
// the nodes that the path search found, one waypoint after the other. A
// waypoint is the node: its position, then its data word (the node's spare
// word). The hybrid layer (ai/locomotion/hybrid) owns one and moves it on
// from its frame.

#include <cstdint>
#include <vector>

#include "core/math/vector3d.h"

struct path_graph_node;

struct hybrid_layer_route {
  std::vector<path_graph_node*> waypoints;
  uint32_t current = 0;

  // When the current index lies on the route: the waypoint's position and
  // data word, true; else data 0 and false (the position is left alone).
  bool route_current_point(vector3d* position, uint32_t* data) const;
  // The same with the waypoint itself (null past the end).
  bool route_current_waypoint(path_graph_node** waypoint, uint32_t* data) const;
  // The waypoint at an index; null outside the route.
  path_graph_node* route_waypoint(uint32_t index) const;
  void route_skip() { ++current; }
  // Empty, at its start: before a new search fills it.
  void route_reset() {
    waypoints.clear();
    current = 0;
  }
  // Moves on when the mover at `at`, coming from `previous`, has reached
  // the current waypoint within the radius; then the current waypoint.
  bool route_advance_if_reached(const vector3d& at, const vector3d& previous, float radius, path_graph_node** waypoint,
                                uint32_t* data, bool ignore_height);
};

// Whether the point p counts as reached by a mover now at a that came from
// b: within r of it, or at least as far from b as p lies, less r. Heights
// are left out with the flag, or when p and a lie within 1 of each other in
// height.
bool route_point_reached(const vector3d& p, const vector3d& a, const vector3d& b, float r, bool ignore_height);

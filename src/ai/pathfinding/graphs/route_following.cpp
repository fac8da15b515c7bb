/*
 * Hands out the waypoints of a route by index and moves the index on by at most one per
 * route_advance_if_reached call. Reading past the end is no error: route_waypoint answers null
 * there, and both readers turn that into data 0 and false, which is how an empty or finished route
 * shows itself.
 */
#include "ai/pathfinding/graphs/route_following.h"

#include <cmath>

#include "ai/pathfinding/graphs/path_graph.h"

bool hybrid_layer_route::route_current_point(vector3d* position, uint32_t* data) const {
  const path_graph_node* w = route_waypoint(current);
  if (w == nullptr) {
    *data = 0;
    return false;
  }
  *position = w->position;
  *data = w->spare;
  return true;
}

bool hybrid_layer_route::route_current_waypoint(path_graph_node** waypoint, uint32_t* data) const {
  path_graph_node* w = route_waypoint(current);
  *waypoint = w;
  if (w == nullptr) {
    *data = 0;
    return false;
  }
  *data = w->spare;
  return true;
}

path_graph_node* hybrid_layer_route::route_waypoint(uint32_t index) const {
  return index < waypoints.size() ? waypoints[index] : nullptr;
}

bool hybrid_layer_route::route_advance_if_reached(const vector3d& at, const vector3d& previous, float radius,
                                                  path_graph_node** waypoint, uint32_t* data, bool ignore_height) {
  const path_graph_node* w = route_waypoint(current);
  if (w != nullptr && route_point_reached(w->position, at, previous, radius, ignore_height)) ++current;
  return route_current_waypoint(waypoint, data);
}

bool route_point_reached(const vector3d& p, const vector3d& a, const vector3d& b, float r, bool ignore_height) {
  vector3d pa(p.x - a.x, p.y - a.y, p.z - a.z);
  vector3d pb(p.x - b.x, p.y - b.y, p.z - b.z);
  vector3d ab(a.x - b.x, a.y - b.y, a.z - b.z);
  if (ignore_height || std::fabs(p.y - a.y) < 1.0f) pa.y = pb.y = ab.y = 0.0f;
  if (!(vector3d_length_squared(pa) > r * r)) return true;
  // A fast mover can pass p between two calls, so the way covered counts too: with b at 0, p at 10
  // and r 1, s is 9, and a at 12 has reached p though it lies 2 away.
  const float s = pb.length() - r;
  if (!(s > 0.0f)) return true;
  return !(vector3d_length_squared(ab) < s * s);
}

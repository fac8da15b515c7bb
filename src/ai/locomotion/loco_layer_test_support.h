#pragma once
// Locomotion layers for tests of the code that asks a layer to move: one that
// records the routes it is given, and one that says it flies.

#include <cstdint>
#include <vector>

#include "ai/locomotion/loco_inode.h"
#include "core/math/vector3d.h"
#include "core/strings/string_hash.h"
#include "resources/resource_key.h"

namespace loco_test {

// The walking graph most tests name their layer's machine by.
inline resource_key walk_graph_key() { return resource_key(string_hash("walk_graph").value, 85); }

// Keeps the head of every route it is asked to drive, and passes the
// request on so the layer's own request fields stay as the caller set them.
class recording_layer : public loco_inode {
 public:
  explicit recording_layer(resource_key machine_key = walk_graph_key()) : graph(machine_key) {}
  resource_key get_machine_id() const override { return graph; }
  void set_route(const vector3d* points, uint32_t count) override {
    destination = count > 0 ? points[count - 1] : vector3d(0.0f, 0.0f, 0.0f);
    routes.push_back(destination);
    ++requests;
    loco_inode::set_route(points, count);
  }

  resource_key graph;
  vector3d destination{0.0f, 0.0f, 0.0f};
  std::vector<vector3d> routes;
  int requests = 0;
};

// A layer on which the actor flies.
class flying_layer : public loco_inode {
 public:
  bool flies() const override { return true; }
};

}  // namespace loco_test

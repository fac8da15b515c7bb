#pragma once
// A walking actor whose active layer is the hybrid layer (the locomotion
// kit with the layer added and made active), and path graphs whose nodes
// link to each other through multi-mode nuggets, registered as the world's
// loaded graphs while the fixture lives.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "ai/framework/ai_world_services.h"
#include "ai/locomotion/hybrid/hybrid_layer_inode.h"
#include "ai/locomotion/loco_kit_test_support.h"
#include "ai/pathfinding/graphs/path_graph.h"
#include "ai/pathfinding/graphs/path_graph_test_support.h"
#include "ai/pathfinding/graphs/route_following.h"
#include "ai/pathfinding/search/path_graph_ref.h"
#include "ai/paths/path_nuggets.h"
#include "core/base/service_table.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/roads/path_graph_writer.h"
#include "fixtures/roads/path_nugget_writer.h"

namespace hybrid_test {

// One hop of a graph: from node `from` to node `to`, made as the nugget
// class says (empty: a link without a nugget).
struct hop {
  int16_t from;
  int16_t to;
  const char* nugget_class;
};

// A graph of nodes at the points; each node's multi-mode nugget lists the
// hops that leave it (a node that none leaves carries no nugget).
inline path_graph_writer linked_graph(const char* name, const std::vector<vector3d>& points,
                                      const std::vector<hop>& hops) {
  path_graph_writer w;
  w.name = name;
  for (const vector3d& p : points) w.add_node(p.x, p.y, p.z);
  for (size_t i = 0; i < points.size(); ++i) {
    multi_mode_nugget_desc links;
    for (const hop& h : hops) {
      if (h.from != static_cast<int16_t>(i)) continue;
      multi_mode_connection_desc c;
      c.target_index = static_cast<uint32_t>(h.to);
      if (h.nugget_class != nullptr && h.nugget_class[0] != '\0') {
        loco_nugget_desc n;
        n.class_name = h.nugget_class;
        c.crossing = n;
      }
      links.connections.push_back(c);
    }
    if (!links.connections.empty())
      w.nodes[i].nugget_body = [links](mash_writer& m) { write_multi_mode_nugget(m, links); };
  }
  return w;
}

// The world's registry of loaded graphs for as long as it lives.
class graph_registry {
 public:
  graph_registry() {
    current_ = &list;
    ai_world_services s = ai_world();
    s.world_path_graphs = [] { return current_; };
    install_.emplace(ai_world, s);
  }
  ~graph_registry() { current_ = nullptr; }
  void add(path_graph* g) { list.add(g); }

  path_graph_ref list;

 private:
  static inline path_graph_ref* current_ = nullptr;
  std::optional<scoped_install<ai_world_services>> install_;
};

// The kit's walker with a hybrid layer as its active layer.
class HybridActor : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    bind_path_nugget_mash_classes();
    kit = std::make_unique<loco_kit>();
    layer = new hybrid_layer_inode();
    layer->post_unmash();
    ASSERT_EQ(kit->core->add_inode(layer), layer);
    kit->core->locomotion_layer = layer;
    layer->make_active();
    kit->turn_rate = 10.0f;
  }
  void TearDown() override {
    kit.reset();
    world_fixture::TearDown();
  }

  // The layer follows `nodes` of the graph from the index `current` on.
  void follow(const loaded_graph& g, const std::vector<int>& nodes, uint32_t current) {
    layer->route->waypoints.clear();
    for (int n : nodes) layer->route->waypoints.push_back(g.node(n));
    layer->route->current = current;
    layer->set_direct(false);
  }
  void set_goal(const vector3d& p) {
    layer->goal_points.release();
    layer->goal_points.push_back(p);
  }

  std::unique_ptr<loco_kit> kit;
  hybrid_layer_inode* layer = nullptr;
};

}  // namespace hybrid_test

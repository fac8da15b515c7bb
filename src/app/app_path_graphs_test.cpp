// The app serves path graph resources and lists the loaded graphs in the
// live world.
#include <gtest/gtest.h>

#include "ai/pathfinding/graphs/path_graph.h"
#include "app/game/game_test_support.h"
#include "app/world_frame/world.h"
#include "core/strings/string_hash.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/roads/path_graph_writer.h"
#include "resources/packs/pack_format.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/partitions/resource_pack_slot.h"

namespace {

class AppPathGraphs : public game_test::app_fixture {};

// Builds a pack in memory and steps a slot by hand through load and unload, watching the world's
// graph list at each end.
TEST_F(AppPathGraphs, ALoadedGraphIsInTheWorldsListUntilItsPackUnloads) {
  ASSERT_NE(g_world, nullptr);
  pack_writer w;
  add_path_graph_loop(w, "patrol", 10.0f, 0.0f, 10.0f, 4.0f, 6);
  const pack_build build = w.build();
  pack_test::part_buffer part(build.part0);
  worldly_pack_slot slot;
  slot.part_buffer[0] = part.data;
  slot.part_capacity[0] = part.size;
  slot.name = "paths";
  slot.key = resource_key(compute_string_hash("paths"), packfile_type);
  slot.directory = pack_directory_fix_up(part.data, part.size, &slot, "paths");
  ASSERT_NE(slot.directory, nullptr);
  // load_step is driven directly, so the slot is marked as read by hand once its directory has
  // been fixed up.
  slot.state = pack_slot_read;

  EXPECT_FALSE(slot.load_step(nullptr));
  ASSERT_EQ(g_world->path_graphs.size(), 1u);
  const path_graph* graph = g_world->path_graphs[0];
  // The pack was written with "patrol", so this passes only if letter case makes no difference to
  // the recorded hash.
  EXPECT_EQ(graph->loaded_name_hash, compute_string_hash("PATROL"));
  ASSERT_EQ(graph->nodes.count, 6u);
  // The loop's nodes each lead to both neighbours.
  path_graph_node* next = nullptr;
  // In the loop of six, node 0 neighbours 5 and 1. With 5 ruled out only 1 is left, so the random
  // pick has one possible result.
  EXPECT_TRUE(graph->random_neighbour(graph->get_node(5), graph->get_node(0), &next, 2));
  EXPECT_EQ(next, graph->get_node(1));
  EXPECT_EQ(graph->nearest_node_any(vector3d(14.0f, 0.0f, 10.0f), -1), graph->get_node(0));

  EXPECT_FALSE(slot.unload_step(nullptr));
  EXPECT_TRUE(g_world->path_graphs.empty());
}

}  // namespace

#include "ai/pathfinding/graphs/path_object.h"

#include <gtest/gtest.h>

#include "ai/pathfinding/graphs/path_graph.h"
#include "core/memory/heap.h"

namespace {

TEST(PathObject, StartsEmptyWithRoomFor2048SearchEntries) {
  path p;
  EXPECT_TRUE(p.result_route.empty());
  EXPECT_EQ(p.callback_target, nullptr);
  EXPECT_FALSE(p.callback_flag);
  EXPECT_STREQ(p.name.c_str(), "");
  EXPECT_EQ(p.search_context.capacity(), 2048u);
  EXPECT_EQ(p.work_buffer, nullptr);
  EXPECT_EQ(p.result_list, nullptr);
  EXPECT_EQ(p.graph, nullptr);
}

TEST(PathObject, BeginSearchesIntoItsOwnRouteAndKeepsTheCallback) {
  path_graph_node nodes[2] = {};
  path p;
  int target = 0;
  // What a previous search left behind goes.
  p.result_route.push_back(&nodes[1]);
  p.found = 1;
  p.begin(&nodes[0], &nodes[1], &target, true);
  EXPECT_EQ(p.goal, &nodes[1]);
  EXPECT_EQ(p.result_list, &p.result_route);
  EXPECT_EQ(p.pool, &p.search_context);
  EXPECT_TRUE(p.result_route.empty());
  EXPECT_EQ(p.search_context.in_use(), 1);  // the start's entry
  ASSERT_EQ(p.open_list.size(), 1u);
  EXPECT_EQ(p.open_list[0]->node, &nodes[0]);
  EXPECT_EQ(p.found, 0);
  EXPECT_EQ(p.callback_target, &target);
  EXPECT_TRUE(p.callback_flag);
  // A second search keeps the same storage and takes the new callback.
  p.begin(&nodes[1], &nodes[0], nullptr, false);
  EXPECT_EQ(p.result_list, &p.result_route);
  EXPECT_EQ(p.callback_target, nullptr);
  EXPECT_FALSE(p.callback_flag);
}

TEST(PathObject, TheWorkBufferGoesWithThePath) {
  // The leak check of the sanitizer build catches a buffer left behind.
  auto* p = new path();
  p->work_buffer = heap_alloc(256);
  delete p;
}

}  // namespace

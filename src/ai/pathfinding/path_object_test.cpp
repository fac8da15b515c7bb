#include "ai/pathfinding/path_object.h"

#include <gtest/gtest.h>

#include "ai/pathfinding/path_graph.h"
#include "core/memory/heap.h"

namespace {

TEST(PathObject, StartsEmptyWithRoomFor2048SearchRecords) {
  path p;
  EXPECT_TRUE(p.result_route.empty());
  EXPECT_EQ(p.callback_target, nullptr);
  EXPECT_FALSE(p.callback_flag);
  EXPECT_STREQ(p.name.c_str(), "");
  EXPECT_GE(p.search_context.room(), 2048u);
  EXPECT_EQ(p.work_buffer, nullptr);
  EXPECT_EQ(p.route, nullptr);
}

TEST(PathObject, BeginSearchesIntoItsOwnRouteAndKeepsTheCallback) {
  path_graph_node nodes[2] = {};
  path p;
  int target = 0;
  // What a previous search left behind goes.
  p.result_route.push_back(&nodes[1]);
  p.search_context.records.push_back({&nodes[1], nullptr, 3, 1.0f});
  p.found = true;
  p.begin(&nodes[0], &nodes[1], &target, true);
  EXPECT_EQ(p.start, &nodes[0]);
  EXPECT_EQ(p.goal, &nodes[1]);
  EXPECT_EQ(p.route, &p.result_route);
  EXPECT_EQ(p.pool, &p.search_context);
  EXPECT_TRUE(p.result_route.empty());
  EXPECT_TRUE(p.search_context.records.empty());
  EXPECT_FALSE(p.found);
  EXPECT_EQ(p.callback_target, &target);
  EXPECT_TRUE(p.callback_flag);
  // A second search keeps the same storage and takes the new callback.
  p.begin(&nodes[1], &nodes[0], nullptr, false);
  EXPECT_EQ(p.route, &p.result_route);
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

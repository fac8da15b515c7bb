#include "ai/pathfinding/search/astar_search_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <thread>
#include <vector>

namespace {

// A search over numbered nodes with given links, step costs and estimates,
// run through the framework's own run (its operations called through the
// class table); its cursors are the framework's node-table records.
class numbered_search : public astar_search_record {
 public:
  struct link {
    int to;
    float cost;
  };
  explicit numbered_search(int count) : nodes(static_cast<size_t>(count)), links(nodes.size()), h(nodes.size(), 1.0f) {}

  void* node(int i) { return &nodes[static_cast<size_t>(i)]; }
  int index(const void* n) const { return static_cast<int>(static_cast<const int*>(n) - nodes.data()); }
  void connect(int a, int b, float cost) {
    links[static_cast<size_t>(a)].push_back({b, cost});
    links[static_cast<size_t>(b)].push_back({a, cost});
  }
  // Links each node to the next along the list, at the cost.
  void chain(std::initializer_list<int> order, float cost) {
    for (auto it = order.begin(); it + 1 != order.end(); ++it) connect(*it, *(it + 1), cost);
  }
  void start(astar_node_pool& pool, int from, int to, bool stop = false) {
    begin(node(from), node(to), &result, &pool, stop);
  }
  std::vector<int> route() const {
    std::vector<int> out;
    for (void* n : result) out.push_back(index(n));
    return out;
  }

  uint32_t* first_neighbor(void* n) override {
    expanded.push_back(index(n));
    return astar_search_record::first_neighbor(n);
  }
  void* next_neighbor(void* n, uint32_t* cursor) override {
    const auto& out = links[static_cast<size_t>(index(n))];
    if (cursor == nullptr || *cursor >= out.size()) return nullptr;
    last = out[(*cursor)++];
    return node(last.to);
  }
  float edge_cost(void*, void*) override { return last.cost; }
  float heuristic(void* n, void* goal_node) override { return n == goal_node ? 0.0f : h[static_cast<size_t>(index(n))]; }
  void on_pool_overflow() override { ++overflows; }

  std::vector<int> nodes;
  std::vector<std::vector<link>> links;
  std::vector<float> h;
  std::vector<void*> result;
  link last{};
  int overflows = 0;
  std::vector<int> expanded;  // the nodes in the order they were popped
};

TEST(AstarSearchRecord, EqualCostsNeverReplaceAParent) {
  // 0 reaches 3 by 1 or by 2 at the same cost; 1 is expanded first and
  // keeps 3 when 2 comes to it at the same cost.
  astar_node_pool pool(16);
  numbered_search s(4);
  s.chain({1, 0, 2}, 1.0f);
  s.chain({1, 3, 2}, 5.0f);
  s.h[0] = s.h[1] = s.h[2] = 5.0f;
  s.start(pool, 0, 3);
  EXPECT_TRUE(s.run(0));
  EXPECT_EQ(s.found, 1);
  EXPECT_EQ(s.route(), (std::vector<int>{3, 1, 0}));  // the goal back to the start
}

TEST(AstarSearchRecord, ABudgetStopsTheRunAndTheNextCallGoesOn) {
  astar_node_pool pool(16);
  numbered_search s(4);
  s.chain({0, 1, 2, 3}, 1.0f);
  s.start(pool, 0, 3);
  EXPECT_FALSE(s.run(2));
  EXPECT_EQ(s.found, 0);
  EXPECT_TRUE(s.result.empty());
  EXPECT_TRUE(s.run(0));
  EXPECT_EQ(s.route(), (std::vector<int>{3, 2, 1, 0}));
  EXPECT_TRUE(s.run(1));  // done: at once
}

TEST(AstarSearchRecord, APoolTooSmallForTheSearch) {
  // A line 0-5 whose estimates fall towards 5.
  const auto line = [](numbered_search& s) {
    s.chain({0, 1, 2, 3, 4, 5}, 1.0f);
    for (int i = 0; i < 6; ++i) s.h[static_cast<size_t>(i)] = static_cast<float>(6 - i);
  };
  // With the stop flag the run ends at the overflow and says so.
  astar_node_pool small(3);
  numbered_search stopping(6);
  line(stopping);
  stopping.start(small, 0, 5, true);
  EXPECT_FALSE(stopping.run(0));
  EXPECT_EQ(stopping.overflows, 1);
  EXPECT_EQ(stopping.done, 0);
  // Without it the nodes that found no room are passed over: no route.
  astar_node_pool other(3);
  numbered_search going_on(6);
  line(going_on);
  going_on.start(other, 0, 5);
  EXPECT_TRUE(going_on.run(0));
  EXPECT_EQ(going_on.found, 0);
  EXPECT_EQ(going_on.overflows, 0);
  EXPECT_EQ(going_on.overflow_count, 1u);  // node 3 found no room; the search ended without it
  ASSERT_NE(going_on.best, nullptr);
  EXPECT_EQ(going_on.index(going_on.best->node), 2);  // the farthest it got
  EXPECT_EQ(other.in_use(), 0);
}

TEST(AstarSearchRecord, PopsTakeTheRightChildOnEqualCosts) {
  // The start reaches 1-4 at one cost and estimate: the heap holds them in
  // that order, and the first pop's hole goes right at the tie, so 3 comes
  // up second (a left-leaning heap would give 2).
  astar_node_pool pool(16);
  numbered_search s(6);
  for (int i = 1; i <= 4; ++i) s.connect(0, i, 1.0f);
  s.start(pool, 0, 5);
  EXPECT_TRUE(s.run(0));
  EXPECT_EQ(s.found, 0);
  ASSERT_GE(s.expanded.size(), 3u);
  EXPECT_EQ(s.expanded[0], 0);
  EXPECT_EQ(s.expanded[1], 1);
  EXPECT_EQ(s.expanded[2], 3);
}

TEST(AstarSearchRecord, AClosedNodeReopensOnlyForAStrictlyCheaperWay) {
  // 1 is reached straight from 0 at 10 and popped first (its estimate is
  // low); 2 then finds it for 1 + cost. Cheaper: 1 reopens and the route
  // runs through 2. Equal: nothing changes.
  for (const auto& [via_cost, route] :
       {std::pair{1.0f, std::vector<int>{3, 1, 2, 0}}, std::pair{9.0f, std::vector<int>{3, 1, 0}}}) {
    SCOPED_TRACE(via_cost);
    astar_node_pool pool(16);
    numbered_search s(4);
    s.connect(0, 1, 10.0f);
    s.connect(0, 2, 1.0f);
    s.connect(2, 1, via_cost);
    s.connect(1, 3, 100.0f);
    s.h[1] = 1.0f;
    s.h[2] = 20.0f;
    s.start(pool, 0, 3);
    EXPECT_TRUE(s.run(0));
    EXPECT_EQ(s.route(), route);
    const int pops_of_1 = static_cast<int>(std::count(s.expanded.begin(), s.expanded.end(), 1));
    EXPECT_EQ(pops_of_1, via_cost < 9.0f ? 2 : 1);
  }
}

TEST(AstarSearchRecord, WithoutAPoolTheMainThreadSharesOneAndOthersHaveTheirOwn) {
  numbered_search here(3);
  here.chain({0, 1, 2}, 1.0f);
  here.begin(here.node(0), here.node(2), &here.result, nullptr, false);
  EXPECT_EQ(here.pool, astar_default_pool());
  EXPECT_TRUE(here.run(0));
  EXPECT_EQ(here.route(), (std::vector<int>{2, 1, 0}));

  const astar_node_pool* elsewhere = nullptr;
  std::vector<int> route;
  std::thread worker([&] {
    numbered_search there(3);
    there.chain({0, 1, 2}, 1.0f);
    there.begin(there.node(0), there.node(2), &there.result, nullptr, false);
    elsewhere = there.pool;
    there.run(0);
    route = there.route();
    EXPECT_EQ(there.pool->capacity(), astar_node_pool::standard_capacity);
  });
  worker.join();
  EXPECT_NE(elsewhere, nullptr);
  EXPECT_NE(elsewhere, astar_default_pool());
  EXPECT_EQ(route, (std::vector<int>{2, 1, 0}));
}

}  // namespace

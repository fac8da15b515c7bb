#include "world/streaming/region_priority_chain.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct chain_fixture {
  explicit chain_fixture(size_t n) : nodes(n) {
    for (pack_stream_node& node : nodes) node.required = nullptr;
    map.list = &list;
  }
  float priority_of(size_t i) const {
    auto it = map.at.find(const_cast<pack_stream_node*>(&nodes[i]));
    return it == map.at.end() ? -1000.0f : list[it->second].priority;
  }
  std::vector<pack_stream_node> nodes;
  std::vector<pack_stream_pair> list;
  stream_priority_map map;
};

TEST(RegionPriorityChain, EachRequiredItemIsALittleNearerThanTheOneBefore) {
  chain_fixture f(3);
  f.nodes[0].required = &f.nodes[1];
  f.nodes[1].required = &f.nodes[2];
  region_priority_chain(f.map, &f.nodes[0], 40.0f, 3);
  ASSERT_EQ(f.list.size(), 3u);
  EXPECT_FLOAT_EQ(f.priority_of(0), 40.0f);
  EXPECT_FLOAT_EQ(f.priority_of(1), 39.99f);
  EXPECT_FLOAT_EQ(f.priority_of(2), 39.98f);
}

TEST(RegionPriorityChain, AnItemAlreadyNearerKeepsItsValue) {
  struct row {
    float first, second;
    float parent;
  } rows[] = {{10.0f, 30.0f, 9.99f}, {30.0f, 10.0f, 9.99f}};
  for (const row& r : rows) {
    chain_fixture f(3);  // two districts sharing one parent pack
    f.nodes[0].required = &f.nodes[2];
    f.nodes[1].required = &f.nodes[2];
    region_priority_chain(f.map, &f.nodes[0], r.first, 3);
    region_priority_chain(f.map, &f.nodes[1], r.second, 3);
    EXPECT_EQ(f.list.size(), 3u);
    EXPECT_FLOAT_EQ(f.priority_of(2), r.parent) << r.first << " then " << r.second;
  }
}

// A chain that comes back to an item stops there rather than lowering its
// own head (or walking for ever).
TEST(RegionPriorityChain, ACyclicChainStopsAtTheFirstItemSeenAgain) {
  chain_fixture f(3);
  f.nodes[0].required = &f.nodes[1];
  f.nodes[1].required = &f.nodes[2];
  f.nodes[2].required = &f.nodes[0];
  region_priority_chain(f.map, &f.nodes[0], 5.0f, 1000);
  ASSERT_EQ(f.list.size(), 3u);
  EXPECT_FLOAT_EQ(f.priority_of(0), 5.0f);
  EXPECT_FLOAT_EQ(f.priority_of(2), 4.98f);

  chain_fixture self(1);
  self.nodes[0].required = &self.nodes[0];
  region_priority_chain(self.map, &self.nodes[0], 5.0f, 1000);
  EXPECT_FLOAT_EQ(self.priority_of(0), 5.0f);
}

TEST(RegionPriorityChain, TheWalkEndsAfterTheLimit) {
  const size_t n = 40;  // longer than the few seen items kept inline
  chain_fixture f(n);
  for (size_t i = 0; i + 1 < n; ++i) f.nodes[i].required = &f.nodes[i + 1];
  f.nodes[n - 1].required = &f.nodes[20];  // and a loop at the far end
  region_priority_chain(f.map, &f.nodes[0], 1.0f, 25);
  EXPECT_EQ(f.list.size(), 25u);
  region_priority_chain(f.map, &f.nodes[0], 1.0f, 1000);
  EXPECT_EQ(f.list.size(), n);
  EXPECT_FLOAT_EQ(f.priority_of(20), 1.0f - 20 * 0.01f);  // not lowered by the loop back to it
}

}  // namespace

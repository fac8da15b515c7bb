/*
 * Checks the registry's bookkeeping and its assignment pass without a resource system. The groups
 * are bound to no partition, so requests and evictions play no part. The fixture marks the
 * registry as built and installs a collect callback that hands over next_pass; a test fills that
 * list, calls run_pass and reads the selections and node flags.
 */
#include "resources/packs/streaming/pack_stream_registry.h"

#include <gtest/gtest.h>

#include <string>

#include "core/strings/string_hash.h"

namespace {

constexpr uint32_t region_key[2] = {2, 0};

// Groups and nodes are joined by the descriptor's address, so a test keeps the result in a local
// variable and passes that same object to both.
partition_descriptor streaming_partition(uint32_t slots) {
  partition_descriptor d{};
  d.kind = 2;
  d.slot_count = slots;
  return d;
}

struct StreamRegistry : ::testing::Test {
  pack_stream_registry registry;
  // Static because collect is a plain function pointer: its lambda can capture nothing. It
  // therefore survives from test to test and is emptied in SetUp.
  static inline std::vector<pack_stream_pair> next_pass;
  void SetUp() override {
    next_pass.clear();
    registry.collect = [](pack_stream_registry&, std::vector<pack_stream_pair>& pairs) { pairs = next_pass; };
    registry.built = 1;
  }
};

TEST_F(StreamRegistry, NodesAreKeptSortedByNameHashAndFoundByIt) {
  partition_descriptor d = streaming_partition(2);
  registry.add_group(&d);
  const char* names[] = {"dt_region_05", "dt_region_01", "ch_gang_hq", "zz", "a"};
  for (const char* n : names) registry.add_node(n, region_key, &d);
  // The strict comparison also shows that no two of these names share a hash.
  for (size_t i = 1; i < registry.nodes.size(); ++i)
    EXPECT_LT(registry.nodes[i - 1]->name_hash, registry.nodes[i]->name_hash);
  pack_stream_node* found = registry.find(compute_string_hash("ch_gang_hq"));
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found->name, "ch_gang_hq");
  EXPECT_EQ(registry.find(compute_string_hash("missing")), nullptr);
}

TEST_F(StreamRegistry, ALongNameKeepsItsFirst32Bytes) {
  std::string longer(40, 'q');
  pack_stream_node* node = registry.add_node(longer.c_str(), region_key, nullptr);
  // The 32 kept bytes fill the array and leave no terminator, so the length is given explicitly.
  EXPECT_EQ(std::string(node->name, 32), longer.substr(0, 32));
  EXPECT_EQ(node->name_hash, compute_string_hash(longer.substr(0, 32).c_str()));
  EXPECT_EQ(node->group, nullptr);
}

TEST_F(StreamRegistry, APassFillsEachGroupInPriorityOrderUpToItsSlots) {
  partition_descriptor d = streaming_partition(2);
  pack_stream_group* group = registry.add_group(&d);
  auto* a = registry.add_node("a", region_key, &d);
  auto* b = registry.add_node("b", region_key, &d);
  auto* c = registry.add_node("c", region_key, &d);
  auto* stray = registry.add_node("stray", region_key, nullptr);  // no group: never taken
  // Given out of order on purpose. Sorted, it reads stray 0.5, b 1, a 3, c 5: stray has no group,
  // b and a fill the two slots, and c is never reached.
  next_pass = {{c, 5.0f}, {stray, 0.5f}, {a, 3.0f}, {b, 1.0f}};
  registry.run_pass();
  ASSERT_EQ(group->selection.size(), 2u);
  EXPECT_EQ(group->selection[0], b);
  EXPECT_EQ(group->selection[1], a);
  EXPECT_TRUE(a->selected());
  EXPECT_FLOAT_EQ(b->priority, 1.0f);
  EXPECT_FALSE(c->selected());
  EXPECT_FALSE(stray->selected());

  // Next pass: a drops out and ends with the not-selected priority.
  next_pass = {{c, 0.0f}, {b, 2.0f}};
  registry.run_pass();
  EXPECT_FALSE(a->selected());
  EXPECT_EQ(a->priority, pack_stream_node::not_selected);
  EXPECT_TRUE(c->selected());
  EXPECT_TRUE(b->selected());
}

TEST_F(StreamRegistry, ARequiredPackMustBeSelectedFirst) {
  partition_descriptor first = streaming_partition(1), second = streaming_partition(1);
  registry.add_group(&first);
  // Created second, so it assigns after the first group has settled whether base is selected.
  pack_stream_group* later = registry.add_group(&second);
  auto* base = registry.add_node("base", region_key, &first);
  auto* other_base = registry.add_node("other_base", region_key, &first);
  auto* detail = registry.add_node("detail", region_key, &second);
  auto* plain = registry.add_node("plain", region_key, &second);
  // Set by hand, in place of the link that resolve would make from a parent entry.
  detail->required = base;
  // detail has the best priority of the pass but its required pack loses
  // the first group's single slot to other_base.
  next_pass = {{detail, 0.0f}, {other_base, 1.0f}, {base, 2.0f}, {plain, 3.0f}};
  registry.run_pass();
  EXPECT_TRUE(other_base->selected());
  EXPECT_FALSE(base->selected());
  EXPECT_FALSE(detail->selected());
  // detail is skipped without using up the single slot, which leaves it for plain at priority 3.
  ASSERT_EQ(later->selection.size(), 1u);
  EXPECT_EQ(later->selection[0], plain);
}

TEST_F(StreamRegistry, AGroupWithoutSlotsStillTakesOneNode) {
  partition_descriptor none = streaming_partition(0);
  pack_stream_group* group = registry.add_group(&none);
  auto* a = registry.add_node("a", region_key, &none);
  auto* b = registry.add_node("b", region_key, &none);
  next_pass = {{a, 1.0f}, {b, 2.0f}};
  // With a limit of 0, a is appended first and only then is 1 >= 0 tested, which ends the loop
  // before b.
  registry.run_pass();
  ASSERT_EQ(group->selection.size(), 1u);
  EXPECT_EQ(group->selection[0], a);
}

TEST_F(StreamRegistry, NothingRunsUntilBuiltAndClearEmptiesIt) {
  partition_descriptor d = streaming_partition(1);
  pack_stream_group* group = registry.add_group(&d);
  auto* a = registry.add_node("a", region_key, &d);
  next_pass = {{a, 1.0f}};
  // Undoes the fixture's setting, so run_pass returns before it calls collect.
  registry.built = 0;
  registry.run_pass();
  EXPECT_TRUE(group->selection.empty());
  // Deletes group and a as well, so only the registry itself may be looked at afterwards.
  registry.clear();
  EXPECT_EQ(registry.built, 0);
  EXPECT_TRUE(registry.nodes.empty());
  EXPECT_TRUE(registry.groups.empty());
}

}  // namespace

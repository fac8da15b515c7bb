// The request scheduler of a stream group bound to a real partition: which
// pack is requested, which slot is unloaded and which read is cancelled.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "resources/handlers/small_resources.h"
#include "resources/packs/streaming/pack_stream_registry.h"
#include "resources/packs/pack_test_support.h"

namespace {

using pack_test::system_test;

// The layout given to start is indexed by partition, so partitions 0 to 2 get zero slots in these
// tests.
constexpr uint32_t streaming_partition = 3;

std::vector<std::string> events;
// The slot's name is read at the moment of the event, so a slot that was cleared before its
// callback is recorded with an empty name, as "2 ".
bool record_event(uint32_t event, pack_streamer*, resource_pack_slot* slot, time_budget*) {
  events.push_back(std::to_string(event) + " " + slot->name.c_str());
  return false;
}

pack_build one_text_pack(const std::string& name) {
  pack_writer w;
  w.add(name + ".TXT", 3, text_resource_image("text of " + name));
  return w.build();
}

class Scheduler : public system_test {
 protected:
  void SetUp() override {
    system_test::SetUp();
    events.clear();
    pack_stream_suppress = 0;
  }
  void TearDown() override {
    // Clearing the registry writes to the table entries its nodes are linked to, so it comes
    // before the base class takes the system down.
    registry.clear();
    pack_stream_suppress = 0;
    system_test::TearDown();
  }

  // Packs a, b, c and far in the streaming partition; child's parent is base.
  void start_with_slots(uint32_t slots) {
    // Packs are listed before start, and nodes are resolved after it, because resolve looks them
    // up in the table that start has loaded. With two slots the layout is {0, 0, 0, 2}.
    for (const char* n : {"a", "b", "c", "far", "base"}) root_.add_pack(n, one_text_pack(n), streaming_partition);
    root_.add_pack("child", one_text_pack("child"), streaming_partition, "base");
    std::vector<uint32_t> layout(streaming_partition + 1, 0);
    layout[streaming_partition] = slots;
    start(layout);
    partition = resource_partition_get(streaming_partition);
    ASSERT_NE(partition, nullptr);
    partition->streamer.slot_callback = record_event;
    descriptor.slot_count = slots;
    group = registry.add_group(&descriptor, partition);
    uint32_t key[2] = {3, 0xFFFFFFFFu};
    // "unlisted" gets a node but no pack, which gives the tests a node whose table entry stays
    // null.
    for (const char* n : {"a", "b", "c", "far", "base", "child", "unlisted"})
      nodes.push_back(registry.add_node(n, key, &descriptor));
    registry.resolve(g_ruvade_toc);
    registry.built = 1;
  }
  pack_stream_node* node(const char* name) { return registry.find(compute_string_hash(name)); }

  // Stands in for a real distance pass: the pairs are node and distance, and run_pass turns them
  // into the group's selection. Nothing is requested until the next advance.
  void select(std::vector<pack_stream_pair> pairs) {
    next_pass = std::move(pairs);
    // The lambda captures nothing, so the pairs reach it through the static next_pass.
    registry.collect = [](pack_stream_registry&, std::vector<pack_stream_pair>& out) { out = next_pass; };
    registry.run_pass();
  }
  // Updates with streaming steps in between until the streamer is settled.
  void run_updates(int count) {
    for (int i = 0; i < count; ++i) {
      // One advance comes first and the streamer is then pumped until it settles, so
      // run_updates(1) ends with the request or unload of that update finished.
      registry.advance(0.016f);
      ASSERT_TRUE(pump_until_settled(streaming_partition));
    }
  }
  // Gives one string per slot, in slot order: "-" for an empty slot, otherwise the name and state
  // number. In the expectations 1 is reading, 3 unloading and 4 loaded.
  std::vector<std::string> held() {
    std::vector<std::string> out;
    for (worldly_pack_slot* s : partition->slots)
      out.push_back(s->state == pack_slot_empty ? "-" : std::string(s->name.c_str()) + ":" + std::to_string(s->state));
    return out;
  }

  static inline std::vector<pack_stream_pair> next_pass;
  resource_partition* partition = nullptr;
  partition_descriptor descriptor{};
  pack_stream_registry registry;
  pack_stream_group* group = nullptr;
  std::vector<pack_stream_node*> nodes;
};

TEST_F(Scheduler, ResolveLinksParentsAndTableEntries) {
  start_with_slots(2);
  EXPECT_EQ(node("child")->required, node("base"));
  EXPECT_EQ(node("base")->dependants, std::vector<pack_stream_node*>{node("child")});
  EXPECT_NE(node("a")->toc_entry, nullptr);
  // An entry's value is the low 32 bits of its node's address, which is how a loaded pack leads
  // back to its node.
  EXPECT_EQ(node("a")->toc_entry->toc_value, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(node("a"))));
  EXPECT_EQ(node("unlisted")->toc_entry, nullptr);
  // The entry is fetched before clear, since the node that leads to it is gone afterwards.
  pack_toc_entry* entry = node("a")->toc_entry;
  registry.clear();
  EXPECT_EQ(entry->toc_value, 0u);  // no entry keeps naming a deleted node
}

TEST_F(Scheduler, RequestsOnePackPerUpdateNearestFirst) {
  start_with_slots(2);
  select({{node("b"), 1.0f}, {node("a"), 2.0f}, {node("c"), 3.0f}});
  ASSERT_EQ(group->selection.size(), 2u);  // only as many as the partition has slots
  registry.advance(0.016f);
  EXPECT_EQ(held(), (std::vector<std::string>{"b:1", "-"}));
  // While the streamer reads, nothing more is requested.
  registry.advance(0.016f);
  // b is still being read, so a must not even be waiting in the queue; the scheduler holds it back
  // until the streamer is idle.
  EXPECT_EQ(partition->streamer.queued(), 0u);
  ASSERT_TRUE(pump_until_settled(streaming_partition));
  run_updates(1);
  EXPECT_EQ(held(), (std::vector<std::string>{"b:4", "a:4"}));
  // For each pack the events run 0 read started, 1 read done, 3 loaded, and a begins only after b
  // has ended.
  EXPECT_EQ(events, (std::vector<std::string>{"0 b", "1 b", "3 b", "0 a", "1 a", "3 a"}));
}

TEST_F(Scheduler, EvictsTheUnselectedPackWhenNoSlotIsFree) {
  start_with_slots(2);
  select({{node("a"), 1.0f}, {node("b"), 2.0f}});
  run_updates(2);
  ASSERT_EQ(held(), (std::vector<std::string>{"a:4", "b:4"}));
  events.clear();
  // c comes nearer than a; b drops out, so b's slot goes.
  select({{node("c"), 0.5f}, {node("a"), 1.0f}});
  run_updates(1);
  // Unloading b and requesting c take separate updates, so the slot is seen empty in between,
  // although c was already the nearest.
  EXPECT_EQ(held(), (std::vector<std::string>{"a:4", "-"}));
  run_updates(1);
  EXPECT_EQ(held(), (std::vector<std::string>{"a:4", "c:4"}));
  EXPECT_EQ(events, (std::vector<std::string>{"4 b", "5 b", "6 b", "0 c", "1 c", "3 c"}));
}

TEST_F(Scheduler, NothingSelectedUnloadsOneSlotPerUpdateInSlotOrder) {
  start_with_slots(2);
  select({{node("a"), 1.0f}, {node("b"), 2.0f}});
  run_updates(2);
  select({});
  registry.advance(0.016f);
  // Both packs are equally unwanted, so the lower slot goes first; b stays loaded until the next
  // update.
  EXPECT_EQ(held(), (std::vector<std::string>{"a:3", "b:4"}));
  ASSERT_TRUE(pump_until_settled(streaming_partition));
  registry.advance(0.016f);
  EXPECT_EQ(held(), (std::vector<std::string>{"-", "b:3"}));
}

TEST_F(Scheduler, AChildWaitsForItsParentAndTheParentStaysWhileTheChildIsHeld) {
  start_with_slots(2);
  // The parent sorts just before the child.
  select({{node("base"), 0.99f}, {node("child"), 1.0f}});
  registry.advance(0.016f);
  EXPECT_EQ(held(), (std::vector<std::string>{"base:1", "-"}));
  ASSERT_TRUE(pump_until_settled(streaming_partition));
  run_updates(1);
  EXPECT_EQ(held(), (std::vector<std::string>{"base:4", "child:4"}));
  // The link is made while the child's directory is fixed up, and only if the parent is loaded by
  // then. This is why the parent has to be requested first.
  ASSERT_NE(resource_partition_get(streaming_partition)->slots[1]->directory->parent, nullptr);

  // Neither is wanted now: the child goes first, the parent only after it.
  select({});
  registry.advance(0.016f);
  // base is in slot 0 and would go first by slot order, but the child held in slot 1 keeps it
  // there.
  EXPECT_EQ(held(), (std::vector<std::string>{"base:4", "child:3"}));
  ASSERT_TRUE(pump_until_settled(streaming_partition));
  registry.advance(0.016f);
  EXPECT_EQ(held(), (std::vector<std::string>{"base:3", "-"}));
}

TEST_F(Scheduler, AChildWhoseParentIsNotSelectedIsNeverSelected) {
  start_with_slots(2);
  select({{node("child"), 1.0f}, {node("a"), 2.0f}});
  // child is nearer than a, yet it is left out of the selection altogether and does not use up one
  // of the two places.
  ASSERT_EQ(group->selection, std::vector<pack_stream_node*>{node("a")});
}

TEST_F(Scheduler, AnUnresolvedPackIsSkippedForTheNextOne) {
  start_with_slots(2);
  select({{node("unlisted"), 0.0f}, {node("far"), 5.0f}});
  // unlisted is nearest at 0.0 but has no table entry to load from, so the same update moves on to
  // far instead of stalling.
  registry.advance(0.016f);
  EXPECT_EQ(held(), (std::vector<std::string>{"far:1", "-"}));
}

TEST_F(Scheduler, AReadOfAPackNoLongerWantedIsCancelledWhenNothingElseCanGo) {
  start_with_slots(1);
  select({{node("a"), 1.0f}});
  registry.advance(0.016f);
  ASSERT_EQ(held(), (std::vector<std::string>{"a:1"}));
  // Wanted still: no free slot, but nothing may go.
  registry.advance(0.016f);
  EXPECT_EQ(held(), (std::vector<std::string>{"a:1"}));
  select({{node("b"), 1.0f}});
  registry.advance(0.016f);
  // The slot is reading, not loaded, so it cannot be unloaded and the read is cancelled instead. b
  // is not requested in that same update.
  EXPECT_EQ(held(), (std::vector<std::string>{"-"}));
  // The slot is already cleared when its callback hears of the cancel.
  EXPECT_EQ(events.back(), "2 ");
}

TEST_F(Scheduler, SuppressionCancelsEvenAWantedReadOnce) {
  start_with_slots(1);
  select({{node("a"), 1.0f}});
  registry.advance(0.016f);
  ASSERT_EQ(held(), (std::vector<std::string>{"a:1"}));
  // a is still selected here, so without the flag this update would leave the read alone. The
  // advance that acts on the flag also sets it back to 0.
  pack_stream_suppress = 1;
  registry.advance(0.016f);
  EXPECT_EQ(held(), (std::vector<std::string>{"-"}));
  EXPECT_EQ(pack_stream_suppress, 0);
}

TEST_F(Scheduler, NothingRunsWhileTheRegistryIsNotBuilt) {
  start_with_slots(1);
  select({{node("a"), 1.0f}});
  // The selection is made first, so the cleared built flag is all that keeps advance from
  // requesting a.
  registry.built = 0;
  registry.advance(0.016f);
  EXPECT_EQ(held(), (std::vector<std::string>{"-"}));
}

}  // namespace

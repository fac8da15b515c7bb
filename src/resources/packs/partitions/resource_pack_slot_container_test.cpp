/*
 * Checks the manager's questions and the choice of a slot to reuse, on two partitions of three
 * slots built by hand. The fixture puts them in resource_partition_list for the length of a test
 * and sets states, keys and queue entries directly, so no pack is read. Every slot reports to
 * record_event, and the tests compare the order of events in g_events as well as the final states.
 */
#include "resources/packs/partitions/resource_pack_slot_container.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/strings/string_hash.h"
#include "resources/packs/partitions/resource_partition.h"
#include "resources/packs/partitions/resource_pack_slot.h"

namespace {

std::vector<uint32_t> g_events;

bool record_event(uint32_t event, pack_streamer*, resource_pack_slot*, time_budget*) {
  g_events.push_back(event);
  return false;
}

// Two partitions of three slots each, in place of the layout's.
class SlotManager : public ::testing::Test {
 protected:
  void SetUp() override {
    // The saved list starts out empty, so the swap keeps the real partitions aside and leaves an
    // empty list to fill; TearDown swaps them back.
    saved.swap(resource_partition_list);
    for (uint32_t i = 0; i < 2; ++i) {
      resource_partition* p = new resource_partition(0, i);
      for (uint32_t j = 0; j < 3; ++j) {
        worldly_pack_slot* s = new worldly_pack_slot();
        s->partition = p;
        s->callback = record_event;
        p->slots.push_back(s);
      }
      resource_partition_list.push_back(p);
    }
    g_events.clear();
  }
  void TearDown() override {
    for (resource_partition* p : resource_partition_list) {
      // States were set by hand with no pack behind them, so each slot goes back to empty before
      // the partition's destructor deletes it.
      for (worldly_pack_slot* s : p->slots) s->state = pack_slot_empty;
      delete p;
    }
    resource_partition_list.swap(saved);
  }
  worldly_pack_slot* slot(uint32_t p, uint32_t s) { return resource_partition_list[p]->slots[s]; }
  void load(worldly_pack_slot* s, const char* pack, float priority) {
    s->state = pack_slot_loaded;
    // Only the hash is set, not the slot's name, because the code under test matches packs by key.
    s->key.set(compute_string_hash(pack), 95);
    s->priority = priority;
  }
  void queue(uint32_t p, const char* pack) {
    pack_request r{};
    std::strncpy(r.name, pack, sizeof r.name - 1);
    resource_partition_list[p]->streamer.queue.push_back(r);
    // The entry is pushed straight into the queue, so the count has to be raised by hand to stay
    // in step.
    ++resource_partition_list[p]->streamer.queued_count;
  }

  std::vector<resource_partition*> saved;
};

TEST_F(SlotManager, SettledAndIdleAskEverySlotAndEveryQueue) {
  EXPECT_TRUE(resource_pack_slot_container::slots_settled());
  EXPECT_TRUE(resource_pack_slot_container::manager_idle());
  load(slot(1, 2), "b", 0.0f);
  EXPECT_TRUE(resource_pack_slot_container::manager_idle());
  for (uint32_t state : {pack_slot_reading, pack_slot_read, pack_slot_unloading}) {
    slot(1, 1)->state = state;
    EXPECT_FALSE(resource_pack_slot_container::slots_settled()) << state;
    EXPECT_FALSE(resource_pack_slot_container::manager_idle()) << state;
  }
  slot(1, 1)->state = pack_slot_empty;
  // A queued request touches no slot: the slots stay settled while the manager is no longer idle.
  queue(0, "c");
  EXPECT_TRUE(resource_pack_slot_container::slots_settled());
  EXPECT_FALSE(resource_pack_slot_container::manager_idle());
}

TEST_F(SlotManager, ReleasingTheRequestsEmptiesTheQueuesAndUnloadsEveryLoadedSlot) {
  load(slot(0, 0), "a", 0.0f);
  load(slot(1, 2), "b", 0.0f);
  queue(1, "c");
  resource_pack_slot_container::manager_release_requests();
  EXPECT_EQ(resource_partition_list[1]->streamer.queued(), 0u);
  EXPECT_EQ(slot(0, 0)->state, pack_slot_unloading);
  EXPECT_EQ(slot(1, 2)->state, pack_slot_unloading);
  EXPECT_EQ(slot(0, 1)->state, pack_slot_empty);
  // Two loaded slots give exactly two events; the four empty ones are told nothing.
  EXPECT_EQ(g_events, (std::vector<uint32_t>{pack_event_unload_requested, pack_event_unload_requested}));
}

TEST_F(SlotManager, TheReuseChoiceTakesTheLoadedSlotOfTheLargestPriorityThatMayGo) {
  resource_partition* p = resource_partition_list[0];
  load(slot(0, 0), "low", 1.0f);
  load(slot(0, 1), "locked", 9.0f);
  slot(0, 1)->flags |= resource_pack_slot::flag_locked;
  load(slot(0, 2), "wanted", 5.0f);
  queue(0, "wanted");  // its pack is asked for again: it stays
  // Slot 1 has the largest priority, 9, but is locked, and slot 2 with 5 is named by the queue, so
  // slot 0 goes with only 1.
  EXPECT_EQ(p->choose_slot_to_reuse(), 0);
  EXPECT_EQ(slot(0, 0)->state, pack_slot_unloading);
  EXPECT_EQ(g_events, (std::vector<uint32_t>{pack_event_unload_requested}));
  // Nothing else may go.
  EXPECT_EQ(p->choose_slot_to_reuse(), -1);
  EXPECT_EQ(slot(0, 1)->state, pack_slot_loaded);
  EXPECT_EQ(slot(0, 2)->state, pack_slot_loaded);
  // Equal priorities: the first in slot order.
  p->streamer.clear_queue();
  slot(0, 1)->flags = 0;
  slot(0, 1)->priority = 5.0f;
  // Slot 0 is already unloading, so slots 1 and 2 compete at 5 each, and the later one does not
  // displace the first.
  EXPECT_EQ(p->choose_slot_to_reuse(), 1);
}

}  // namespace

#include "world/peds/mission_memory_manager.h"

#include <gtest/gtest.h>

#include <string>

#include "world/peds/mission_memory_test_support.h"

namespace {

class MissionMemory : public mission_memory_test::fixture {
 protected:
  void SetUp() override {
    fixture::SetUp();
    for (const char* name : {"mm_alpha", "mm_beta", "city_pedmale", "city_pedfemale"}) add_pack(name);
    add_pack("mm_big", std::string(0x60000, 'x'));
    // Listed in the table of contents, but no streamer takes a name this long.
    add_pack(long_name);
    start_partitions();
    capture_.text().clear();
  }

  size_t slots_of(uint32_t partition) { return resource_partition_get(partition)->slots.size(); }
  bool settle() {
    return pump_until([] {
      return resource_partition_get(3)->streamer.is_settled() && resource_partition_get(10)->streamer.is_settled();
    });
  }
  worldly_pack_slot* held(uint32_t partition, const char* name) {
    return resource_partition_get(partition)->find_loaded_slot(compute_string_hash(name));
  }

  static constexpr const char* long_name = "mm_a_pack_name_of_thirty_two_chr";
};

TEST_F(MissionMemory, ALoadCountsAsInFlightUntilItsPackHasLoaded) {
  ASSERT_TRUE(manager.load_pack("mm_alpha", -1, 3));
  EXPECT_EQ(manager.in_flight, 1);
  EXPECT_TRUE(manager.is_loading());
  EXPECT_FALSE(manager.is_pack_held("mm_alpha"));  // still reading
  EXPECT_EQ(manager.get_pack_status("mm_alpha", nullptr), mission_pack_loading);
  ASSERT_TRUE(settle());
  EXPECT_EQ(manager.in_flight, 0);
  EXPECT_TRUE(manager.holds_script_pack("mm_alpha"));
  EXPECT_EQ(manager.get_pack_status("mm_alpha", nullptr), mission_pack_loaded);
  EXPECT_EQ(resource_partition_get(3)->arena_of_slot(held(3, "mm_alpha")), -1);  // the common space
}

// An unknown pack, or one the streamer will not take, must not leave the
// count raised: the population would wait on it for ever.
TEST_F(MissionMemory, AnUnknownOrRefusedPackRequestsNothingAndLeavesTheCount) {
  ASSERT_TRUE(manager.load_pack("mm_alpha", -1, 3));  // one load already under way
  const size_t slots = slots_of(3);
  const uint32_t queued = resource_partition_get(3)->streamer.queued();
  for (const char* name : {"mm_missing", long_name}) {
    SCOPED_TRACE(name);
    capture_.text().clear();
    EXPECT_FALSE(manager.load_pack(name, -1, 3));
    EXPECT_EQ(manager.in_flight, 1);
    EXPECT_EQ(resource_partition_get(3)->streamer.queued(), queued);
    EXPECT_NE(capture_.text().find(name), std::string::npos) << capture_.text();
  }
  // Neither cuts a slot: a name too long for the streamer is refused first.
  EXPECT_EQ(slots_of(3), slots);
  EXPECT_EQ(manager.get_pack_status("mm_missing", nullptr), mission_pack_unknown);
  ASSERT_TRUE(settle());
  EXPECT_EQ(manager.in_flight, 0);
  EXPECT_FALSE(manager.load_pack("mm_alpha", -1, 6));  // a partition this layout lacks
  EXPECT_EQ(manager.in_flight, 0);
}

TEST_F(MissionMemory, PushAndPopNameTheOwnerAndCountTheUnloadWhileItRuns) {
  manager.push_pack("Mission_One", "mm_alpha", 1);
  EXPECT_EQ(manager.current_name, "mission_one");
  ASSERT_TRUE(settle());
  ASSERT_TRUE(manager.is_pack_held("mm_alpha"));
  const size_t slots = slots_of(3);
  manager.pop_pack("Mission_Two", "mm_alpha", 1);
  EXPECT_EQ(manager.current_name, "mission_two");
  EXPECT_EQ(manager.in_flight, 1);
  EXPECT_EQ(manager.get_pack_status("mm_alpha", nullptr), mission_pack_unloading);
  ASSERT_TRUE(settle());
  EXPECT_EQ(manager.in_flight, 0);
  EXPECT_FALSE(manager.is_pack_held("mm_alpha"));
  EXPECT_EQ(manager.get_pack_status("mm_alpha", nullptr), mission_pack_unknown);
  // Pushing it again takes the slot it left.
  manager.push_pack("m", "mm_alpha", 1);
  ASSERT_TRUE(settle());
  EXPECT_EQ(slots_of(3), slots);
  // A pop of a pack that no partition holds unloads nothing.
  manager.pop_pack("m", "mm_beta", 1);
  EXPECT_EQ(manager.in_flight, 0);
  EXPECT_TRUE(manager.is_pack_held("mm_alpha"));
}

TEST_F(MissionMemory, TheSpawnPartitionsTagMinusOnePackGoesFirstAndPartitionThreeStays) {
  ASSERT_TRUE(manager.push_pack_to_spawn_partition("mm_alpha"));
  ASSERT_TRUE(manager.load_pack("mm_alpha", -1, 3));
  ASSERT_TRUE(settle());
  ASSERT_NE(held(10, "mm_alpha"), nullptr);
  ASSERT_NE(held(3, "mm_alpha"), nullptr);
  EXPECT_TRUE(manager.unload_pushed_or_mission_pack("mm_alpha", mission_memory_manager::any_tag));
  ASSERT_TRUE(settle());
  EXPECT_EQ(held(10, "mm_alpha"), nullptr);
  EXPECT_NE(held(3, "mm_alpha"), nullptr);
  // A tag other than the slot's is not unloaded from partition 3.
  EXPECT_FALSE(manager.unload_pushed_or_mission_pack("mm_alpha", 0));
  EXPECT_TRUE(manager.unload_pushed_or_mission_pack("mm_alpha", -1));
}

TEST_F(MissionMemory, QueuedLoadsRunOneAtATimeInOrderAndOneThatDoesNotFitIsDropped) {
  // The streaming step advances the manager, as the game installs it.
  pack_streaming_services streaming = pack_streaming();
  streaming.mission_memory_advance = mission_memory_advance;
  pack_streaming.install(streaming);
  manager.request_load("mm_alpha", -1);
  EXPECT_EQ(manager.in_flight, 1);  // started at once: nothing was in flight
  manager.request_load("mm_big", -1);
  manager.request_load("mm_beta", -1);
  EXPECT_EQ(manager.get_pack_status("mm_beta", nullptr), mission_pack_queued_load);
  EXPECT_EQ(manager.to_load.size(), 2u);  // waiting for the first
  ASSERT_TRUE(pump_until([this] { return manager.to_load.empty() && manager.in_flight == 0; }));
  EXPECT_TRUE(manager.is_pack_held("mm_alpha"));
  EXPECT_TRUE(manager.is_pack_held("mm_beta"));
  EXPECT_FALSE(manager.is_pack_held("mm_big"));
  EXPECT_NE(capture_.text().find("mm_big does not fit"), std::string::npos) << capture_.text();
  ASSERT_EQ(manager.loaded.size(), 2u);
  EXPECT_EQ(manager.loaded.front().name, "mm_beta");
  // An unload of a record still queued for loading only takes it out.
  manager.request_load("mm_big", 7);
  manager.request_unload("mm_big", 7);
  EXPECT_TRUE(manager.to_load.empty());
  EXPECT_TRUE(manager.to_unload.empty());
  manager.request_unload("mm_beta", -1);
  ASSERT_TRUE(pump_until([this] { return !manager.is_pack_held("mm_beta") && manager.in_flight == 0; }));
  EXPECT_EQ(manager.loaded.size(), 1u);
}

TEST_F(MissionMemory, ThePedPackCycleLoadsBothPacksThenUnloadsThem) {
  manager.ped_cycle = 1;
  manager.update(0.0f);  // a zero step leaves the cycle alone
  EXPECT_EQ(manager.ped_cycle, 1);
  ASSERT_TRUE(pump_until([this] {
    manager.update(0.016f);
    return manager.ped_cycle == 3;
  }));
  EXPECT_TRUE(manager.is_pack_held("city_pedmale"));
  EXPECT_TRUE(manager.is_pack_held("city_pedfemale"));
  ASSERT_TRUE(pump_until([this] {
    manager.update(0.016f);
    return manager.ped_cycle == 0;
  }));
  EXPECT_FALSE(manager.is_pack_held("city_pedmale"));
  EXPECT_FALSE(manager.is_pack_held("city_pedfemale"));
  EXPECT_EQ(manager.in_flight, 0);
}

TEST_F(MissionMemory, SlotLayoutsCutPartitionThreesBlocksAndPacksLoadIntoThem) {
  const uint32_t before = manager.free_space(-1);
  const uint32_t layout[] = {2, 0x8000, 0x5000};
  ASSERT_TRUE(manager.apply_slot_layout(layout));
  EXPECT_EQ(manager.free_space(0), 0x8000u);
  EXPECT_EQ(manager.free_space(1), 0x5000u);  // 0x5000 is whole pages
  EXPECT_EQ(manager.free_space(2), 0u);
  EXPECT_LT(manager.free_space(-1), before);
  uint32_t sizes[2];
  ASSERT_TRUE(manager.pack_sizes("mm_alpha", sizes));
  ASSERT_TRUE(manager.load_pack("mm_alpha", 1, 3));
  ASSERT_TRUE(settle());
  EXPECT_EQ(resource_partition_get(3)->arena_of_slot(held(3, "mm_alpha")), 1);
  EXPECT_LT(manager.free_space(1), 0x5000u);
  // Not while a pack lies in a block.
  capture_.text().clear();
  const uint32_t other[] = {1, 0x4000};
  EXPECT_FALSE(manager.apply_slot_layout(other));
  EXPECT_NE(capture_.text().find("mm_alpha"), std::string::npos);
  EXPECT_EQ(manager.free_space(0), 0x8000u);
  // Tags must match: block 0 does not hold it, block 1 does.
  EXPECT_FALSE(manager.unload_pack("mm_alpha", 0, 3));
  EXPECT_TRUE(manager.unload_pack("mm_alpha", 1, 3));
  ASSERT_TRUE(settle());
  // An empty list leaves no blocks and gives the memory back.
  const uint32_t empty[] = {0};
  ASSERT_TRUE(manager.apply_slot_layout(empty));
  EXPECT_EQ(manager.free_space(0), 0u);
  EXPECT_EQ(manager.free_space(1), 0u);
  EXPECT_EQ(manager.free_space(-1), before);
  EXPECT_TRUE(manager.apply_slot_layout(nullptr));
  // The slot the blocks took away has no memory left to be reused.
  ASSERT_TRUE(manager.load_pack("mm_alpha", -1, 3));
  ASSERT_TRUE(settle());
  EXPECT_EQ(resource_partition_get(3)->arena_of_slot(held(3, "mm_alpha")), -1);
}

TEST_F(MissionMemory, ALayoutOfNineBlocksCutsEightAndReportsTheRest) {
  const uint32_t nine[] = {9, 0x1000, 0x1000, 0x1000, 0x1000, 0x1000, 0x1000, 0x1000, 0x1000, 0x1000};
  ASSERT_TRUE(manager.apply_slot_layout(nine));
  for (int32_t block = 0; block < 8; ++block) EXPECT_EQ(manager.free_space(block), 0x1000u) << block;
  EXPECT_EQ(manager.free_space(8), 0u);
  EXPECT_NE(capture_.text().find("9 blocks asked"), std::string::npos) << capture_.text();
}

// A slot end the manager never counted (a pack someone else unloaded) must
// not take the count below 0, where the next load would read as finished.
TEST_F(MissionMemory, AnUncountedSlotEndLeavesTheCountAtZero) {
  for (uint32_t event : {pack_event_unloaded, pack_event_loaded, pack_event_cancelled})
    mission_memory_manager_pack_slot_event(event, nullptr, nullptr, nullptr);
  EXPECT_EQ(manager.in_flight, 0);
  EXPECT_NE(capture_.text().find("did not count"), std::string::npos) << capture_.text();
  ASSERT_TRUE(manager.load_pack("mm_alpha", -1, 3));
  EXPECT_TRUE(manager.is_loading());
  ASSERT_TRUE(settle());
  EXPECT_EQ(manager.in_flight, 0);
}

// A partition whose streamer never gets to the load (here it is switched
// off) holds the settling operations only up to their bound.
TEST_F(MissionMemory, SettlingGivesUpAtItsBoundAndReports) {
  manager.settle_pass_limit = 20;
  resource_partition_get(3)->streamer.enabled = 0;
  EXPECT_FALSE(manager.push_pack_and_settle("m", "mm_alpha", 1));
  EXPECT_NE(capture_.text().find("did not settle after pack mm_alpha"), std::string::npos) << capture_.text();
  resource_partition_get(3)->streamer.enabled = 1;
  EXPECT_TRUE(manager.pop_pack_and_settle("m", "mm_beta", 1));
  EXPECT_TRUE(manager.is_pack_held("mm_alpha"));
  EXPECT_EQ(manager.in_flight, 0);
}

TEST_F(MissionMemory, ReleaseNextPackGoesThroughTheTagMinusOnePacksOneAtATime) {
  ASSERT_TRUE(manager.load_pack("mm_alpha", -1, 3));
  ASSERT_TRUE(settle());
  ASSERT_TRUE(manager.load_pack("mm_beta", -1, 3));
  ASSERT_TRUE(settle());
  int released = 0;
  while (manager.release_next_pack()) {
    ++released;
    ASSERT_TRUE(settle());
    ASSERT_LE(released, 4);
  }
  EXPECT_EQ(released, 2);
  EXPECT_FALSE(manager.holds_mission_packs());
  EXPECT_EQ(manager.in_flight, 0);
}

TEST_F(MissionMemory, TheFirstClaimOfTheCurrentNameHoldsAndIsLowerCased) {
  EXPECT_TRUE(manager.claim_current_name("Logo_Pack", 1));
  EXPECT_FALSE(manager.claim_current_name("mission_pack", 3));
  EXPECT_EQ(manager.current_name, "logo_pack");
  manager.clear_current_name();
  EXPECT_TRUE(manager.claim_current_name("mission_pack", 3));
}

TEST_F(MissionMemory, IsPackPushedAnswersFromThePendingMarksFirst) {
  manager.mark_push_pending("mm_alpha", 1);
  EXPECT_TRUE(manager.is_pack_pushed("mm_alpha", 1));
  manager.push_pack("m", "mm_alpha", 1);
  ASSERT_TRUE(settle());
  EXPECT_TRUE(manager.is_pack_pushed("mm_alpha", 1));  // loaded in partition 3
  manager.mark_pop_pending("mm_alpha", 1);
  EXPECT_FALSE(manager.is_pack_pushed("mm_alpha", 1));  // still loaded, but on its way out
  manager.pop_pack("m", "mm_alpha", 1);
  ASSERT_TRUE(settle());
  EXPECT_FALSE(manager.is_pack_pushed("mm_alpha", 1));
}

}  // namespace

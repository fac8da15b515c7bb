/*
 * Exercises locking, forcing, purging and flushing of districts on a table of two regions. The
 * first tests need no packs: they change region flags and watch whether the viewpoint was
 * invalidated, which is what makes the next frame recompute the wanted districts. The fixture
 * tests add real packs and the district partition's streamer, so that purge and flush have slots
 * to unload. Two of them hold that streamer in its reading state to show that the waits end by the
 * clock or by a quit, and restore it afterwards.
 */
#include <gtest/gtest.h>

#include "common/game_clock.h"
#include "core/strings/string_hash.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity.h"
#include "fixtures/city/districts/district_graph_writer.h"
#include "fixtures/packs/pack_writer.h"
#include "resources/packs/streaming/pack_streaming.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/partitions/resource_partition.h"
#include "resources/packs/resource_context.h"
#include "world/streaming/regions/district_graph.h"
#include "world/streaming/regions/district_info.h"
#include "world/streaming/regions/region.h"

namespace {

uint32_t h(const char* name) { return compute_string_hash(name); }

// The 2 by 1 grid gives d_0_0 at index 0 and d_1_0 at index 1; the tests index regions by that
// order.
district_graph grid_graph() {
  std::vector<uint8_t> bytes = district_grid(2, 1, 10, 10, "d").build();
  district_graph g;
  district_graph_read(bytes.data(), static_cast<uint32_t>(bytes.size()), g, "test");
  return g;
}

// Two districts, both named in the district info.
struct two_districts {
  two_districts() : table(grid_graph()) {
    district_info_entry info[2] = {{"d_0_0", region_unknown_position, 0, 0}, {"d_1_0", region_unknown_position, 0, 0}};
    table.apply_district_info(info, 2);
  }
  // Plants a known viewpoint. Invalidating puts x back to region_unknown_position, so
  // invalidated() tells whether a call since then did so. It stays invalidated until seen() runs
  // again, hence the repeated calls before each check.
  void seen() { table.last_viewpoint = vector3d(1, 2, 3); }
  bool invalidated() const { return table.last_viewpoint.x == region_unknown_position; }
  region_table table;
};

TEST(DistrictControl, LockAndUnlockByDistrictId) {
  two_districts d;
  region* r = d.table.regions[1];
  struct step {
    void (region_table::*op)(uint32_t);
    const char* id;
    bool locked;
    bool invalidates;
  } steps[] = {
      {&region_table::lock_district, "d_1_0", true, true},
      {&region_table::lock_district, "unknown", true, false},
      {&region_table::unlock_district, "unknown", true, false},
      {&region_table::unlock_district, "d_1_0", false, true},
  };
  // The rows share one table, so their order matters: the lock from the first row must outlast
  // both unknown ids until the last row clears it.
  for (const step& s : steps) {
    d.seen();
    (d.table.*s.op)(h(s.id));
    EXPECT_EQ((r->flags & region_flag_locked) != 0, s.locked) << s.id;
    EXPECT_EQ(d.invalidated(), s.invalidates) << s.id;
  }
  // Locked and unforced: out of the wanted districts; forced: back in.
  d.table.lock_district(h("d_1_0"));
  EXPECT_FALSE(r->is_wanted_eligible());
  d.table.force_region(h("d_1_0"));
  EXPECT_TRUE(r->is_wanted_eligible());
}

TEST(DistrictControl, ForceAndUnforceByName) {
  two_districts d;
  region* a = d.table.regions[0];
  region* b = d.table.regions[1];
  d.table.force_region(h("d_0_0"));
  // The first force has already invalidated the viewpoint, so it is planted anew to observe the
  // repeat alone.
  d.seen();
  d.table.force_region(h("d_0_0"));  // again: nothing changes
  EXPECT_FALSE(d.invalidated());
  EXPECT_EQ(d.table.forced_regions.size(), 1u);
  EXPECT_TRUE(a->flags & region_flag_forced);
  region_table_unforce_region(&d.table, h("d_1_0"));  // never forced
  EXPECT_FALSE(d.invalidated());
  // No region has this name, so the call returns before it reaches the forced set; the call above
  // instead stops because erase removes nothing.
  region_table_unforce_region(&d.table, h("nowhere"));
  EXPECT_FALSE(d.invalidated());
  region_table_unforce_region(&d.table, h("d_0_0"));
  EXPECT_TRUE(d.invalidated());
  EXPECT_FALSE(a->flags & region_flag_forced);
  EXPECT_TRUE(d.table.forced_regions.empty());

  region_table_force_region(&d.table, h("d_0_0"));
  region_table_force_region(&d.table, h("d_1_0"));
  d.seen();
  region_table_unforce_all_regions(&d.table);
  EXPECT_TRUE(d.table.forced_regions.empty());
  EXPECT_FALSE((a->flags | b->flags) & region_flag_forced);
  EXPECT_TRUE(d.invalidated());
  d.seen();
  region_table_unforce_all_regions(&d.table);  // empty: nothing
  EXPECT_FALSE(d.invalidated());
}

TEST(DistrictControl, ForcingAnEntitysCurrentDistrict) {
  entity_handle_table_init();
  {
    // The inner scope ends the lives of the entity and the region table before the handle table is
    // freed.
    two_districts d;
    entity e(string_hash("walker"), 0);
    region_table_force_entity_region(&d.table, &e);  // in no district: nothing
    EXPECT_TRUE(d.table.forced_regions.empty());
    d.table.regions[1]->add_entity(&e);
    region_table_force_entity_region(&d.table, &e);
    EXPECT_EQ(d.table.forced_regions.count(d.table.regions[1]), 1u);
    EXPECT_TRUE(d.table.regions[1]->flags & region_flag_forced);
    // The entity is declared after the districts and so is destroyed first; it leaves the region
    // while both still exist.
    d.table.regions[1]->remove_entity(&e);
  }
  entity_handle_table_free();
}

// ---- with the district partition ----

class district_partition : public pack_test::system_test {
 protected:
  void SetUp() override {
    system_test::SetUp();
    pack_writer w;
    w.add("note.TXT", 3, text_resource_image("note"));
    root_.add_pack("d_0_0", w.build(), district_partition_index);
    root_.add_pack("d_1_0", w.build(), district_partition_index);
    pack_writer level;
    add_district_level(level, "city", district_grid(2, 1, 10, 10, "d"));
    root_.add_pack("city", level.build(), 6);
    start({1, 1, 1, 1, 1, 1, 1, 2});
    // This is the same streamer that purge and flush look up by partition index, so changing its
    // state here steers their waits.
    streamer = &resource_partition_get(district_partition_index)->streamer;
  }
  // Loads the district's pack into a slot as district streaming would, with
  // its stream item.
  worldly_pack_slot* load(two_districts& d, const char* name, uint32_t index, int32_t slot_index) {
    // Purge reads the first word as the pack kind and the second as the region index. Kind 2 is
    // not the dependency kind 3, which purge skips; {2, 1} therefore leads to regions[1] and its
    // district id.
    const uint32_t key[2] = {2, index};
    d.table.regions[index]->stream_item = d.table.stream_set.add_node(name, key, nullptr);
    EXPECT_TRUE(streamer->queue_request(name, slot_index));
    EXPECT_TRUE(pump_until_settled(district_partition_index));
    return slot(district_partition_index, slot_index);
  }
  pack_streamer* streamer = nullptr;
};

// The graph and info survive the pack loader's own walk of their type.
TEST_F(district_partition, TheLevelPacksGraphBuildsTheTable) {
  pack_streamer& level = resource_partition_get(6)->streamer;
  ASSERT_TRUE(level.queue_request("city", 0));
  ASSERT_TRUE(pump_until_settled(6));
  ASSERT_EQ(slot(6, 0)->state, pack_slot_loaded);
  // The table and its district info are looked up by name alone, so the loaded level pack has to
  // be the current context before either is requested.
  resource_context_scope scope(slot(6, 0));
  region_table t("city");
  EXPECT_EQ(t.region_count, 2);
  EXPECT_TRUE(apply_level_district_info(&t, "city"));
  EXPECT_EQ(t.find_by_district_id(h("d_1_0")), t.regions[1]);
}

TEST_F(district_partition, PurgeUnloadsTheDistrictsSlotOnly) {
  two_districts d;
  worldly_pack_slot* a = load(d, "d_0_0", 0, 0);
  worldly_pack_slot* b = load(d, "d_1_0", 1, 1);
  ASSERT_EQ(a->state, pack_slot_loaded);
  ASSERT_EQ(b->state, pack_slot_loaded);
  d.seen();
  // Neither loaded slot leads to a region with this id, so the loop runs out without unloading or
  // invalidating.
  d.table.purge_district(h("elsewhere"));
  EXPECT_EQ(a->state, pack_slot_loaded);
  EXPECT_FALSE(d.invalidated());
  d.table.purge_district(h("d_1_0"));
  // Purge waits for the streamer after marking the slot as unloading, so the slot is already empty
  // when the call returns. The first slot was passed over because regions[0] has another district
  // id.
  EXPECT_EQ(b->state, pack_slot_empty);
  EXPECT_EQ(a->state, pack_slot_loaded);
  EXPECT_TRUE(d.invalidated());
  EXPECT_TRUE(streamer->is_settled());
}

// A read that never ends holds a purge for 30 s of the game clock, not for
// ever; it is reported and the district stays.
TEST_F(district_partition, APurgeGivesUpAfterThirtySecondsOfTheClock) {
  // Static, so that the lambda can count without a capture.
  static int rounds;
  rounds = 0;
  pack_streaming_services s{};
  s.wait_callback = [] {
    ++rounds;
    platform::game_clock_advance_ms(1000.0);
    return true;
  };
  scoped_install<pack_streaming_services> waiting(pack_streaming, s);
  // With the clock driven by hand, only the wait callback moves it, and the 30 s limit passes
  // without real waiting.
  platform::game_clock_set_driven(true, 0);
  two_districts d;
  streamer->enabled = 0;
  streamer->state = pack_streamer_reading;  // never idle again
  // Emptied so that the search below finds only what this purge prints.
  capture_.text().clear();
  d.table.purge_district(h("d_0_0"));
  streamer->state = pack_streamer_idle;
  streamer->enabled = 1;
  platform::game_clock_set_driven(false);
  // Each callback adds 1000 ms, so 30 calls reach the 30 s limit; the upper bound leaves room for
  // one more call before the wait notices.
  EXPECT_GE(rounds, 30);
  EXPECT_LE(rounds, 31);
  EXPECT_NE(capture_.text().find("did not settle within 30 s"), std::string::npos) << capture_.text();
}

TEST_F(district_partition, AFlushWithNothingToLoadIsSettled) {
  two_districts d;
  d.seen();
  EXPECT_TRUE(d.table.flush_streaming());
  // A flush invalidates the viewpoint even when it had nothing to load.
  EXPECT_TRUE(d.invalidated());
  load(d, "d_0_0", 0, 0);
  d.table.flush_and_release_streaming();
  EXPECT_TRUE(d.table.stream_set.nodes.empty());
  // The item was a node of the stream set, so the region must drop its pointer when the set is
  // cleared.
  EXPECT_EQ(d.table.regions[0]->stream_item, nullptr);
}

// A streamer that never settles must not hold a game that is quitting.
TEST_F(district_partition, PurgeAndFlushGiveUpWhenTheGameQuits) {
  static int rounds;
  rounds = 0;
  pack_streaming_services s{};
  // The first three polls answer no and the fourth answers yes, so a count above 3 shows that the
  // wait went on until the quit was reported.
  s.quit_requested = [] { return ++rounds > 3; };
  scoped_install<pack_streaming_services> quitting(pack_streaming, s);
  two_districts d;
  streamer->enabled = 0;
  streamer->state = pack_streamer_reading;  // never idle again
  d.table.purge_district(h("d_0_0"));
  EXPECT_GT(rounds, 3);
  // Starting the count again makes the game appear not to be quitting, so the flush also has to
  // wait for its own fourth poll.
  rounds = 0;
  d.table.stream_set.add_group(nullptr);  // an enabled set with a request list waits for its streamer
  d.table.stream_set.built = 1;
  // The flush loop has no time limit of its own; with the streamer stuck, only the quit ends it,
  // and the result stays false.
  EXPECT_FALSE(d.table.flush_streaming());
  EXPECT_GT(rounds, 3);
  // The streamer belongs to the partition, not to the region table, so its state is put back
  // before the fixture is torn down.
  streamer->state = pack_streamer_idle;
  streamer->enabled = 1;
}

}  // namespace

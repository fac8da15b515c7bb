/*
 * Checks how an entity keeps its region list, limbo state, visibility and clip distances in step
 * with the districts, events and world services around it. The test districts record the members
 * and render entries they receive, so both sides of a filing can be compared. The moved-entity
 * list, the render frame and the far clip queue lie outside the entity, so tests set or empty them
 * before relying on their values.
 */
#include "entity/model/entity.h"

#include <gtest/gtest.h>

#include "entity/model/entity_names.h"
#include "entity/model/entity_test_support.h"
#include "entity/scene_entity_container.h"

namespace {

class Entity : public entity_test::world_fixture {};

TEST_F(Entity, RegionsFileInOrderWithFlaggedRegionsFirst) {
  // Districts are declared before the entity, so the entity is destroyed first and leaves regions
  // that still exist.
  test_district a, b, primary;
  entity e;
  // This flag puts a region at the front although it is added last: a, b, primary is held as
  // primary, a, b.
  primary.flags = 0x80;
  entity_test::add_entity(&a, &e);
  entity_test::add_entity(&b, &e);
  entity_test::add_entity(&primary, &e);
  ASSERT_EQ(e.region_count, 3u);
  EXPECT_EQ(e.regions[0], &primary);
  EXPECT_EQ(e.regions[1], &a);
  EXPECT_EQ(e.regions[2], &b);
  EXPECT_EQ(e.get_primary_region(), &primary);
  e.remove_region(&a);
  EXPECT_EQ(e.region_count, 2u);
  // Removal closes the gap, so b moves from index 2 to 1.
  EXPECT_EQ(e.regions[1], &b);
  e.remove_region(&a);  // not held: nothing changes
  EXPECT_EQ(e.region_count, 2u);
}

TEST_F(Entity, NinthRegionIsRefused) {
  test_district r[9];
  entity e;
  debug_capture reports;
  // The loop offers nine regions to a list that holds eight; the last offer is the first of the
  // two reports counted below.
  for (test_district& x : r) entity_test::add_entity(&x, &e);
  EXPECT_EQ(e.region_count, entity_region_capacity);
  EXPECT_EQ(r[8].members.size(), 0u);  // the region did not file it either
  // Asks the entity directly, without going through the region, and is refused and reported again.
  EXPECT_FALSE(e.add_region(&r[8]));
  EXPECT_EQ(e.region_count, entity_region_capacity);
  EXPECT_EQ(reports.count(), 2u);
  EXPECT_EQ(e.pad_156, 0u);  // nothing written past the list
  test_district flagged;
  flagged.flags = 0x80;
  EXPECT_FALSE(e.add_region(&flagged));
  // A flagged region does not push out the last one when the list is full; an insertion at the
  // front would have left r[6] here.
  EXPECT_EQ(e.regions[7], &r[7]);
}

TEST_F(Entity, SetRegionsSameListOnlyUpdatesLimbo) {
  test_district a, b;
  entity e;
  region* ab[] = {&a, &b};
  region* ba[] = {&b, &a};
  e.set_regions(ab, 2);
  ASSERT_EQ(e.region_count, 2u);
  a.render_entries.clear();
  e.set_regions(ab, 2);
  EXPECT_EQ(e.regions[0], &a);
  // Still one member entry: setting the same list did not file the entity a second time.
  EXPECT_EQ(a.members.size(), 1u);
  // the other order re-files: both stay, in the order they are added again
  e.set_regions(ba, 2);
  EXPECT_EQ(e.region_count, 2u);
  region* only_b[] = {&b};
  e.set_regions(only_b, 1);
  ASSERT_EQ(e.region_count, 1u);
  EXPECT_EQ(e.regions[0], &b);
  EXPECT_TRUE(a.members.empty());
  // A region without data is left out of the list, so two regions given yield one held.
  test_district no_data;
  no_data.has_data = false;
  region* with_empty[] = {&b, &no_data};
  e.set_regions(with_empty, 2);
  EXPECT_EQ(e.region_count, 1u);
}

TEST_F(Entity, SetRegionFilesManually) {
  test_district a, b;
  entity e;
  e.set_region(&a);
  EXPECT_NE(e.flags & entity_base::flag_manual_regions, 0u);
  e.set_region(&b);
  // set_region adds to the regions held and does not replace them.
  EXPECT_EQ(e.region_count, 2u);
  // Empties the moved list, so the counts below come from this entity's requests alone.
  moved_entity_list_process();
  e.request_region_update();  // manual filing: not marked moved
  EXPECT_EQ(moved_entity_list_count(), 0u);
  e.clear_manual_regions();
  // Ending manual filing marks the entity moved at once.
  EXPECT_EQ(moved_entity_list_count(), 1u);
}

TEST_F(Entity, DestroyedEntityLeavesItsRegionsAndRaisesDeleted) {
  test_district a;
  uint32_t handle;
  uint32_t deleted = 0;
  add_global_event_callback(event_id::DELETED, event_count_callback, reinterpret_cast<uint32_t>(&deleted), false);
  {
    // The inner scope ends the entity's life before the checks, while the district and the counter
    // live on.
    entity e;
    handle = e.handle;
    entity_test::add_entity(&a, &e);
  }
  EXPECT_TRUE(a.members.empty());
  EXPECT_EQ(deleted, 1u);
  (void)handle;
}

TEST_F(Entity, VisibilityAndSuspension) {
  // A fixed frame number makes the last_visible_frame check below exact.
  entity_test::g_render_frame = 100;
  test_district a;
  entity e;
  entity_test::add_entity(&a, &e);
  e.flags |= entity_base::flag_shown;
  e.set_visible(true, false);
  EXPECT_TRUE(e.is_visible_now());
  ASSERT_EQ(a.render_entries.size(), 1u);
  EXPECT_TRUE(a.render_entries[0].second);
  // setting the same visibility again does nothing, not even the refresh
  a.render_entries.clear();
  e.set_visible(true, false);
  EXPECT_TRUE(a.render_entries.empty());

  uint32_t in_limbo = 0, out_limbo = 0;
  add_event_callback(event_id::IN_LIMBO, e.handle, event_count_callback, reinterpret_cast<uint32_t>(&in_limbo), false);
  add_event_callback(event_id::OUT_LIMBO, e.handle, event_count_callback, reinterpret_cast<uint32_t>(&out_limbo), false);
  e.set_request_suspended(true);
  EXPECT_TRUE(e.is_suspended());
  EXPECT_TRUE(e.is_request_suspended());
  EXPECT_NE(e.flags & entity_base::flag_in_limbo, 0u);
  EXPECT_EQ(in_limbo, 1u);
  EXPECT_FALSE(e.is_visible_now());
  EXPECT_FALSE(e.is_shown());
  // The newest render entry is a withdrawal: suspending also takes the entity out of the region's
  // rendering.
  EXPECT_FALSE(a.render_entries.back().second);

  // made visible while suspended: stays culled until unsuspended
  e.set_visible(false, false);
  // The call with false has to come first, as setting the visibility it already has would be
  // ignored.
  e.set_visible(true, false);
  // The frame before the current 100, so the entity counts as culled although it was just made
  // visible.
  EXPECT_EQ(e.last_visible_frame, 99u);
  EXPECT_TRUE(e.is_culled());
  moved_entity_list_process();
  e.set_request_suspended(false);
  EXPECT_FALSE(e.is_suspended());
  EXPECT_EQ(e.flags & entity_base::flag_in_limbo, 0u);
  EXPECT_EQ(out_limbo, 1u);
  // The list was emptied just before, so this one entry comes from the unsuspending.
  EXPECT_EQ(moved_entity_list_count(), 1u);
  e.set_culled(false);
  EXPECT_FALSE(e.is_culled());
  e.set_culled(true);
  EXPECT_TRUE(e.is_culled());
}

TEST_F(Entity, LimboUpdateFollowsTheWorldsDecision) {
  entity e;
  // Static, so that the lambda below can read it without a capture.
  static bool belongs = false;
  scene_entity_world_services decision = scene_entity_world();
  decision.belongs_in_limbo = [](entity*) { return belongs; };
  scoped_install world(scene_entity_world, decision);
  uint32_t in_limbo = 0;
  add_event_callback(event_id::IN_LIMBO, e.handle, event_count_callback, reinterpret_cast<uint32_t>(&in_limbo), false);
  belongs = true;
  limbo_update(&e);
  EXPECT_EQ(in_limbo, 1u);
  EXPECT_NE(e.flags & entity_base::flag_in_limbo, 0u);  // the IN_LIMBO handler marked it
  EXPECT_TRUE(e.lacks_region());
  limbo_update(&e);
  // The entity is already in limbo, so a second update raises no further event.
  EXPECT_EQ(in_limbo, 1u);
  belongs = false;
  limbo_update(&e);
  EXPECT_EQ(e.flags & entity_base::flag_in_limbo, 0u);
}

TEST_F(Entity, DistanceClip) {
  entity e;
  float start, end;
  struct clip_case {
    // Classes 13 and 15 have equal start and end distances and carry the far clip flag; the nearer
    // classes here have a range of 5 or 10 between the two.
    uint32_t clip_class;
    float start, end;
    bool far;
  } cases[] = {{0, 40, 50, false}, {1, 15, 20, false}, {9, 90, 100, false}, {12, 200, 210, false},
               {13, 250, 250, true}, {15, 250, 250, true}};
  for (const clip_case& c : cases) {
    // Emptied for each case, so the size checked below counts this case's entries only.
    entity_test::g_far_clip_queue.clear();
    e.set_distance_clip(c.clip_class, 0xDEADBEEF);
    e.get_clip_distances(start, end);
    EXPECT_EQ(e.get_distance_clip(), c.clip_class);
    EXPECT_EQ(start, c.start) << c.clip_class;
    EXPECT_EQ(end, c.end) << c.clip_class;
    EXPECT_EQ((e.flags2 & entity_base::flags2_far_clip) != 0, c.far) << c.clip_class;
    if (c.far) {
      ASSERT_EQ(entity_test::g_far_clip_queue.size(), 2u);
      EXPECT_TRUE(entity_test::g_far_clip_queue[0].second);
      EXPECT_FALSE(entity_test::g_far_clip_queue[1].second);
    }
  }
  // The range is taken between squared distances: 12100 - 10000 = 2100, so the entry holds 1 /
  // 2100.
  EXPECT_FLOAT_EQ(distance_clip_table[10].inverse_range, 1.0f / (110.0f * 110.0f - 100.0f * 100.0f));
}

// The id is padded to eight digits, so its leading zeros stay in the name.
TEST_F(Entity, DebugNameIsTheIdInHex) {
  entity e(string_hash(0x00abcdefu), 0);
  mString name;
  e.get_debug_name(name);
  EXPECT_STREQ(name.c_str(), "0x00abcdef");
}

}  // namespace

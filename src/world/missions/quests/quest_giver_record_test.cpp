/*
 * Checks how a giver's record follows its chosen location, its entity and the list that owns both.
 * Each test works on a freshly fixed-up quest list whose first giver has a standing location and a
 * despawn location behind an act condition. Moving the mission manager's act changes the winner of
 * choose_location, and the effects are read back from the entity's position, AI targets and flags,
 * and from the call log. The list must be released before its image buffer goes, since its objects
 * live inside that buffer.
 */
#include "world/missions/quests/quest_giver_record.h"

#include <gtest/gtest.h>

#include <memory>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/ai_flag_set.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/services/ai_script_services.h"
#include "common/call_log.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/missions/quest_writer.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/packs/byte_writer.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/mash/mash_object.h"
#include "world/missions/mission_manager.h"
#include "world/missions/quests/quest_resources.h"
#include "world/peds/spawn_tables/tables/spawn_table_manager.h"

namespace {

// A giver actor with its core, its basic module and the slim flag, as the
// giver spawner makes them.
struct giver_actor {
  explicit giver_actor(const char* name) : a(name) {
    a.core->owner = &a;
    basic = static_cast<ai_basic_inode*>(a.core->add_inode(new ai_basic_inode()));
    ai_set_ai_flag(&a, compute_string_hash("is_slim_actor"), true);
  }
  bool flag(int32_t index) { return ai_core_basic_flags(a.core)->get(index); }
  ai_test::ai_actor a;
  ai_basic_inode* basic;
};

// Counts since the log was last cleared. SetUp clears it at its end, so a test sees only its own
// despawns.
size_t despawns() {
  size_t n = 0;
  for (const std::string& c : platform::call_log_calls("engine"))
    if (c == "quest_giver_record::despawn_entity") ++n;
  return n;
}

// The kit's quest list fixed up on its own, with a mission manager for the
// "act" condition of the giver's despawn location.
class QuestGiverRecord : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    entity_test::world_fixture::SetUp();
    // The function-local static runs the class registration once per process, at the first SetUp.
    // The fix-up below needs the classes to make the polymorphic locations.
    static const bool ready = [] {
      bind_quest_mash_classes();
      register_mash_classes();
      return true;
    }();
    (void)ready;
    // The global is replaced by the fixture's own manager and put back in TearDown, so no later
    // test is left with a pointer to a destroyed object.
    saved_missions = g_mission_manager;
    missions.current_act = 0;
    g_mission_manager = &missions;
    list = mash_fixup_resource<quest_list>(image.data(), image.size());
    ASSERT_NE(list, nullptr);
    g1 = list->givers.data[0];
    standing = g1->locations.data[0];
    away = g1->locations.data[1];
    // The record is linked one way only: g1->record stays null here, so releasing the list does
    // not try to take this member out of a selection.
    record.entry = g1;
    platform::call_log_clear();
  }
  void TearDown() override {
    // A test that releases the list itself must set the pointer to null, or the members would be
    // released a second time here.
    if (list != nullptr) list->release_members();
    g_mission_manager = saved_missions;
    entity_test::world_fixture::TearDown();
  }

  mission_manager missions;
  mission_manager* saved_missions = nullptr;
  fixture_buffer image{quest_list_image(quest_kit_list())};
  quest_list* list = nullptr;
  quest_giver_descriptor* g1 = nullptr;
  quest_giver_location_item* standing = nullptr;
  quest_giver_location_item* away = nullptr;
  quest_giver_record record;
};

TEST_F(QuestGiverRecord, TheLastHoldingLocationWinsAsTheActMoves) {
  giver_actor giver("g1");
  record.set_giver_entity(&giver.a);

  // At act 0 the despawn location's condition fails, so the standing location at (10, 20) in x and
  // z is the last one that holds.
  record.choose_location();
  ASSERT_EQ(record.location, standing);
  EXPECT_EQ(record.cached_position.x, 10.0f);
  EXPECT_EQ(record.cached_position.z, 20.0f);
  vector3d at;
  giver.a.get_abs_position(at);
  EXPECT_EQ(at.z, 20.0f) << "the static location puts its giver on the point";
  EXPECT_NE(ai_has_target(&giver.a, 5), 0u);

  // The same winner again: nothing is released or applied.
  ai_clear_target(&giver.a, 5);
  // Target 5 was cleared by hand, so it would be set again if the unchanged winner were applied
  // once more.
  record.choose_location();
  EXPECT_EQ(ai_has_target(&giver.a, 5), 0u);
  // Applied by hand to bring the tether back, which gives the coming change of location something
  // to release.
  record.location->location_apply(record, true);

  missions.current_act = 1;  // "act" reads 2
  record.choose_location();
  EXPECT_EQ(record.location, away);
  EXPECT_EQ(ai_has_target(&giver.a, 5), 0u) << "the tether went with the static location";
  EXPECT_EQ(record.present, 0);
  EXPECT_EQ(despawns(), 1u) << "the despawn location's move flag takes the entity";
  EXPECT_EQ(record.giver_entity(), nullptr);
  EXPECT_EQ(record.cached_position.x, 0.0f);

  missions.current_act = 0;
  record.choose_location();
  EXPECT_EQ(record.location, standing);
  EXPECT_EQ(record.present, 1) << "released before the static location is applied";
  EXPECT_EQ(record.cached_position.x, 10.0f);
}

TEST_F(QuestGiverRecord, NoHoldingLocationKeepsThePositionAndHasNone) {
  // Only the despawn location's condition can fail: a list of it alone.
  g1->locations.data[0] = away;
  // The list is shortened in place, with the despawn location as its only entry. At act 0 its
  // condition fails and no location is left to win.
  g1->locations.count = 1;
  record.cached_position = vector3d(4.0f, 5.0f, 6.0f);
  record.choose_location();
  EXPECT_EQ(record.location, nullptr);
  EXPECT_EQ(record.cached_position.y, 5.0f);
  EXPECT_EQ(record.present, 1);
  // With neither an entity nor a location, the facing falls through to the default (1, 0, 0).
  const vector3d facing = record.get_facing();
  EXPECT_EQ(facing.x, 1.0f);
  // Both slots are restored so that TearDown releases each location exactly once.
  g1->locations.data[0] = standing;
  g1->locations.count = 2;
}

TEST_F(QuestGiverRecord, AStaleHandleCountsAsNone) {
  // Held by pointer so that the entity can be destroyed in mid-test while the record still keeps
  // its handle.
  auto giver = std::make_unique<giver_actor>("g1");
  record.set_giver_entity(&giver->a);
  giver->a.set_rel_position(vector3d(7.0f, 0.0f, 8.0f));
  EXPECT_EQ(record.giver_entity(), &giver->a);
  EXPECT_EQ(record.get_position().x, 7.0f);
  giver.reset();
  EXPECT_EQ(record.giver_entity(), nullptr);
  EXPECT_EQ(record.get_position().x, 7.0f) << "the last known position";
  // The handle no longer resolves, so no despawn is logged, yet the handle itself is cleared to 0.
  record.despawn_entity();
  EXPECT_EQ(despawns(), 0u) << "nothing to take away";
  EXPECT_EQ(record.giver_handle, 0u);
  // A new entity in the freed slot is not the giver.
  giver_actor other("other");
  EXPECT_EQ(record.giver_entity(), nullptr);
}

TEST_F(QuestGiverRecord, TheStaticFacingIsWrittenBackNormalised) {
  auto* still = static_cast<static_quest_giver_location*>(standing);
  // Length 2 on purpose: the facing must come back as (0, 0, 1), both from the record and in the
  // location's own field.
  still->facing = vector3d(0.0f, 0.0f, 2.0f);
  record.choose_location();
  const vector3d f = record.get_facing();
  EXPECT_EQ(f.z, 1.0f);
  EXPECT_EQ(still->facing.z, 1.0f) << "the resource keeps the normalised facing";
}

TEST_F(QuestGiverRecord, TheTetherAndItsFlagsAreAppliedAndReleased) {
  giver_actor giver("g1");
  record.set_giver_entity(&giver.a);
  auto* still = static_cast<static_quest_giver_location*>(standing);
  still->move_flag = 0;
  still->location_apply(record, true);
  vector3d at;
  giver.a.get_abs_position(at);
  EXPECT_EQ(at.z, 0.0f) << "without the move flag the giver stays";
  EXPECT_TRUE(giver.flag(643));
  EXPECT_TRUE(giver.flag(865));
  EXPECT_TRUE(giver.flag(864));
  ASSERT_NE(ai_has_target(&giver.a, 5), 0u);
  const vector3d centre = ai_get_target_vector(&giver.a, 5);
  EXPECT_EQ(centre.x, 10.0f);
  EXPECT_EQ(centre.z, 20.0f);
  // Applying the location did not set target 7 in this test. It is set by hand to show that the
  // release clears it along with the tether's target 5.
  ai_set_target_vector(&giver.a, 7, vector3d(1.0f, 0.0f, 0.0f));
  still->location_release(record);
  EXPECT_EQ(ai_has_target(&giver.a, 5), 0u);
  EXPECT_EQ(ai_has_target(&giver.a, 7), 0u);
  EXPECT_TRUE(giver.flag(643)) << "the flags are left as they are";

  // A giver that is not an actor keeps only the position step.
  entity plain(compute_string_hash("plain"), 0);
  // A bare entity has no AI core, so the apply and the release must both get by without targets or
  // flags.
  record.set_giver_entity(&plain);
  still->move_flag = 1;
  still->location_apply(record, true);
  plain.get_abs_position(at);
  EXPECT_EQ(at.x, 10.0f);
  still->location_release(record);
}

TEST_F(QuestGiverRecord, APatrolGivesItsRouteAndTakesItBack) {
  quest_location_desc route;
  route.kind = quest_location_kind::patrol;
  route.points = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
  quest_list_desc desc;
  quest_giver_desc g;
  g.locations = {route};
  desc.givers = {g};
  fixture_buffer buf(quest_list_image(desc));
  quest_list* patrol_list = mash_fixup_resource<quest_list>(buf.data(), buf.size());
  ASSERT_NE(patrol_list, nullptr);
  auto* patrol = static_cast<patrol_quest_giver_location*>(patrol_list->givers.data[0]->locations.data[0]);
  EXPECT_EQ(patrol->current_point, 0u);
  vector3d at;
  EXPECT_EQ(patrol->location_position(at).x, 1.0f);

  giver_actor giver("walker");
  record.set_giver_entity(&giver.a);
  patrol->location_apply(record, true);
  EXPECT_EQ(ai_get_patrol_waypoint_count(&giver.a), 3);
  patrol->location_apply(record, true);
  EXPECT_EQ(ai_get_patrol_waypoint_count(&giver.a), 6) << "a second apply adds the route again";
  // One release takes off the whole route, however often it was applied: six waypoints go to 0.
  patrol->location_release(record);
  EXPECT_EQ(ai_get_patrol_waypoint_count(&giver.a), 0);
  patrol_list->release_members();
  EXPECT_EQ(patrol->points.count, 0u);
}

TEST_F(QuestGiverRecord, AMadeRecordIsListedAndGoesWithItsQuestList) {
  // Must run before the test installs its own manager, because create returns null only while
  // there is no spawn table manager.
  EXPECT_EQ(quest_giver_record::create(g1), nullptr) << "nothing would own it without the spawn side";
  spawn_table_manager* saved = g_spawn_table_manager;
  spawn_table_manager manager;
  g_spawn_table_manager = &manager;
  quest_giver_record* made = quest_giver_record::create(g1);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(g1->record, made);
  EXPECT_EQ(made->entry, g1);
  EXPECT_EQ(made->location, standing);
  EXPECT_EQ(made->present, 1);
  EXPECT_EQ(made->cached_position.z, 20.0f);
  ASSERT_EQ(manager.selection.quest_givers.size(), 1u);
  EXPECT_EQ(manager.selection.quest_givers[0], made);

  giver_actor giver("g1");
  made->set_giver_entity(&giver.a);
  // create chose the location before there was an entity, so the tether has to be applied now for
  // the release below to have an effect.
  made->location->location_apply(*made, true);
  ASSERT_NE(ai_has_target(&giver.a, 5), 0u);
  list->release_members();
  // Keeps TearDown from releasing the list again.
  list = nullptr;
  EXPECT_TRUE(manager.selection.quest_givers.empty()) << "no record outlives the locations it points into";
  EXPECT_EQ(ai_has_target(&giver.a, 5), 0u) << "its location was released first";
  // Restored before the local manager is destroyed at the end of the scope.
  g_spawn_table_manager = saved;
}

}  // namespace

namespace {

// A giver without a location makes nothing; one whose template is nowhere
// to be found says so and no giver appears.
TEST_F(QuestGiverRecord, ASpawnWithoutALocationOrATemplateMakesNoGiver) {
  record.spawn_entity();
  EXPECT_EQ(record.giver_entity(), nullptr) << "no location chosen yet";
  record.choose_location();
  ASSERT_EQ(record.location, standing);
  // Must start before the spawn, so that the report of the missing template lands in the captured
  // text.
  debug_capture capture;
  record.spawn_entity();
  EXPECT_EQ(record.giver_entity(), nullptr);
  EXPECT_NE(capture.text().find("quest giver g1: no entity template \"g1\""), std::string::npos) << capture.text();
}

}  // namespace

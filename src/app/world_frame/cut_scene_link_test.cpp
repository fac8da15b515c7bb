#include "app/world_frame/cut_scene_link.h"

#include <gtest/gtest.h>

#include <cmath>

#include "anim/nal/nal_lookups.h"
#include "app/world_frame/region_test_support.h"
#include "app/world_frame/world.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/events/event.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/physical/physical_interface.h"
#include "render/city/entity_sphere_region_job_type.h"
#include "physics/collision/static_world/region_lists.h"
#include "fixtures/missions/cut_scene_writer.h"
#include "hero/player_interface/controls/game_control_test_support.h"
#include "world/missions/mission_manager.h"
#include "world/missions/cutscenes/cut_scene.h"
#include "world/missions/cutscenes/cut_scene_player.h"
#include "world/streaming/regions/region.h"

namespace {

struct installed {
  static mission_game_services answers() {
    mission_game_services s = mission_game();
    cut_scene_player_answers(s);
    return s;
  }
  scoped_install<mission_game_services> table{mission_game, answers()};
};

TEST(CutSceneLink, AShotLastsAsLongAsItsSceneAnimation) {
  installed link;
  cut_scene_kit_anims anims = cut_scene_kit_scene_anims();
  struct row {
    const nal_memory_image* image;
    float seconds;
  } rows[] = {{&anims.two_seconds, 2.0f}, {&anims.three_seconds, 3.0f}};
  for (const row& r : rows) {
    const nalSceneAnim* scene = r.image->at<nalSceneAnim>(r.image->record);
    EXPECT_FLOAT_EQ(mission_game().scene_anim_duration(scene), r.seconds);
  }
}

TEST(CutSceneLink, WithoutAWorldNothingStartsAndNothingIsFound) {
  ASSERT_EQ(g_world, nullptr);
  installed link;
  cut_scene_kit_anims anims = cut_scene_kit_scene_anims();
  void* scene = anims.two_seconds.at<nalSceneAnim>(anims.two_seconds.record);
  EXPECT_EQ(mission_game().anim_start(scene, "kit"), -1);
  EXPECT_LT(mission_game().anim_progress(1), 0.0f) << "an instance that does not exist has finished";
  EXPECT_EQ(mission_game().find_entity(12345u), 0u);
  EXPECT_EQ(mission_game().create_entity(1u, 2u), 0u);
}

// The skip controls sit on input slots 1 and 11: a press on either counts
// once, on the frame it goes down, and holding it asks no second skip.
TEST(CutSceneLink, EitherSkipSlotPressedAsksForASkipOnceAFrame) {
  installed link;
  for (uint32_t slot : {1u, 11u}) {
    scripted_input input;
    EXPECT_FALSE(mission_game().skip_pressed(1.0f / 30.0f)) << slot;
    input.set(slot, 1.0f, input_mgr::pad_device);
    EXPECT_TRUE(mission_game().skip_pressed(1.0f / 30.0f)) << slot;
    EXPECT_FALSE(mission_game().skip_pressed(1.0f / 30.0f)) << "held, not pressed again: " << slot;
    input.set(slot, 0.0f, input_mgr::pad_device);
    EXPECT_FALSE(mission_game().skip_pressed(1.0f / 30.0f)) << slot;
  }
  scripted_input other;
  other.set(2, 1.0f, input_mgr::pad_device);
  EXPECT_FALSE(mission_game().skip_pressed(1.0f / 30.0f)) << "another slot is no skip";
}

TEST(CutSceneLink, AShotsClockHourSetsTheMissionManagersClock) {
  installed link;
  mission_manager manager;
  mission_manager* saved = g_mission_manager;
  g_mission_manager = &manager;
  manager.set_game_clock(3, 30);
  mission_game().set_clock_hour(21);
  EXPECT_EQ(manager.get_hour(), 21u);
  g_mission_manager = nullptr;
  mission_game().set_clock_hour(5);  // no manager: nothing to set
  g_mission_manager = saved;
  EXPECT_EQ(manager.get_hour(), 21u);
}

// A shot waits for a listed district of the world's table that has not
// loaded, and forcing and unforcing reach that table; a name the table does
// not hold waits for nothing.
TEST(CutSceneLink, AShotsRegionsAreReadAndForcedInTheWorldsTable) {
  installed link;
  region_table* table = game_test::make_region_table(district_grid(2, 1, 100, 40, "d"));
  ASSERT_NE(table, nullptr);
  region_table* saved = world_region_table();
  set_world_region_table(table);
  const uint32_t name = compute_string_hash(district_grid_name("d", 1, 0).c_str());
  region* r = region_table_find(table, name);
  ASSERT_NE(r, nullptr);
  const auto& links = mission_game();
  EXPECT_TRUE(links.region_pending(name)) << "a district not loaded holds the shot back";
  EXPECT_FALSE(links.region_pending(compute_string_hash("no_such_district")));
  links.force_region(name);
  EXPECT_EQ(table->forced_regions.count(r), 1u);
  links.unforce_region(name);
  EXPECT_EQ(table->forced_regions.count(r), 0u);
  set_world_region_table(saved);
  delete table;
}

// Without a world, a region table or a hero, every answer is the quiet one.
TEST(CutSceneLink, WithoutAWorldTheHeroAndRegionAnswersAreQuiet) {
  ASSERT_EQ(g_world, nullptr);
  installed link;
  const auto& links = mission_game();
  EXPECT_FALSE(links.region_pending(0x1234u)) << "a region that does not exist holds no shot back";
  links.force_region(0x1234u);
  links.unforce_region(0x1234u);
  EXPECT_FALSE(links.hero_black_suit());
  links.hero_set_suit(0.0f, true);
  links.hero_advance_suit(0.1f);
  links.attach_camera(0x1234u);
  links.end_camera_take_view("cam_end");
}

test_district restored_near, restored_far;

// Near the parking place is one district, everywhere else the other.
int32_t restore_districts(const vector3d& centre, float, region** out, uint32_t max) {
  if (max == 0) return 0;
  out[0] = centre.x < -500.0f ? &restored_near : &restored_far;
  return 1;
}

class CutSceneRestore : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    restored_near = test_district{};
    restored_far = test_district{};
    region_record_services s = region_records();
    s.regions_for_sphere = restore_districts;
    region_records.install(s);
  }
  void TearDown() override {
    region_records.reset();
    world_fixture::TearDown();
  }
};

// An actor the scene parked comes back at its stored placement, turned by
// its stored angles, with the collisions it had, filed in the district it
// now stands in, its motion measured from there and its body at rest;
// without the placement flag it stays where it is but gets the rest.
TEST_F(CutSceneRestore, AParkedActorComesBackWithItsPlacementCollisionsAndRegions) {
  installed link;
  struct row {
    const char* name;
    bool place;
    bool had_collisions;
  } rows[] = {{"restore_placed", true, true}, {"restore_unplaced", false, false}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    actor a(string_hash(r.name), 0);
    a.flags |= entity_base::flag_collisions;
    physical_interface* body = create_physical_interface_on_demand(&a);
    ASSERT_NE(body, nullptr);
    cut_scene_actor_entry entry{};
    entry.flags = r.had_collisions ? cut_scene_actor_entry::flag_had_collisions : 0u;
    entry.position[0] = 40.0f;
    entry.position[1] = 2.0f;
    entry.position[2] = -7.0f;
    entry.rotation[1] = 90.0f;
    const float park[3] = {-999.0f, -999.0f, -999.0f};
    EXPECT_TRUE(mission_game().prepare_actor(a.handle, park, entry, false));
    a.enable_collisions(0, 1);
    ASSERT_TRUE(entity_update_regions(&a));
    ASSERT_EQ(a.regions[0], &restored_near);
    body->set_velocity(vector3d(3.0f, 0.0f, 0.0f));
    a.apply_relative_translation(vector3d(1.0f, 0.0f, 0.0f), 1.0f);

    mission_game().restore_actor(a.handle, entry, r.place);

    vector3d at;
    a.get_abs_position(at);
    if (r.place) {
      EXPECT_FLOAT_EQ(at.x, 40.0f);
      EXPECT_FLOAT_EQ(at.y, 2.0f);
      EXPECT_FLOAT_EQ(at.z, -7.0f);
      // A quarter turn about y takes the forward axis onto x.
      EXPECT_NEAR(std::fabs((*a.world_po).m[2][0]), 1.0f, 1e-5f);
      EXPECT_NEAR((*a.world_po).m[2][2], 0.0f, 1e-5f);
      EXPECT_NEAR((*a.world_po).m[1][1], 1.0f, 1e-5f);
      EXPECT_EQ(a.region_count, 1u);
      EXPECT_EQ(a.regions[0], &restored_far) << "filed where it stands at once";
    } else {
      EXPECT_FLOAT_EQ(at.x, -999.0f);
      EXPECT_EQ(a.regions[0], &restored_near);
    }
    EXPECT_EQ((a.flags & entity_base::flag_collisions) != 0, r.had_collisions);
    EXPECT_EQ(a.flags & 0x1000000u, 0u) << "no longer parked";
    vector3d v;
    body->get_velocity(v);
    EXPECT_EQ(v.length_squared(), 0.0f);
    const motion_record* m = a.get_motion_record();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->active, 0);
    EXPECT_FLOAT_EQ(m->last_position.x, at.x);
    a.remove_from_all_regions(false);
  }
}

struct heard_event {
  uint32_t count = 0;
  bool animation = false;
  float time = -1.0f;
  uint32_t entries = 0;
  uint32_t type_code = 0;
  uint32_t value = 0;
};
heard_event heard;

void hear_timed_event(event* e, uint32_t, uint32_t) {
  ++heard.count;
  heard.animation = e->is_a(anim_event::mash_class_hash);
  if (!heard.animation) return;
  const auto* a = static_cast<const anim_event*>(e);
  heard.time = a->fvalue;
  heard.entries = a->record_count;
  heard.type_code = a->records != nullptr && a->record_count > 0 ? a->records[0].name.value : 0u;
  heard.value = a->records != nullptr && a->record_count > 0 ? a->records[0].value : 0u;
}

// A timed event reaches its entity as an animation event at the event's
// time, carrying its value (an integer, a float, a vector's x) under the
// value's mask; one without a value carries no entry.
TEST_F(CutSceneRestore, ATimedEventReachesItsEntityWithItsTimeAndValue) {
  installed link;
  actor a(string_hash("timed_event_target"), 0);
  ASSERT_TRUE(entity_update_regions(&a));
  const uint32_t name = compute_string_hash("KIT_TIMED_EVENT");
  const uint32_t id = a.add_callback(name, &hear_timed_event, 0, false);
  const uint32_t seven[3] = {7u, 0u, 0u};
  const uint32_t half[3] = {0x3F000000u, 0u, 0u};
  const uint32_t vector[3] = {0x40400000u, 0x40800000u, 0x40A00000u};
  struct row {
    uint32_t mask;
    const uint32_t* value;
    uint32_t entries;
    uint32_t word;
  } rows[] = {{4, seven, 1, 7u}, {2, half, 1, 0x3F000000u}, {1, vector, 1, 0x40400000u}, {0, seven, 0, 0u}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.mask);
    heard = heard_event{};
    mission_game().raise_event(a.handle, name, 1.25f, r.mask, r.value);
    ASSERT_EQ(heard.count, 1u);
    EXPECT_TRUE(heard.animation);
    EXPECT_FLOAT_EQ(heard.time, 1.25f);
    EXPECT_EQ(heard.entries, r.entries);
    EXPECT_EQ(heard.type_code, r.entries != 0 ? r.mask : 0u);
    EXPECT_EQ(heard.value, r.word);
  }
  a.remove_callback(id, name);
  a.remove_from_all_regions(false);
}

}  // namespace

// The water events as the game answers them (the AI's answers and the
// water boxes' trigger callbacks): a water box's triggers get their
// callbacks, and leaving the water reaches the actor's AI core's lists and
// its "allow_swimming" parameter.

#include <gtest/gtest.h>

#include <vector>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/actor_core/ai_core.h"
#include "entity/actor/actor.h"
#include "entity/events/event_registry.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/kinds/water_box.h"
#include "entity/model/entity_names.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/standing_interface.h"
#include "interfaces/water_events.h"
#include "script/events/script_event_raise.h"

namespace {

using ai_test::ai_actor;

class water_answers : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    install_actor_ai_services();
  }
  void TearDown() override {
    remove_actor_ai_services();
    world_fixture::TearDown();
  }
};

TEST_F(water_answers, LeavingTheLastVolumeEmptiesTheAiListAndEndsSwimming) {
  constexpr uint32_t box = 0xB0B;
  entity volume_trigger(string_hash("volume"), 0), band_trigger(string_hash("band"), 0);
  // What a water box's set-up does with its two triggers.
  water_register_trigger_callbacks(volume_trigger.handle, box, false);
  water_register_trigger_callbacks(band_trigger.handle, box, true);

  ai_actor a("swimmer");
  auto* standing = static_cast<standing_interface*>(interface_table_get_or_create(
      &a, interface_type_standing, []() -> generic_interface* { return new standing_interface(); }));
  standing->flags = standing_interface::flag_allow_swimming;
  a.core->params.set_int(allow_swimming_hash, 1);
  a.core->water_boxes = {box};

  raise_script_library_event<brisc_sle_EXTENDED_ENTER_t>(band_trigger.handle, {a.handle});
  EXPECT_EQ(a.core->water_surfaces, std::vector<uint32_t>{box});
  raise_script_library_event<brisc_sle_EXTENDED_LEAVE_t>(band_trigger.handle, {a.handle});
  EXPECT_TRUE(a.core->water_surfaces.empty());
  raise_script_library_event<brisc_sle_EXTENDED_LEAVE_t>(volume_trigger.handle, {a.handle});
  EXPECT_TRUE(a.core->water_boxes.empty());
  EXPECT_EQ(standing->flags & standing_interface::flag_allow_swimming, 0u);
}

// Entering through the real installer: a swimmer's AI core lists the box,
// one that may not swim drowns.
TEST_F(water_answers, EnteringTheVolumeListsASwimmerAndDrownsTheOthers) {
  constexpr uint32_t box = 0xB0D;
  entity volume_trigger(string_hash("volume"), 0);
  water_register_trigger_callbacks(volume_trigger.handle, box, false);
  ai_actor swimmer("swimmer"), sinker("sinker");
  swimmer.core->params.set_int(allow_swimming_hash, 1);
  damage_interface* d = create_damage_interface_on_demand(&sinker);
  ASSERT_NE(d, nullptr);
  d->hit_points.maximum = 50;
  d->set_hit_points(50, false, nullptr, nullptr);
  raise_script_library_event<brisc_sle_EXTENDED_ENTER_t>(volume_trigger.handle, {swimmer.handle});
  raise_script_library_event<brisc_sle_EXTENDED_ENTER_t>(volume_trigger.handle, {sinker.handle});
  EXPECT_EQ(swimmer.core->water_boxes, std::vector<uint32_t>{box});
  EXPECT_TRUE(sinker.core->water_boxes.empty());
  EXPECT_EQ(d->hit_points.current, 0);
}

TEST_F(water_answers, AnActorNotAllowedToSwimKeepsItsList) {
  constexpr uint32_t box = 0xB0C;
  entity volume_trigger(string_hash("volume"), 0);
  water_register_trigger_callbacks(volume_trigger.handle, box, false);
  ai_actor a("swimmer");
  a.core->water_boxes = {box};
  raise_script_library_event<brisc_sle_EXTENDED_LEAVE_t>(volume_trigger.handle, {a.handle});
  EXPECT_EQ(a.core->water_boxes, std::vector<uint32_t>{box});
}

}  // namespace

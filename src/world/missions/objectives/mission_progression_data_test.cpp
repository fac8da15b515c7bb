#include "world/missions/objectives/mission_progression_data.h"

#include <gtest/gtest.h>

#include "entity/handles/entity_handle.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/game_data/lang_writer.h"
#include "resources/text/global_text_table.h"
#include "resources/text/localized_string_table.h"
#include "world/missions/objectives/mission_script_functions.h"

namespace {

class MissionProgression : public ::testing::Test {
 protected:
  void SetUp() override {
    entity_handle_table_init();
    mission_progression_registry::destroy();
    reg = mission_progression_registry::instance();
  }
  void TearDown() override {
    mission_progression_registry::destroy();
    global_text_table_set(nullptr);
    entity_handle_table_free();
  }
  mission_progression_registry* reg = nullptr;
};

TEST_F(MissionProgression, ConstructionFlagsAndTexts) {
  mission_progression_data d(5, true, false, true, false);
  EXPECT_EQ(d.id, 5u);
  EXPECT_EQ(d.flags, 0x02u | 0x20u);
  EXPECT_STREQ(d.description.c_str(), "N/A");
  EXPECT_TRUE(d.is_mission_progression_data());
  EXPECT_FALSE(d.is_mission_objective_data());
  mission_stage_data s(0, vector3d(1, 2, 3), vector3d(0, 0, 1));
  EXPECT_EQ(s.flags, 0x72u);
  EXPECT_TRUE(s.is_mission_stage_data());
  mission_objective_data o(1, false, true, false, true);
  EXPECT_EQ(o.flags, 0x50u);
  EXPECT_STREQ(o.short_description.c_str(), "N/A");
  EXPECT_EQ(o.actual_score, 0.0f);
  EXPECT_EQ(o.target_score, 0.0f);
  EXPECT_NE(o.handle, 0u);
}

TEST_F(MissionProgression, IdsCountFromZeroAndStartAgainAfterClear) {
  vector3d z(0, 0, 0);
  EXPECT_EQ(reg->create_stage_data(z, z)->id, 0u);
  EXPECT_EQ(reg->create_stage_data(z, z)->id, 1u);
  EXPECT_EQ(reg->create_global_objective_data(true, true, true, true)->id, 0u);
  EXPECT_TRUE(reg->has_stage_data(1));
  EXPECT_FALSE(reg->has_stage_data(2));
  EXPECT_EQ(reg->retrieve_stage_data(2), nullptr);
  EXPECT_EQ(reg->stages.size(), 2u);  // a lookup adds nothing
  EXPECT_TRUE(reg->has_global_objective_data(0));
  EXPECT_NE(reg->retrieve_global_objective_data(0), nullptr);
  EXPECT_EQ(reg->retrieve_global_objective_data(1), nullptr);

  mission_objective_data* parent = reg->retrieve_global_objective_data(0);
  mission_objective_data* child = parent->create_child_data(false, false, false, false);
  EXPECT_EQ(child->id, 0u);
  EXPECT_TRUE(parent->has_child_data(0));
  EXPECT_EQ(parent->retrieve_child_data(1), nullptr);
  EXPECT_EQ(parent->children.size(), 1u);
  uint32_t child_handle = child->handle;

  reg->success_string = "WELL DONE";
  reg->clear();
  EXPECT_STREQ(reg->last_success_string.c_str(), "WELL DONE");
  EXPECT_TRUE(reg->stages.empty());
  EXPECT_TRUE(reg->global_objectives.empty());
  EXPECT_EQ(entity_from_handle(child_handle), nullptr);  // children went with their parent
  EXPECT_EQ(reg->create_stage_data(z, z)->id, 0u);
}

TEST_F(MissionProgression, RestartClearsStateBitsAndScores) {
  mission_objective_data* o = reg->create_global_objective_data(true, false, false, true);
  o->flags |= mission_progression_data::flag_failed | mission_progression_data::flag_activated |
              mission_progression_data::flag_completed;
  o->init_tracking_scores(2.0f, 5.0f);
  o->set_actual_score(4.0f);
  o->set_awarded_points(10.0f, 20.0f, true);
  mission_objective_data* child = o->create_child_data(true, true, true, true);
  child->flags |= mission_progression_data::flag_completed;
  uint32_t refreshes = reg->display_refreshes();
  o->restart();
  EXPECT_EQ(o->flags, 0x12u);  // required and displayable stay
  EXPECT_EQ(o->actual_score, 2.0f);
  EXPECT_EQ(o->awarded_points_a, 0.0f);
  EXPECT_EQ(o->awarded_points_b, 0.0f);
  EXPECT_EQ(o->awarded_flag, 1);
  EXPECT_EQ(o->target_score, 5.0f);
  EXPECT_TRUE(child->has_flag(mission_progression_data::flag_completed));  // children are not restarted
  EXPECT_EQ(reg->display_refreshes(), refreshes + 1);
}

TEST_F(MissionProgression, ActualScoreScriptFunctionAndDescriptions) {
  mission_objective_data* o = reg->create_global_objective_data(true, true, true, true);
  uint32_t handle = o->handle;
  uint32_t refreshes = reg->display_refreshes();
  mission_objective_data_set_actual_score(handle, 3.5f);
  EXPECT_EQ(o->actual_score, 3.5f);
  EXPECT_EQ(reg->display_refreshes(), refreshes + 1);
  mission_objective_data_set_actual_score(0, 9.0f);  // a dead handle changes nothing
  EXPECT_EQ(o->actual_score, 3.5f);

  lang_writer w;
  w.set_id_text(2, "Beat %d thugs");
  fixture_buffer buf(w.finish());
  localized_string_table* table = localized_string_table_fixup(buf.data(), buf.size());
  ASSERT_NE(table, nullptr);
  global_text_table_set(table);
  o->init_tracking_scores(0.0f, 7.9f);
  o->set_short_description(2);
  EXPECT_STREQ(o->short_description.c_str(), "Beat 7 thugs");
  o->set_description(-1);
  EXPECT_STREQ(o->description.c_str(), "INVALID TEXT ID");
  table->release_members();
}

}  // namespace

/*
 * Drives the objective and stage natives by name on real data from the progression registry and
 * then reads the fields they should have changed. The fixture gives each test a new registry, and
 * the handles made there are passed to the natives as plain words. Wrong and dead handles are
 * tried too and must change nothing.
 */
#include "natives/missions/mission_natives.h"

#include <gtest/gtest.h>

#include "entity/handles/entity_handle.h"
#include "natives/native_call_test_support.h"
#include "world/missions/objectives/mission_progression_data.h"

namespace {

class MissionNatives : public ::testing::Test {
 protected:
  // The handle table is set up before the registry makes any data with handles. A registry left
  // from earlier is destroyed first, so that instance() starts afresh.
  void SetUp() override {
    entity_handle_table_init();
    mission_progression_registry::destroy();
    reg = mission_progression_registry::instance();
  }
  // Takes things down in reverse, so the registry goes while the handle table is still there.
  void TearDown() override {
    mission_progression_registry::destroy();
    entity_handle_table_free();
  }
  std::vector<uint32_t> call(const char* name, std::initializer_list<uint32_t> args) {
    return call_listed_native(mission_natives(), name, args);
  }
  mission_progression_registry* reg = nullptr;
};

TEST_F(MissionNatives, FlagSettersSetAndClearTheirBitOnly) {
  const struct {
    const char* name;
    uint32_t bit;
  } setters[] = {
      {"slf__mission_objective_data__set_required__num__t", 0x2},
      {"slf__mission_objective_data__set_displayable__num__t", 0x10},
      {"slf__mission_objective_data__set_autocompleted__num__t", 0x20},
      {"slf__mission_objective_data__set_autoactivated__num__t", 0x40},
  };
  mission_objective_data* o = reg->create_global_objective_data(false, false, false, false);
  // A bit that none of the four setters owns is set beforehand, so a setter that wrote the whole
  // word instead of its own bit would fail. For set_required the flags must go to completed | 0x2
  // and back to completed.
  o->flags |= mission_progression_data::flag_completed;
  for (const auto& s : setters) {
    SCOPED_TRACE(s.name);
    call(s.name, {o->handle, float_word(1)});
    EXPECT_EQ(o->flags, mission_progression_data::flag_completed | s.bit);
    call(s.name, {o->handle, float_word(0)});
    EXPECT_EQ(o->flags, mission_progression_data::flag_completed);
  }
}

TEST_F(MissionNatives, ScoresPointsAndRestartPlace) {
  mission_objective_data* o = reg->create_global_objective_data(true, true, true, true);
  // The first number fills both the initial and the actual score, here 2, and the second fills the
  // target.
  call("slf__mission_objective_data__init_tracking_scores__num__num__t", {o->handle, float_word(2), float_word(9)});
  EXPECT_EQ(o->initial_score, 2.0f);
  EXPECT_EQ(o->actual_score, 2.0f);
  EXPECT_EQ(o->target_score, 9.0f);
  call("slf__mission_objective_data__set_awarded_points__num__num__num__t",
       {o->handle, float_word(10), float_word(20), float_word(1)});
  EXPECT_EQ(o->awarded_points_a, 10.0f);
  EXPECT_EQ(o->awarded_points_b, 20.0f);
  EXPECT_EQ(o->awarded_flag, 1);

  mission_stage_data* s = reg->create_stage_data(vector3d(0, 0, 0), vector3d(0, 0, 1));
  call("slf__mission_stage_data__set_restart_data__vector3d__vector3d__t",
       {s->handle, float_word(1), float_word(2), float_word(3), float_word(0), float_word(0), float_word(-1)});
  EXPECT_EQ(s->restart_position.y, 2.0f);
  EXPECT_EQ(s->facing_direction.z, -1.0f);

  // A stage handle is no objective, and a dead handle is nothing.
  call("slf__mission_objective_data__init_tracking_scores__num__num__t", {s->handle, float_word(5), float_word(5)});
  call("slf__mission_stage_data__set_restart_data__vector3d__vector3d__t",
       {o->handle, float_word(1), float_word(2), float_word(3), float_word(0), float_word(0), float_word(-1)});
  // Handle 0 finds no objective. The target of 9 below shows that the call with the stage handle,
  // which carried 5, did not reach this objective.
  call("slf__mission_objective_data__set_required__num__t", {0, float_word(1)});
  EXPECT_EQ(o->target_score, 9.0f);
}

}  // namespace

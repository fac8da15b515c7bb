/*
 * Checks the scale and the step for three cases: no entity, an entity without a time interface and
 * one with its own, whose factor is varied down past the floor.
 */
#include "natives/native_frame_step.h"

#include <gtest/gtest.h>

#include "core/strings/string_hash.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/scripts/script_machine.h"
#include "interfaces/time_interface.h"
#include "script/script_manager.h"

namespace {

class NativeFrameStep : public entity_test::world_fixture {};

// Without a time interface the world's factors scale the step (all 1
// without a world clock); an entity's own time interface replaces them,
// and no scale goes below 0.01.
TEST_F(NativeFrameStep, TheEntitysTimeScalesTheScriptFrame) {
  script_machine machine;
  machine.load_master_vars();
  // One frame of 0.5 s gives the products below a nonzero time; with 0 every step would match
  // whatever the scale.
  script_machine::frames(1, 0.5f);
  ASSERT_EQ(g_script_manager->get_last_frame_time(), 0.5f);
  entity plain(string_hash("step_plain"), 0);
  EXPECT_FLOAT_EQ(native_time_scale(&plain), time_interface_world_factor(false));
  EXPECT_FLOAT_EQ(native_time_scale(nullptr), time_interface_world_factor(false));
  EXPECT_FLOAT_EQ(native_frame_step(&plain), 0.5f * time_interface_world_factor(false));

  entity own(string_hash("step_own"), 0);
  time_interface* t = create_time_interface_on_demand(&own);
  ASSERT_NE(t, nullptr);
  // The last row is the floored one: 0.0001 becomes 0.01, so the step is 0.5 * 0.01 = 0.005.
  const struct {
    float base_scale, scale;
  } rows[] = {{0.25f, 0.25f}, {0.5f, 0.5f}, {0.0001f, 0.01f}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.base_scale);
    t->set_base_scale(r.base_scale);
    ASSERT_FLOAT_EQ(entity_time_frame_delta(&own), r.base_scale) << "the interface's own factor";
    EXPECT_FLOAT_EQ(native_time_scale(&own), r.scale);
    EXPECT_FLOAT_EQ(native_frame_step(&own), 0.5f * r.scale);
  }
  // The other entity's factor is still 0.0001 here, so a scale leaking between entities would
  // show.
  EXPECT_FLOAT_EQ(native_time_scale(&plain), time_interface_world_factor(false)) << "the world's, not its neighbour's";
}

}  // namespace

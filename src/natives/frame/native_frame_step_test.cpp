/*
 * Checks native_time_scale and native_frame_step against a world clock that the fixture controls.
 * SetUp points the time interface's world services at one static clock, and TearDown takes them
 * out again, so a test changes the world's factor just by writing clock().dilation. The same calls
 * are then made for an entity without a time interface, for null and for an entity with its own.
 */
#include "natives/frame/native_frame_step.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "core/strings/string_hash.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/scripts/script_machine.h"
#include "interfaces/time/time_interface.h"
#include "render/city/world_clock.h"
#include "script/script_manager.h"

namespace {

class NativeFrameStep : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    world.clock = []() -> const world_clock* { return &clock(); };
    installed = std::make_unique<scoped_install<time_interface_world_services>>(time_interface_world, world);
    // The clock is static and outlives each test, so its factor is put back to 1 here.
    clock().dilation = 1.0f;
  }
  void TearDown() override {
    installed.reset();
    world_fixture::TearDown();
  }
  static world_clock& clock() {
    static world_clock c;
    return c;
  }
  time_interface_world_services world{};
  // Declared after world, so it is destroyed first and the services it was given still exist then.
  std::unique_ptr<scoped_install<time_interface_world_services>> installed;
};

// Without a time interface the world's factors scale the step, never below
// 0.01; an entity's own time interface replaces them.
TEST_F(NativeFrameStep, TheEntitysTimeScalesTheScriptFrame) {
  script_machine machine;
  machine.load_master_vars();
  script_machine::frames(1, 0.5f);
  ASSERT_EQ(g_script_manager->get_last_frame_time(), 0.5f);
  entity plain(string_hash("step_plain"), 0);
  // NaN fails every ordered comparison, yet it must land on the floor too. With the 0.5 frame,
  // both 0.001 and NaN give a step of 0.5 * 0.01 = 0.005.
  const struct {
    float dilation, scale;
  } rows[] = {{1.0f, 1.0f}, {0.5f, 0.5f}, {0.001f, 0.01f}, {std::numeric_limits<float>::quiet_NaN(), 0.01f}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.dilation);
    clock().dilation = r.dilation;
    EXPECT_FLOAT_EQ(native_time_scale(&plain), r.scale);
    EXPECT_FLOAT_EQ(native_time_scale(nullptr), r.scale);
    EXPECT_FLOAT_EQ(native_frame_step(&plain), 0.5f * r.scale);
  }
  // Back to 1, so the world's factor differs from the 0.25 set on the entity below.
  clock().dilation = 1.0f;
  entity own(string_hash("step_own"), 0);
  time_interface* t = create_time_interface_on_demand(&own);
  ASSERT_NE(t, nullptr);
  t->set_base_scale(0.25f);
  EXPECT_FLOAT_EQ(native_time_scale(&own), entity_time_frame_delta(&own));
  EXPECT_NE(native_time_scale(&own), native_time_scale(&plain)) << "its own factor, not the world's";
  t->set_base_scale(0.0001f);
  EXPECT_FLOAT_EQ(native_time_scale(&own), 0.01f) << "never below 0.01";
}

}  // namespace

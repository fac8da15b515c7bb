#include "natives/collision/launch_natives.h"

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <vector>

#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/physical/physical_interface.h"
#include "natives/native_call_test_support.h"

namespace {

constexpr const char* launch = "slf__calc_launch_vector__vector3d__vector3d__num__entity__t";

class LaunchNatives : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    thrower = std::make_unique<actor>(string_hash("thrower"), 0u);
    prop = std::make_unique<entity>(string_hash("prop"), 0u);
    physics = create_physical_interface_on_demand(thrower.get());
  }
  void TearDown() override {
    thrower.reset();
    prop.reset();
    world_fixture::TearDown();
  }
  vector3d call(const vector3d& from, const vector3d& to, float extra, uint32_t handle) {
    const std::vector<uint32_t> args = {float_word(from.x), float_word(from.y), float_word(from.z),
                                        float_word(to.x),   float_word(to.y),   float_word(to.z),
                                        float_word(extra),  handle};
    const std::vector<uint32_t> out = call_listed_native(launch_natives(), launch, std::span<const uint32_t>(args));
    EXPECT_EQ(out.size(), 3u);
    if (out.size() != 3) return vector3d(-99, -99, -99);
    return vector3d(word_float(out[0]), word_float(out[1]), word_float(out[2]));
  }

  std::unique_ptr<actor> thrower;
  std::unique_ptr<entity> prop;
  physical_interface* physics = nullptr;
};

// The arc falls at twice the body's gravity; the apex sits the extra height
// above the higher end, or one unit above an end that a negative extra sinks
// it under.
TEST_F(LaunchNatives, TheVelocityCarriesTheBodyOverTheApexOntoTheTarget) {
  struct row {
    vector3d from, to;
    float extra;
    vector3d expected;
  } rows[] = {
      {{0, 0, 0}, {10, 0, 0}, 4.9f, {7.0711f, 13.8593f, 0}},
      {{0, 0, 0}, {10, 0, 0}, -10.0f, {15.6525f, 6.2610f, 0}},  // apex lifted to 1.0
      {{0, 5, 0}, {10, 0, 4}, -10.0f, {9.0752f, 6.2610f, 3.6301f}},  // apex one above the start
  };
  for (const row& r : rows) {
    for (uint32_t handle : {0u, prop->handle, 0xDEAD0001u}) {
      const vector3d got = call(r.from, r.to, r.extra, handle);
      EXPECT_NEAR(got.x, r.expected.x, 2e-3f) << r.extra << " handle " << handle;
      EXPECT_NEAR(got.y, r.expected.y, 2e-3f) << r.extra << " handle " << handle;
      EXPECT_NEAR(got.z, r.expected.z, 2e-3f) << r.extra << " handle " << handle;
    }
  }
}

// An actor's own gravity multiplier shapes the arc; none at all, or one
// pulling upward, has no arc and gives the zero vector.
TEST_F(LaunchNatives, TheThrowersGravityScalesTheArcAndNoGravityGivesZero) {
  physics->gravity_multiplier = 0.5f;
  const vector3d half = call({0, 0, 0}, {10, 0, 0}, 4.9f, thrower->handle);
  EXPECT_NEAR(half.x, 5.0f, 1e-3f);
  EXPECT_NEAR(half.y, 9.8f, 1e-3f);
  for (float g : {0.0f, -1.0f}) {
    physics->gravity_multiplier = g;
    const vector3d none = call({0, 0, 0}, {10, 0, 0}, 4.9f, thrower->handle);
    EXPECT_EQ(none.x, 0.0f) << g;
    EXPECT_EQ(none.y, 0.0f) << g;
    EXPECT_EQ(none.z, 0.0f) << g;
  }
}

}  // namespace

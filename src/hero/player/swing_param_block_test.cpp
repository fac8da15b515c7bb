#include "hero/player/swing_param_block.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

float field_at(const swing_param_block& b, uint32_t offset) {
  float v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(&b) + offset, sizeof(v));
  return v;
}

TEST(SwingParamBlock, EachKindOfNameStoresInItsFieldsUnitAndReadsBackInTheNamesUnit) {
  struct row {
    const char* name;
    float written;
    uint32_t offset;
    float stored;
    float read_back;
  } rows[] = {
      {"PLR_SWEET_SPOT_OVERDRIVE_VELOCITY", 12.5f, 0x3C, 12.5f, 12.5f},
      {"PLR_MAX_DYNAMIC_SWEET_ANGLE", 90.0f, 0x50, 1.5707964f, 90.0f},
      {"PLR_SWING_MIN_ANGLE_FOR_VELOCITY_PRESERVATION", 60.0f, 0x6C, 0.5f, 60.0f},
      {"PLR_MAX_SWING_WEB_LENGTH", 3.0f, 0x20, 9.0f, 3.0f},
      {"PLR_MIN_SWING_WEB_LENGTH", 2.0f, 0x1C, 4.0f, 2.0f},
      {"PLR_SWEET_CONE_ANGLE", 60.0f, 0x30, 0.5f, 60.0f},
      {"PLR_SWING_COLLISION_MIN_TIME", 0.25f, 0x64, 0.25f, 0.25f},
      {"PLR_SWING_JUMP_BOOST_RATE", 0.125f, 0xC0, 0.125f, 0.125f},
      // Names are hashes of folded text: case does not matter.
      {"plr_swing_boost_force", 3.5f, 0x98, 3.5f, 3.5f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    swing_param_block b;
    ASSERT_TRUE(b.set_swing_param(r.name, r.written, 0));
    EXPECT_NEAR(field_at(b, r.offset), r.stored, 1e-5f);
    float out = -99.0f;
    ASSERT_TRUE(b.get_swing_param(r.name, out, 0));
    EXPECT_NEAR(out, r.read_back, 1e-3f);
  }
}

TEST(SwingParamBlock, TheInclineAngleKeepsItsCosineAndSineTogether) {
  swing_param_block b;
  ASSERT_TRUE(b.set_swing_param("PLR_SWEET_SPOT_INCLINE_ANGLE", 30.0f, 0));
  EXPECT_NEAR(b.sweet_incline_cos, std::sqrt(3.0f) / 2.0f, 1e-6f);
  EXPECT_NEAR(b.sweet_incline_sin, 0.5f, 1e-6f);
  float out = 0.0f;
  ASSERT_TRUE(b.get_swing_param("PLR_SWEET_SPOT_INCLINE_ANGLE", out, 0));
  EXPECT_NEAR(out, 30.0f, 1e-3f);
}

TEST(SwingParamBlock, AvoidGroundIsASwitchOnlyAboveTheThreshold) {
  swing_param_block b;
  float out = -1.0f;
  for (float written : {0.0001f, -1.0f, 0.0f}) {
    b.avoid_ground = 1;
    ASSERT_TRUE(b.set_swing_param("PLR_SWING_AVOID_GROUND", written, 0));
    EXPECT_EQ(b.avoid_ground, 0) << written;
  }
  ASSERT_TRUE(b.set_swing_param("PLR_SWING_AVOID_GROUND", 0.5f, 0));
  EXPECT_EQ(b.avoid_ground, 1);
  ASSERT_TRUE(b.get_swing_param("PLR_SWING_AVOID_GROUND", out, 0));
  EXPECT_EQ(out, 1.0f);
  // The three bytes behind the switch are not written.
  EXPECT_EQ(b.padding_ed[0] | b.padding_ed[1] | b.padding_ed[2], 0);
}

TEST(SwingParamBlock, ANameItDoesNotHoldAnswersFalseAndTouchesNothing) {
  swing_param_block b;
  swing_param_block before = b;
  float out = -7.0f;
  EXPECT_FALSE(b.get_swing_param("PLR_JUMP_CHARGE", out, 0));
  EXPECT_EQ(out, -7.0f);
  EXPECT_FALSE(b.set_swing_param("PLR_JUMP_CHARGE", 5.0f, 0));
  EXPECT_EQ(std::memcmp(&b, &before, sizeof(b)), 0);
}

TEST(SwingParamBlock, ResetWritesTheDefaultsOrKeepsTheValuesButAlwaysFreesTheHands) {
  swing_param_block b;
  EXPECT_EQ(b.swing_angle, 270.0f);
  EXPECT_EQ(b.swing_level, b.initial_swing_level);
  EXPECT_NEAR(std::sqrt(b.max_web_length_sq), 75.01f, 1e-3f);
  b.tuning_g = 4.0f;
  b.initial_swing_level = 3.0f;
  b.boost_force = 1.0f;
  b.hand_blocked_0 = b.hand_blocked_1 = 1;
  b.reset_swing_params(true);
  EXPECT_EQ(b.boost_force, 1.0f);
  EXPECT_EQ(b.hand_blocked_0 | b.hand_blocked_1, 0);
  b.hand_blocked_1 = 1;
  b.reset_swing_params(false);
  EXPECT_EQ(b.boost_force, 15.0f);
  EXPECT_EQ(b.swing_level, 1.0f);  // the default level, not the kept initial level
  EXPECT_EQ(b.tuning_g, 4.0f);     // no default
  EXPECT_EQ(b.hand_blocked_1, 0);
}

TEST(SwingParamBlock, TheLevelScalesItsBaseAndRatePairs) {
  swing_param_block b;
  b.swing_level = 4.0f;
  EXPECT_FLOAT_EQ(b.boost_impulse(), 12.0f + 4.0f * 0.5f);
  EXPECT_FLOAT_EQ(b.jump_boost(), 1.0f + 4.0f * 0.04f);
  EXPECT_FLOAT_EQ(b.drag_coefficient(), 0.026f + 4.0f * -0.002f);
  EXPECT_FLOAT_EQ(b.drag_min_speed(), 7.0f + 4.0f * 0.5f);
}

}  // namespace

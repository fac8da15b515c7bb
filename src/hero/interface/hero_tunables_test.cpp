// The hero's tunables by name: the hero's own names, then the swing
// parameter object's, then the base's.
#include <gtest/gtest.h>

#include <string>

#include "core/strings/string_hash.h"
#include "hero/interface/hero_records_test_support.h"
#include "hero/player/swing_param_block.h"

namespace {

// Records what set_num hands to the hero's swing setters.
class setter_spy : public quellan_dvx_player_interface {
 public:
  std::string calls;
  void set_sweet_spot_incline_angle(float v) override { calls += "incline " + std::to_string(int(v)) + " "; }
  void set_sweet_cone_angle(float v) override { calls += "cone " + std::to_string(int(v)) + " "; }
  void set_max_swing_web_length(float v) override { calls += "max " + std::to_string(int(v)) + " "; }
  void set_min_swing_web_length(float v) override { calls += "min " + std::to_string(int(v)) + " "; }
};

class HeroTunableSetters : public hero_test::records_fixture<setter_spy> {};
class HeroTunables : public hero_test::records_fixture<> {};

constexpr float untouched = -777.0f;

// The four swing names set_num knows itself go to the hero's setters, not
// to the swing object's own table; reading them is the swing object's.
TEST_F(HeroTunableSetters, TheFourSwingWritesGoThroughTheHerosSetters) {
  const float cone_before = q().swing_params->sweet_cone_cos;
  for (const char* name : {"PLR_SWEET_SPOT_INCLINE_ANGLE", "PLR_SWEET_CONE_ANGLE", "PLR_MAX_SWING_WEB_LENGTH",
                           "PLR_MIN_SWING_WEB_LENGTH"})
    EXPECT_TRUE(q().set_num(string_hash(name), 20.0f, 0)) << name;
  EXPECT_EQ(q().calls, "incline 20 cone 20 max 20 min 20 ");
  EXPECT_EQ(q().swing_params->sweet_cone_cos, cone_before);
}

// Round trips through every layer, names in any case; an unknown name is
// nobody's and leaves the output alone; a swing hand write is not the
// hero's.
TEST_F(HeroTunables, NamesReachTheirLayerInAnyCase) {
  struct row {
    const char* write_name;
    float write;
    const char* read_name;
    float read;
  };
  const row rows[] = {
      {"plr_zipjump_ground_angle", 10.0f, "PLR_ZIPJUMP_GROUND_ANGLE", 10.0f},
      {"PLR_WALLSPRINT_MAX_START_ANGLE", 120.0f, "Plr_WallSprint_Max_Start_Angle", 120.0f},
      {"PLR_MAX_SWING_WEB_LENGTH", 75.01f, "plr_max_swing_web_length", 75.01f},
      {"PLR_SWEET_CONE_ANGLE", 45.0f, "PLR_SWEET_CONE_ANGLE", 45.0f},
      {"PLR_SWING_COLLISION_MIN_TIME", 0.5f, "PLR_SWING_COLLISION_MIN_TIME", 0.5f},
      {"PLR_JUMP_MAX_CHARGE_TIME", 1.0f, "plr_jump_max_charge_time", 1.0f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.write_name);
    EXPECT_TRUE(q().set_num(string_hash(r.write_name), r.write, 0));
    float out = untouched;
    EXPECT_TRUE(q().get_num(string_hash(r.read_name), out, 0));
    EXPECT_NEAR(out, r.read, 2e-3f);
  }
  EXPECT_FLOAT_EQ(q().wall_sprint_block.max_start_cos, -0.5f);
  EXPECT_FLOAT_EQ(q().swing_params->max_web_length_sq, 5626.5005f);

  float out = untouched;
  EXPECT_FALSE(q().get_num(string_hash("PLR_NOT_A_TUNABLE"), out, 0));
  EXPECT_FALSE(q().set_num(string_hash("PLR_NOT_A_TUNABLE"), 1.0f, 0));
  EXPECT_EQ(out, untouched);
  q().swing_hand = 1;
  EXPECT_FALSE(q().set_num(string_hash("SWING_HAND"), 0.0f, 0));
  EXPECT_TRUE(q().get_num(string_hash("swing_hand"), out, 0));
  EXPECT_EQ(out, 1.0f);
}

// Names neither hero layer knows are the base's: the command switches and
// the jump charge, which the base reads through the hero's own fraction.
TEST_F(HeroTunables, TheBasesNamesPassBothHeroLayers) {
  q().jump_min_charge_time = 0.0f;
  q().jump_max_charge_time = 1.0f;
  q().jump_charge = 0.25f;
  float out = untouched;
  EXPECT_TRUE(q().get_num(string_hash("PLR_JUMP_CHARGE"), out, 0));
  EXPECT_EQ(out, 0.25f);
  EXPECT_TRUE(q().get_num(string_hash("ENABLE_PLR_CMD_JUMP"), out, 0));
  EXPECT_EQ(out, 1.0f);
  EXPECT_TRUE(q().set_num(string_hash("ENABLE_PLR_CMD_JUMP"), 0.0f, 0));
  EXPECT_NE(command(0).flags & game_control::flag_disabled, 0);
}

// Without a swing object: its names are nobody's (output untouched), the
// hero's own swing writes are taken and write nothing, the rest answers.
TEST_F(HeroTunables, WithoutASwingObjectItsNamesFallThrough) {
  delete q().swing_params;
  q().swing_params = nullptr;
  float out = untouched;
  EXPECT_FALSE(q().get_num(string_hash("PLR_MAX_SWING_WEB_LENGTH"), out, 0));
  EXPECT_FALSE(q().set_num(string_hash("PLR_SWING_COLLISION_MIN_TIME"), 0.5f, 0));
  EXPECT_EQ(out, untouched);
  EXPECT_TRUE(q().set_num(string_hash("PLR_MAX_SWING_WEB_LENGTH"), 60.0f, 0));
  EXPECT_TRUE(q().set_num(string_hash("PLR_SWEET_SPOT_INCLINE_ANGLE"), 30.0f, 0));
  EXPECT_TRUE(q().get_num(string_hash("PLR_JUMP_CHARGE"), out, 0));
  // Kept and pinned: the detection length's write is accepted and stores
  // nothing.
  q().wall_sprint_block.detection_length = 3.0f;
  EXPECT_TRUE(q().set_num(string_hash("PLR_WALLSPRINT_DETECTION_LENGTH"), 9.0f, 0));
  EXPECT_TRUE(q().get_num(string_hash("PLR_WALLSPRINT_DETECTION_LENGTH"), out, 0));
  EXPECT_EQ(out, 3.0f);
}

}  // namespace

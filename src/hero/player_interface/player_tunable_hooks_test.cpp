// The player tunables with the hero area's answers installed: every kind's
// jump names reach that kind's description, the charged names only a
// charged one, a kind without a description the shared default, and the
// reflexes level is written through its add and clamped.

#include "hero/player_interface/player_tunable_hooks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/strings/string_hash.h"
#include "hero/player_interface/player_jump_info.h"
#include "hero/player_interface/quell_senses_state.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/player/player_tunables.h"

namespace {

constexpr float untouched = -777.0f;

class PlayerTunableHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    player_interface_setup_services s = player_interface_setup();
    player_tunable_answers(s);
    player_interface_setup.install(s);
    plain.kind = 2;  // RUN
    plain.values[0] = {3.0f, 4.0f, 0.0f, 1.0f, -1.0f};
    charged.kind = 13;  // DOUBLE
    charged.values[0] = {5.0f, 6.0f, 0.0f, 1.0f, -1.0f};
    charged.charged[0] = {7.0f, 8.0f};
    rorev.kind = 14;  // YOYO
    rorev.charged[0] = {9.0f, 10.0f};
    table[0] = &plain;
    table[1] = &charged;
    table[2] = &rorev;
    pi.jump_infos.data = table;
    pi.jump_infos.count = 3;
    saved_default = player_jump_info_default()->values[0];
  }
  void TearDown() override {
    player_jump_info_default()->values[0] = saved_default;
    pi.jump_infos.data = nullptr;
    pi.jump_infos.count = 0;
    player_interface_setup.reset();
  }
  std::pair<bool, float> get(const std::string& name) {
    float out = untouched;
    const bool r = pi.get_num(string_hash(name.c_str()), out, 0);
    return {r, out};
  }
  bool set(const std::string& name, float v) { return pi.set_num(string_hash(name.c_str()), v, 0); }
  float reflexes_level() { return player_reflexes(pi).meter; }

  player_jump_info plain;
  player_charged_jump_info charged;
  player_rorev_jump_info rorev;
  mash_virtual_base* table[3];
  player_jump_info::value_set saved_default;
  // The hero's interface may lift the reflexes meter to its floor.
  struct floored_interface : player_interface {
    bool reflexes_meter_has_floor() const override { return true; }
  };
  floored_interface pi;
};

// Every kind word fills all four patterns; a kind without a description
// reads the shared default (all zero), and its charged names read nothing.
TEST_F(PlayerTunableHooks, EveryKindsNamesReachItsDescription) {
  for (int32_t kind = 0; kind < jump_kind_count; ++kind) {
    const std::string word = jump_kind_name(kind);
    const player_jump_info* j = player_interface_get_jump_info(pi, static_cast<uint32_t>(kind));
    EXPECT_EQ(get("PLR_JUMP_" + word + "_HEIGHT"), std::make_pair(true, j->values[0].height)) << word;
    EXPECT_EQ(get("PLR_JUMP_" + word + "_DISTANCE"), std::make_pair(true, j->values[0].distance)) << word;
    const float ch = kind == 13 ? 7.0f : untouched;
    const float cd = kind == 13 ? 8.0f : untouched;
    EXPECT_EQ(get("PLR_JUMP_" + word + "_CHARGED_HEIGHT"), std::make_pair(true, ch)) << word;
    EXPECT_EQ(get("PLR_JUMP_" + word + "_CHARGED_DISTANCE"), std::make_pair(true, cd)) << word;
  }
  EXPECT_EQ(get("PLR_JUMP_RUN_HEIGHT").second, 3.0f);
  EXPECT_EQ(get("PLR_JUMP_DOUBLE_DISTANCE").second, 6.0f);
  // The yo-yo jump keeps charged values but is not a charged jump.
  EXPECT_EQ(get("PLR_JUMP_YOYO_CHARGED_HEIGHT"), std::make_pair(true, untouched));
  EXPECT_EQ(get("PLR_JUMP_FLY_HEIGHT"), std::make_pair(false, untouched));
}

// A write changes only the value it names; a charged name on a plain jump
// is taken and changes nothing; a kind without a description changes the
// shared default, which every such kind then reads.
TEST_F(PlayerTunableHooks, JumpWritesChangeOnlyTheNamedValue) {
  EXPECT_TRUE(set("PLR_JUMP_DOUBLE_CHARGED_HEIGHT", 17.0f));
  EXPECT_TRUE(set("PLR_JUMP_DOUBLE_DISTANCE", 16.0f));
  EXPECT_EQ(charged.values[0].height, 5.0f);
  EXPECT_EQ(charged.values[0].distance, 16.0f);
  EXPECT_EQ(charged.charged[0].height, 17.0f);
  EXPECT_EQ(charged.charged[0].distance, 8.0f);

  EXPECT_TRUE(set("PLR_JUMP_RUN_CHARGED_DISTANCE", 99.0f));
  EXPECT_TRUE(set("PLR_JUMP_RUN_HEIGHT", -2.0f));  // no range check
  EXPECT_EQ(plain.values[0].height, -2.0f);
  EXPECT_EQ(plain.values[0].distance, 4.0f);

  EXPECT_TRUE(set("PLR_JUMP_WALL_ZIP_HEIGHT", 12.5f));
  EXPECT_EQ(get("PLR_JUMP_IDLE_HEIGHT").second, 12.5f);
  EXPECT_EQ(get("PLR_JUMP_RUN_HEIGHT").second, -2.0f);
}

TEST_F(PlayerTunableHooks, TheReflexesLevelBecomesTheValueClamped) {
  const struct {
    float value;
    float level;
  } rows[] = {{0.4f, 0.4f}, {1.7f, 1.0f}, {-0.2f, 0.0f}, {0.65f, 0.65f}};
  for (const auto& r : rows) {
    EXPECT_TRUE(set("PLR_REFLEXES_PERCENT", r.value)) << r.value;
    EXPECT_FLOAT_EQ(reflexes_level(), r.level) << r.value;
    EXPECT_EQ(get("PLR_REFLEXES_PERCENT"), std::make_pair(true, reflexes_level())) << r.value;
  }
}

// The name reaches the reflexes' own meter and its add: once the block
// knows its interface, a value below the engage level is lifted to it.
TEST_F(PlayerTunableHooks, TheReflexesLevelIsTheReflexesMeter) {
  quell_reflexes& reflexes = player_reflexes(pi);
  reflexes.min_engage_percent = 0.3f;
  EXPECT_TRUE(set("PLR_REFLEXES_PERCENT", 0.1f));
  EXPECT_FLOAT_EQ(reflexes.meter, 0.1f);  // no owner yet: no floor
  reflexes.owner = &pi;
  EXPECT_TRUE(set("PLR_REFLEXES_PERCENT", 0.1f));
  EXPECT_FLOAT_EQ(reflexes.meter, 0.3001f);
  EXPECT_EQ(get("PLR_REFLEXES_PERCENT"), std::make_pair(true, reflexes.meter));
}

}  // namespace

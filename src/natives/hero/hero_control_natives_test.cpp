#include "natives/hero/hero_control_natives.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "interfaces/combo_interface.h"
#include "natives/hero/hero_native_test_support.h"
#include "natives/player/hero_natives.h"
#include "natives/native_case_table_test_support.h"

namespace {

// The hero's interface with the upgrade level it is given kept.
class level_hero_interface : public quellan_dvx_player_interface {
 public:
  std::vector<int32_t> levels;
  std::vector<int32_t> desired_modes;
  void set_upgrade_level(int32_t level) override { levels.push_back(level); }
  void set_desired_mode(int32_t mode) override { desired_modes.push_back(mode); }
};

// An enemy that keeps the names of the effects it is asked to play.
class effect_entity : public entity {
 public:
  using entity::entity;
  std::vector<uint32_t> effects;
  uint32_t add_ise_effect_on(string_hash name, string_hash) override {
    effects.push_back(name.value);
    return 1;
  }
};

const uint32_t one = hero_native_num_word(1.0f);
const uint32_t zero = hero_native_num_word(0.0f);
uint32_t w(float v) { return hero_native_num_word(v); }

class HeroControlNatives : public hero_native_fixture<level_hero_interface> {
 protected:
  std::vector<uint32_t> control(const char* name, std::initializer_list<uint32_t> args) {
    return call(hero_control_natives(), name, args);
  }
  std::vector<uint32_t> suit(const char* name, std::initializer_list<uint32_t> args) {
    return call(hero_natives(), name, args);
  }
};

// The progress fraction is held to [0, 1] and made a level by truncating
// five times it.
TEST_F(HeroControlNatives, ProgressBecomesTheTruncatedLevel) {
  for (float f : {1.5f, 0.99f, -1.0f, 0.2f, std::numeric_limits<float>::quiet_NaN()})
    suit("slf__quellan_set_rpg_progress__num__t", {w(f)});
  EXPECT_EQ(pi->levels, (std::vector<int32_t>{5, 4, 0, 1, 0}));
}

// The suit changes only when the lock asks for the suit the hero is not
// wearing; an unlock never changes it.
TEST_F(HeroControlNatives, TheSuitLockSwapsOnlyForTheOtherSuit) {
  const struct {
    uint8_t black_before;
    float lock, black;
    uint8_t black_after, locked_after;
  } rows[] = {
      {0, 1, 0, 0, 1}, {0, 1, 1, 1, 1}, {1, 1, 1, 1, 1}, {1, 1, 0, 0, 1},
      {0, 0, 1, 0, 0}, {1, 0, 0, 1, 0}, {1, 0, 1, 1, 0},
  };
  for (const auto& row : rows) {
    pi->black_suit = row.black_before;
    pi->suit_locked = 1;
    suit("slf__quellan_lock_suit__num__num__t", {w(row.lock), w(row.black)});
    SCOPED_TRACE(std::to_string(row.black_before) + " lock " + std::to_string(row.lock) + " black " +
                 std::to_string(row.black));
    EXPECT_EQ(pi->black_suit, row.black_after);
    EXPECT_EQ(pi->suit_locked, row.locked_after);
  }
}

// The mode lock, the forced evade, the props' explosions and the grace time
// land in the hero's interface.
TEST_F(HeroControlNatives, TheSwitchesReachTheHerosInterface) {
  control("slf__quellan_lock_mode__num__t", {w(std::numeric_limits<float>::quiet_NaN())});
  EXPECT_TRUE(pi->is_mode_locked()) << "a NaN is not zero";
  control("slf__quellan_lock_mode__num__t", {zero});
  EXPECT_FALSE(pi->is_mode_locked());
  control("slf__quellan_force_evade__vector3d__t", {w(1.0f), w(0.0f), w(-2.0f)});
  EXPECT_NE(pi->forced_evade.active, 0);
  EXPECT_EQ(pi->forced_evade.direction.z, -2.0f);
  control("slf__quellan_set_thrown_props_explode_on_entity_collide__num__t", {w(0.5f)});
  EXPECT_TRUE(pi->get_thrown_props_explode());
  control("slf__quellan_set_noone_attack_me_time__num__t", {w(2.5f)});
  EXPECT_EQ(pi->noone_attack_me_time, 2.5f);
  EXPECT_TRUE(control("slf__quellan_set_desired_mode__num__vector3d__t", {w(2.0f), 0, 0, 0}).empty());
  control("slf__quellan_set_desired_mode__num__vector3d__t", {w(-1.75f), w(9.0f), 0, 0});
  EXPECT_EQ(pi->desired_modes, (std::vector<int32_t>{2, -1})) << "the mode is truncated, the vector not read";
}

// Size 1 (truncated) is the large indicator, 0 the small one; others show
// nothing, nor does a gone enemy.
TEST_F(HeroControlNatives, TheAttackIndicatorBySize) {
  effect_entity enemy(string_hash("enemy"), 0u);
  const uint32_t large = string_hash("ise_lego_speedline_charge_lg").value;
  const uint32_t small = string_hash("ise_lego_speedline_charge_sm").value;
  control("slf__trigger_attack_indicator__entity__t", {enemy.handle});
  for (float size : {1.7f, 0.0f, 0.9f, 2.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()})
    control("slf__trigger_attack_indicator__entity__num__t", {enemy.handle, w(size)});
  EXPECT_EQ(enemy.effects, (std::vector<uint32_t>{large, large, small, small}));
  uint32_t gone;
  {
    effect_entity e(string_hash("gone"), 0u);
    gone = e.handle;
  }
  control("slf__trigger_attack_indicator__entity__num__t", {gone, one});
  control("slf__trigger_attack_indicator__entity__t", {gone});
}

// The combo counter through the hero's combo interface: the counter is
// truncated and held to [0, 999]; script combos are stat 6.
TEST_F(HeroControlNatives, TheComboCounter) {
  auto* combo = static_cast<combo_interface*>(interface_table_get_or_create(
      hero.get(), interface_type_combo, []() -> generic_interface* { return new combo_interface(); }));
  ASSERT_NE(combo, nullptr);
  control("slf__quellan_set_combo_counter__num__t", {w(3.9f)});
  EXPECT_EQ(combo->hit_count, 3);
  control("slf__quellan_set_combo_counter__num__t", {w(5000.0f)});
  EXPECT_EQ(combo->hit_count, 999);
  control("slf__quellan_set_combo_counter__num__t", {w(0.0f)});
  control("slf__quellan_inc_combo_counter__num__t", {w(2.0f)});
  EXPECT_EQ(combo->hit_count, 2);
  EXPECT_NE(combo->kind_flags[6], 0);
  control("slf__quellan_set_combo_stat_achieved__num__t", {w(2.5f)});
  EXPECT_NE(combo->kind_flags[2], 0);
  control("slf__quellan_set_combo_stat_achieved__num__t", {w(8.0f)});
  control("slf__quellan_set_combo_stat_achieved__num__t", {w(-1.0f)});
}

// With nothing to swing on or hang from the searches answer the origin.
TEST_F(HeroControlNatives, SearchesWithoutAnythingAnswerTheOrigin) {
  for (const char* name : {"slf__quellan_find_best_pole__vector3d__num__num__num__num__t",
                           "slf__quellan_find_best_wall_hang_spot__vector3d__num__num__num__num__t"}) {
    const vector3d at = vec(control(name, {0, 0, 0, w(20.0f), w(5.0f), w(5.0f), w(0.0f)}));
    EXPECT_EQ(at.x, 0.0f) << name;
    EXPECT_EQ(at.y, 0.0f) << name;
    EXPECT_EQ(at.z, 0.0f) << name;
  }
}

// Without a game hero every native takes its arguments and does nothing.
constexpr const char* no_hero_rows = R"(
quellan_lock_mode__num | num 1 | empty | none | - | 1
quellan_set_desired_mode__num__vector3d | num 2 vec 0 0 0 | empty | none | - | 1
quellan_force_evade__vector3d | vec 1 0 0 | empty | none | - | 1
quellan_set_thrown_props_explode_on_entity_collide__num | num 1 | empty | none | - | 1
quellan_set_noone_attack_me_time__num | num 3 | empty | none | - | 1
trigger_attack_indicator__entity | dead | empty | none | - | 1
trigger_attack_indicator__entity__num | actor0 num 1 | one_actor | none | - | 1
trigger_attack_indicator__entity__num | dead num 0 | empty | none | - | 1
quellan_find_best_pole__vector3d__num__num__num__num | vec 0 0 0 num 10 num 2 num 2 num 0 | empty | vec 0 0 0 | - | 1
quellan_find_best_wall_hang_spot__vector3d__num__num__num__num | vec 0 0 0 num 1 num 1 num 1 num 1 | empty | vec 0 0 0 | - | 1
quellan_find_best_web_subdue_position__vector3d__vector3d__num__num__num | vec 0 0 0 vec 0 1 0 num 1 num 1 num 1 | empty | vec 0 0 0 | - | 1
quellan_inc_combo_counter__num | num 1 | empty | none | - | 1
quellan_set_combo_counter__num | num 4 | empty | none | - | 1
quellan_set_combo_stat_achieved__num | num 2 | empty | none | - | 1
)";

TEST(HeroControlNativeRows, WithoutAHeroEachNativeTakesItsArguments) {
  native_case_run_table(no_hero_rows, hero_control_natives());
}

}  // namespace

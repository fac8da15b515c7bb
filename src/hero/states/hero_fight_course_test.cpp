// The fight: on recorded pad input the hero locks on to the arena's enemy
// and lands a three-hit light combo on him, all through his state machine
// on the kit's reference graph, the kit's combat moves playing on his
// animation logic and each hit going through the enemy's damage interface.
// The arena has no team table, so the test gives one: fighters of different
// teams hate each other. No damage setting names a meter reward yet, so the
// hits pay none (plr_combat_state_test pays one through the combat state).

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "core/base/service_table.h"
#include "entity/actor/actor_services.h"
#include "entity/events/event_callback.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/hero_kit/anims/hero_als.h"
#include "hero/interface/hero_globals.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/player_interface_setup.h"
#include "hero/states/ground/hero_ground_course_test_support.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "hero/states/hero_state_support.h"
#include "interfaces/combo_interface.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/player/player_interface.h"
#include "resources/handlers/resource_handler.h"

namespace {

using hero_ground_test::course_driver;
using hero_ground_test::ground_rig;
using namespace hero_ground_course;
namespace l = hero_arena_layout;

const std::vector<std::string> fight_nodes = {"standing", "combat", "jump_launch", "jump_fly", "falling"};


// The ground hits the hero heard.
int32_t ground_hits = 0;
void note_ground_hit(event*, uint32_t, uint32_t) { ++ground_hits; }

struct fight_note {
  int32_t id = 0;
  uint32_t als = 0;
  int32_t enemy_hp = 0;
  int32_t combo = 0;
  entity_handle lock = 0;
};

class HeroFight : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero_ground_test::bind_rig_classes();
    reset_hero_globals();
    teams = std::make_unique<scoped_install<actor_ai_services>>(actor_ai, teams_hating_each_other());
    ground_hits = 0;
  }
  void TearDown() override {
    teams.reset();
    reset_hero_globals();
    resource_handler_table_reset();
    world_fixture::TearDown();
  }

  std::unique_ptr<ground_rig> make_rig() {
    hero_arena_options arena;
    arena.prop = arena.vehicle = false;
    arena.second_enemy = true;
    return std::make_unique<ground_rig>(fight_nodes, test_hero_options{}, hero_als_combat_states(), arena);
  }

  std::unique_ptr<scoped_install<actor_ai_services>> teams;
};

uint32_t h(const char* s) { return compute_string_hash(s); }

TEST_F(HeroFight, TheHeroLocksOnAndLandsAThreeHitLightCombo) {
  auto rig = make_rig();
  ASSERT_TRUE(rig->ok());
  // Four in front of the enemy, facing him.
  rig->place(vector3d(l::enemy_at.x, 1.0f, l::enemy_at.z - 4.0f), vector3d(0.0f, 0.0f, 1.0f));
  course_driver drive(*rig);
  damage_interface* enemy = damage_interface_of(rig->arena->enemy);
  ASSERT_NE(enemy, nullptr);
  const int32_t hp0 = enemy->hit_points.current;
  rig->hero->entity->add_callback(compute_string_hash("GROUND_HIT"), note_ground_hit, 0, false);

  std::vector<fight_note> notes;
  // The world frame ends each frame by settling the actors' motion, which
  // is where the hero's position is read from.
  rig->hero->entity->reset_motion();
  auto step = [&](const input_frame& in) {
    drive.frame(in);
    rig->hero->entity->reset_motion();
    fight_note n;
    n.id = state_id(*rig);
    n.als = rig->als->state();
    n.enemy_hp = enemy->hit_points.current;
    n.combo = rig->hero->combo != nullptr ? rig->hero->combo->hit_count : -1;
    n.lock = rig->hero->player->lock_target;
    notes.push_back(n);
  };
  for (int i = 0; i < 5; ++i) step(rest());
  // The lock-on: a tap of the focus button.
  step(rest().hold(button_l2));
  for (int i = 0; i < 3; ++i) step(rest());
  // Three presses of the light attack, a third of a second apart.
  for (int p = 0; p < 3; ++p) {
    step(rest().hold(button_square));
    for (int i = 0; i < 9; ++i) step(rest());
  }
  for (int i = 0; i < 40; ++i) step(rest());

  // The lock-on holds the enemy in front through the whole fight.
  for (size_t i = 6; i < notes.size(); ++i) ASSERT_EQ(notes[i].lock, rig->arena->enemy->handle) << "frame " << i;

  // The moves, in the order the logic played them: the ready pose, the
  // three light moves, the locomotion again.
  std::vector<uint32_t> played;
  for (const fight_note& n : notes)
    if (played.empty() || played.back() != n.als) played.push_back(n.als);
  const std::vector<uint32_t> expected = {h("Idle_Walk_Run"), h("Combat"), h("Combat_Light_1"), h("Combat_Light_2"),
                                          h("Combat_Light_3"), h("Idle_Walk_Run")};
  EXPECT_EQ(played, expected);
  // He fought in the combat state and came back to standing.
  EXPECT_EQ(notes.front().id, hero_state_standing);
  EXPECT_EQ(notes.back().id, hero_state_standing);
  EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [](const fight_note& n) { return n.id == hero_state_combat; }));

  // Each move hit once, in order: the combo counts each hit, the finisher
  // does twice the damage of the first two, and the hero heard a ground hit
  // for each.
  std::vector<int32_t> drops;
  std::vector<int32_t> combos;
  for (size_t i = 1; i < notes.size(); ++i) {
    if (notes[i].enemy_hp != notes[i - 1].enemy_hp) drops.push_back(notes[i - 1].enemy_hp - notes[i].enemy_hp);
    if (notes[i].combo != notes[i - 1].combo) combos.push_back(notes[i].combo);
  }
  ASSERT_EQ(drops.size(), 3u);
  EXPECT_GT(drops[0], 0);
  EXPECT_EQ(drops[1], drops[0]);
  EXPECT_EQ(drops[2], 2 * drops[0]);
  EXPECT_EQ(hp0 - enemy->hit_points.current, 4 * drops[0]);
  EXPECT_EQ(combos, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(ground_hits, 3);
  // The second enemy, behind the first, was never touched.
  EXPECT_EQ(damage_interface_of(rig->arena->second_enemy)->hit_points.current, hp0);
}

// The webcast leg: on recorded pad input the hero, standing before the
// second enemy, pulls him with the web yank; the yank is the webcast move,
// so his approach to the webcast target runs while it plays, and a light
// press timed inside it decides how the approach ends. A move script names
// the webcast target when the move begins; the test names it as one would.
struct webcast_row {
  const char* name;
  float distance;  // from the second enemy when the yank begins
  bool press;      // a light press once the approach runs
  int32_t result;  // the approach's result once decided
  bool strikes;    // the yank leads on to the webcast strike
};

class HeroFightWebcast : public HeroFight, public ::testing::WithParamInterface<webcast_row> {};

struct webcast_note {
  uint32_t als = 0;
  int32_t approach = 0;
  int32_t result = 0;
  int32_t second_hp = 0;
  int32_t combo = 0;
};

TEST_P(HeroFightWebcast, AWebYankApproachesTheSecondEnemyAndATimedLightPressDecidesIt) {
  const webcast_row& row = GetParam();
  auto rig = make_rig();
  ASSERT_TRUE(rig->ok());
  // The second enemy straight ahead; the first one behind the hero.
  rig->place(vector3d(l::second_enemy_at.x, 1.0f, l::second_enemy_at.z - row.distance), vector3d(0.0f, 0.0f, 1.0f));
  course_driver drive(*rig);
  quellan_dvx_player_interface* pi = rig->hero->player;
  damage_interface* first = damage_interface_of(rig->arena->enemy);
  damage_interface* second = damage_interface_of(rig->arena->second_enemy);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  const int32_t first_hp = first->hit_points.current;
  const int32_t second_hp = second->hit_points.current;
  rig->hero->entity->add_callback(compute_string_hash("GROUND_HIT"), note_ground_hit, 0, false);

  std::vector<webcast_note> notes;
  rig->hero->entity->reset_motion();
  auto step = [&](const input_frame& in) {
    drive.frame(in);
    rig->hero->entity->reset_motion();
    webcast_note n;
    n.als = rig->als->state();
    n.approach = pi->get_webcast_approach();
    n.result = pi->get_webcast_result();
    n.second_hp = second->hit_points.current;
    n.combo = rig->hero->combo != nullptr ? rig->hero->combo->hit_count : -1;
    notes.push_back(n);
  };
  for (int i = 0; i < 5; ++i) step(rest());
  pi->set_webcast_target(rig->arena->second_enemy->handle);
  // The yank: a press of the light ranged attack.
  step(rest().hold(button_circle));
  for (int i = 0; i < 30 && notes.back().approach != 1; ++i) step(rest());
  ASSERT_EQ(notes.back().approach, 1) << "the yank starts the approach";
  ASSERT_EQ(notes.back().als, h("Combat_Web_Yank"));
  step(rest());
  EXPECT_EQ(notes.back().approach, 1) << "still closing in without a press";
  if (row.press) step(rest().hold(button_square));
  const size_t decided_at = notes.size() - 1;
  for (int i = 0; i < 60 && !(state_id(*rig) == hero_state_standing && notes.back().approach == 0); ++i)
    step(rest());

  // The press decided the approach at once; it stayed so while the yank
  // played and was over once the yank had gone.
  EXPECT_EQ(notes[decided_at].result, row.result);
  EXPECT_EQ(notes[decided_at].approach, row.strikes ? 3 : row.press ? 2 : 1);
  for (size_t i = decided_at; i < notes.size() && notes[i].approach != 0; ++i)
    ASSERT_EQ(notes[i].result, row.result) << "frame " << i;
  EXPECT_EQ(notes.back().approach, 0);
  // The light press is the approach's light branch; the yank starts it on
  // the heavy one.
  EXPECT_EQ(pi->get_webcast_branch(), row.press ? 0 : 1);
  EXPECT_EQ(state_id(*rig), hero_state_standing);

  std::vector<uint32_t> played;
  for (const webcast_note& n : notes)
    if (played.empty() || played.back() != n.als) played.push_back(n.als);
  std::vector<uint32_t> expected = {h("Idle_Walk_Run"), h("Combat"), h("Combat_Web_Yank")};
  if (row.strikes) expected.push_back(h("Combat_Webcast_Strike"));
  expected.push_back(h("Idle_Walk_Run"));
  EXPECT_EQ(played, expected);

  // The yank's pull hit the second enemy once; the strike, harder, once
  // more. Each hit counted in the combo and was heard as a ground hit; the
  // first enemy was not touched.
  std::vector<int32_t> drops;
  std::vector<int32_t> combos;
  for (size_t i = 1; i < notes.size(); ++i) {
    if (notes[i].second_hp != notes[i - 1].second_hp) drops.push_back(notes[i - 1].second_hp - notes[i].second_hp);
    if (notes[i].combo != notes[i - 1].combo) combos.push_back(notes[i].combo);
  }
  const size_t hits = row.strikes ? 2u : 1u;
  ASSERT_EQ(drops.size(), hits);
  EXPECT_GT(drops[0], 0);
  if (row.strikes) {
    EXPECT_GT(drops[1], drops[0]);
  }
  EXPECT_EQ(combos, row.strikes ? (std::vector<int32_t>{1, 2}) : (std::vector<int32_t>{1}));
  EXPECT_EQ(ground_hits, static_cast<int32_t>(hits));
  EXPECT_EQ(second_hp - second->hit_points.current, drops[0] + (row.strikes ? drops[1] : 0));
  EXPECT_EQ(first->hit_points.current, first_hp);
}

const webcast_row webcast_rows[] = {
    {"PressedInRangeStrikes", 4.0f, true, 2, true},
    {"PressedTooFarIsBlocked", 6.0f, true, 4, false},
    {"NoPressStaysUnresolved", 4.0f, false, 0, false},
};
std::string webcast_row_name(const ::testing::TestParamInfo<webcast_row>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Presses, HeroFightWebcast, ::testing::ValuesIn(webcast_rows), webcast_row_name);

}  // namespace

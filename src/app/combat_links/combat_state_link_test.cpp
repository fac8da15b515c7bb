#include "app/combat_links/combat_state_link.h"

#include <gtest/gtest.h>

#include "app/ai_links/ai_world_link.h"
#include "ai/combat/hits/attack_hit.h"
#include "ai/combat/moves/move_camera.h"
#include "ai/combat/moves/move_start.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/combat/combat_hero_services.h"
#include "hero/cameras/camera_switch.h"
#include "ai/combat/moves/strength_test_start.h"
#include "ai/framework/combat/combo_move_data.h"
#include "core/strings/string_hash.h"
#include "interfaces/damage/damage_frame.h"
#include "ai/framework/combat/combat_state.h"
#include "interfaces/base/interfaces_ai.h"
#include "hero/challenges/strength_test_record.h"
#include "hero/interface/hero_move_start.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "physics/collision/queries/query_test_support.h"
#include "world/missions/quests/quest_manager.h"

namespace {

class combat_state_link : public query_test::query_fixture {
 protected:
  void TearDown() override {
    remove_ai_world_services();
    remove_combat_state_services();
    remove_actor_ai_services();
    set_strength_test_in_progress(false);
    query_fixture::TearDown();
  }
};

// Once the app has lent them, the combat states' strength-test flag is the
// challenges' own and their floor probe finds a roof below through the
// physics area's line check, and nothing past its depth.
TEST_F(combat_state_link, TheStrengthTestFlagAndTheFloorProbeReachTheirSystems) {
  const city_building& b = city->building(city->centre_region(), 0);
  const vector3d above(b.centre[0], 60, b.centre[2]);
  vector3d hit(9, 9, 9);
  EXPECT_FALSE(ai_world().probe_floor_below(nullptr, above, 200.0f, &hit));
  set_strength_test_in_progress(true);
  EXPECT_FALSE(combat_hero().strength_test_active()) << "not lent yet";

  install_combat_state_services();
  install_ai_world_services();
  EXPECT_TRUE(combat_hero().strength_test_active());
  combat_hero().set_strength_test_active(false);
  EXPECT_EQ(strength_test_in_progress.load(), 0);
  ASSERT_TRUE(ai_world().probe_floor_below(nullptr, above, 200.0f, &hit));
  EXPECT_FLOAT_EQ(hit.y, 2 * b.centre[1]);
  EXPECT_FALSE(ai_world().probe_floor_below(nullptr, above, 60.0f - 2 * b.centre[1] - 1.0f, &hit));
}

// The damage path's dodge and block questions reach the AI's answers while
// the AI's services are in, and the attack hits' meter step the hero's
// meters while the app lends it.
TEST_F(combat_state_link, TheDamagePathsDefenceQuestionsAreTheAisAndTheHitMeterIsLent) {
  EXPECT_NE(interfaces_ai().try_dodge, &ai_defence_try_dodge);
  install_actor_ai_services();
  EXPECT_EQ(interfaces_ai().try_dodge, &ai_defence_try_dodge);
  EXPECT_EQ(interfaces_ai().try_block, &ai_defence_try_block);
  install_combat_state_services();
  EXPECT_NE(combat_hero().add_to_hero_meter, nullptr);
  remove_combat_state_services();
  remove_actor_ai_services();
  EXPECT_NE(interfaces_ai().try_dodge, &ai_defence_try_dodge);
  EXPECT_FALSE(interfaces_ai().try_block(nullptr, nullptr, 1, nullptr, nullptr, 0, 0, 4));
}

// A started combat move reaches the quest manager once the app lends the
// note, which sets the flag the quests' next frame takes.
TEST_F(combat_state_link, AStartedCombatMoveIsNotedByTheQuestManager) {
  quest_manager quests;
  quest_manager* was = g_quest_manager;
  g_quest_manager = &quests;
  ai_world().note_combat_move(nullptr);
  EXPECT_FALSE(quests.combat_move_noted.load());
  install_combat_state_services();
  install_ai_world_services();
  ai_world().note_combat_move(nullptr);
  EXPECT_TRUE(quests.combat_move_noted.load());
  g_quest_manager = nullptr;
  ai_world().note_combat_move(nullptr);
  g_quest_manager = was;
}

// A move's camera switch made in a fighter's job waits in the camera
// switch's queue, and counts as made for the next question; taking the
// services back drops what is still waiting.
TEST_F(combat_state_link, AMoveCameraSwitchIsQueuedForTheCameraSwitch) {
  install_combat_state_services();
  EXPECT_FALSE(combat_hero().is_animated_camera_enabled());
  combat_hero().set_animated_camera_enabled(true, 0, 0.25f, 0, 0, true);
  EXPECT_TRUE(combat_hero().is_animated_camera_enabled());
  EXPECT_TRUE(animated_camera_requested(nullptr));
  remove_combat_state_services();
  EXPECT_FALSE(animated_camera_requested(nullptr));
  EXPECT_FALSE(combat_hero().is_animated_camera_enabled());
}

// A move's strength test names its kind and buttons by the challenges' own
// tables; a slow-time move holds the stun timers.
TEST_F(combat_state_link, StrengthTestNamesAndTheSlowDownReachTheirSystems) {
  install_combat_state_services();
  install_ai_world_services();
  struct row {
    const char* type;
    const char* left;
    const char* finisher;
    float kind, left_button, finisher_button;
  } rows[] = {
      {"wiggle_stick", "GAMEPAD_R_AXIS_R", "GAMEPAD_D_AXIS_R", 6, 20, 24},
      {"two_button_alternator", "GAMEPAD_X", "GAMEPAD_SQUARE", 0, 1, 2},
      {"no_such_kind", "control_null", "no_such_button", 4, 1, 2},
  };
  for (const row& r : rows) {
    combo_move_data move;
    move.params().set_hash(compute_string_hash("strength_test_type"), compute_string_hash(r.type));
    move.params().set_hash(compute_string_hash("strength_test_left_button_type"), compute_string_hash(r.left));
    move.params().set_hash(compute_string_hash("strength_test_finisher_button_type"),
                           compute_string_hash(r.finisher));
    float settings[strength_test_setting::count];
    read_strength_test_settings(&move, settings);
    EXPECT_EQ(settings[strength_test_setting::kind], r.kind) << r.type;
    EXPECT_EQ(settings[strength_test_setting::left_button], r.left_button) << r.left;
    EXPECT_EQ(settings[strength_test_setting::right_button], 3.0f) << "GAMEPAD_CIRCLE";
    EXPECT_EQ(settings[strength_test_setting::finisher_button], r.finisher_button) << r.finisher;
  }

  void* test = combat_hero().create();
  ASSERT_NE(test, nullptr);
  combat_hero().set_finisher_range(test, 0.9f, 0.7f, 2);
  EXPECT_TRUE(static_cast<strength_test_record*>(test)->has_finisher_window());
  combat_hero().destroy(test);

  const int32_t paused = stun_pause_count();
  ai_world().set_global_slowdown(true);
  ai_world().set_global_slowdown(true);
  EXPECT_EQ(stun_pause_count(), paused + 2);
  ai_world().set_global_slowdown(false);
  ai_world().set_global_slowdown(false);
  ai_world().set_global_slowdown(false);
  EXPECT_EQ(stun_pause_count(), 0);
}

}  // namespace

namespace {

// An entity marked as the hero, carrying the hero's own player interface.
struct test_hero {
  test_hero() : body(string_hash("HERO"), entity_base::flag_visible) {
    body.set_hero(true);
    pi = new quellan_dvx_player_interface();
    pi->owner = &body;
    body.interfaces = new entity_interface_table();
    interface_table_insert(body.interfaces, pi);
  }
  entity body;
  quellan_dvx_player_interface* pi;
};

// The damage path asks the hero whether he blocks: his guard answers. While
// he blocks, each attack is recorded (the move's damage, summed while the
// chain goes on, and the attacker as the one the counter strikes back at);
// once he stops, the attack lands and the chain ends.
TEST_F(combat_state_link, TheHeroBlocksThroughHisOwnGuard) {
  install_actor_ai_services();
  install_combat_state_services();
  test_hero hero;
  entity attacker(string_hash("THUG"), entity_base::flag_visible);
  combo_move_data move;
  move.flags[1] |= 0x80000000u;  // the damage comes from the move's value
  move.params().set_int(compute_string_hash("damage"), 30);
  const auto try_block = [&] {
    return interfaces_ai().try_block(&hero.body, &attacker, 1, &move, nullptr, 0, 0, 4);
  };

  EXPECT_FALSE(try_block()) << "not blocking";
  hero.pi->block_flags[0] = 1;
  ASSERT_TRUE(try_block());
  EXPECT_EQ(hero.pi->block_handles[0], attacker.handle);
  EXPECT_EQ(hero.pi->get_counter_attacker(), attacker.handle);
  EXPECT_FLOAT_EQ(hero.pi->block_values[1], 30.0f);
  ASSERT_TRUE(try_block());
  EXPECT_FLOAT_EQ(hero.pi->block_values[1], 60.0f);

  hero.pi->block_flags[0] = 0;
  EXPECT_FALSE(try_block());
  EXPECT_EQ(hero.pi->block_flags[2], 0) << "the chain ends";

  hero.pi->block_flags[0] = 1;
  ASSERT_TRUE(try_block());
  EXPECT_FLOAT_EQ(hero.pi->block_values[1], 30.0f) << "a new chain";

  // Only the hero's interface guards: an entity that is not the hero, with
  // the same interface, does not block.
  hero.body.set_hero(false);
  EXPECT_FALSE(try_block());
}

// A move start leaves its three classes and its first target in the hero's
// interface; the recovery time it reads and raises is his, 0 for anyone
// else.
TEST_F(combat_state_link, AMoveStartLeavesItsClassesTargetAndRecoveryInTheHero) {
  install_combat_state_services();
  test_hero hero;
  hero_move_start_clear(*hero.pi);
  entity target(string_hash("THUG"), entity_base::flag_visible);
  combat_hero().set_move_start(&hero.body, true, false, true, target.handle);
  const hero_move_start_record& r = hero_move_start(*hero.pi);
  EXPECT_EQ(r.move_class[0], 1);
  EXPECT_EQ(r.move_class[1], 0);
  EXPECT_EQ(r.move_class[2], 1);
  EXPECT_EQ(hero.pi->combat_target, target.handle);
  combat_hero().set_move_start(&hero.body, false, true, false, 0);
  EXPECT_EQ(r.move_class[0], 0);
  EXPECT_EQ(r.move_class[1], 1);
  EXPECT_EQ(hero.pi->combat_target, 0u);

  EXPECT_FLOAT_EQ(combat_hero().get_recovery_time(&hero.body), 0.0f);
  combat_hero().set_recovery_time(&hero.body, 1.25f);
  EXPECT_FLOAT_EQ(combat_hero().get_recovery_time(&hero.body), 1.25f);
  EXPECT_FLOAT_EQ(r.recovery_time, 1.25f);

  entity other(string_hash("OTHER"), entity_base::flag_visible);
  combat_hero().set_move_start(&other, true, true, true, target.handle);
  combat_hero().set_recovery_time(&other, 3.0f);
  EXPECT_FLOAT_EQ(combat_hero().get_recovery_time(&other), 0.0f);
  EXPECT_FLOAT_EQ(combat_hero().get_recovery_time(nullptr), 0.0f);
  EXPECT_EQ(r.move_class[0], 0);
}

}  // namespace

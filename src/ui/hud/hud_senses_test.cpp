/*
 * Switches the sense view on and off and asks for glow colours, checking the answers against
 * expected values. The first fixture hangs two counting callbacks on a plain entity and reads
 * sounds back from two logs, the engine's call log and the sound objects' own, so a sound that
 * takes the wrong route shows. The second puts a hero into the game state and actors on chosen
 * teams at chosen distances, then changes his target between questions. The flag, logs, team
 * relations and glow records are global, so the fixtures set or empty them around each test.
 */
#include "ui/hud/hud_senses.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/game_sound_objects.h"
#include "common/call_log.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity.h"
#include "entity/model/entity_names.h"
#include "entity/model/entity_test_support.h"
#include "entity/model/services/game_state.h"
#include "interfaces/sound/sound_interface.h"
#include "ai/framework/ai_actor_test_support.h"
#include "ai/teams/ai_team_relations.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "ui/root/ui_game_links.h"
#include "ui/hud/hud_test_state.h"

namespace {

// Slot 0 counts SENSES_ENTERED and slot 1 SENSES_EXITED: the number given to add_callback comes
// back as the callback's third argument.
uint32_t g_heard[2];
void hear(event*, uint32_t, uint32_t which) { ++g_heard[which]; }

// The sense sounds the global sound object was asked for, in order.
std::vector<std::string> global_sounds() {
  std::vector<std::string> out;
  for (const platform::call_record& r : platform::call_log_snapshot())
    if (r.channel == "engine" && r.call == "sound_post_event") out.push_back(r.args);
  return out;
}

// The posts the hero's own sound object made of one name.
int hero_posts(const char* name) {
  // The log keeps hashed names, so the wanted name is hashed before it is compared; calls of
  // another kind on the same name are not counted.
  int n = 0;
  for (const sound_object_call& c : sound_object_calls())
    if (c.kind == sound_object_call::post && c.name == string_hash(name).value) ++n;
  return n;
}

class HudSenses : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    g_heard[0] = g_heard[1] = 0;
    g_ui_senses_hud_force = false;
    hero = std::make_unique<entity>(string_hash("sense_hero"), 0u);
    hero->add_callback(event_id::SENSES_ENTERED, hear, 0, false);
    hero->add_callback(event_id::SENSES_EXITED, hear, 1, false);
    // Both logs are emptied after the hero is built, so nothing his making logged, or an earlier
    // test left, is counted.
    platform::call_log_clear();
    sound_object_calls_clear();
  }
  void TearDown() override {
    // The hero goes while the fixture's world still stands; the flag is a plain global and would
    // otherwise stay set for the next test.
    hero.reset();
    g_ui_senses_hud_force = false;
    world_fixture::TearDown();
  }
  std::unique_ptr<entity> hero;
};

// Entering and leaving: the flag follows, the hero hears each switch, and
// only the sounded form makes a sound, on the global object while the hero
// has no voice of his own.
TEST_F(HudSenses, TheViewsFlagEventsAndSoundsFollowEachSwitch) {
  struct step {
    bool on, with_sound;
    bool flag;
    // Running totals, as neither the counters nor the log are emptied between steps: the third
    // step enters for the second time, so entered is 2, while the sound list still holds the two
    // names of the sounded steps.
    uint32_t entered, exited;
    std::vector<std::string> sounds;
  };
  const step steps[] = {
      {true, true, true, 1, 0, {"start_quellsense"}},
      {false, true, false, 1, 1, {"start_quellsense", "exit_quellsense"}},
      {true, false, true, 2, 1, {"start_quellsense", "exit_quellsense"}},
      {false, false, false, 2, 2, {"start_quellsense", "exit_quellsense"}},
  };
  for (const step& s : steps) {
    SCOPED_TRACE(std::string(s.on ? "enter" : "exit") + (s.with_sound ? " with sound" : " silent"));
    if (s.on)
      hud_senses_start(hero.get(), s.with_sound);
    else
      hud_senses_end(hero.get(), s.with_sound);
    EXPECT_EQ(g_ui_senses_hud_force, s.flag);
    EXPECT_EQ(g_heard[0], s.entered);
    EXPECT_EQ(g_heard[1], s.exited);
    EXPECT_EQ(global_sounds(), s.sounds);
  }
}

TEST_F(HudSenses, AHeroWithAVoiceHearsTheSoundsOnItAndWithoutAHeroOnlyTheSoundIsLeft) {
  create_sound_interface_on_demand(hero.get());
  hud_senses_start(hero.get(), true);
  hud_senses_end(hero.get(), true);
  EXPECT_EQ(hero_posts("start_quellsense"), 1);
  EXPECT_EQ(hero_posts("exit_quellsense"), 1);
  EXPECT_TRUE(global_sounds().empty());

  // With no hero there is nobody to hear the event, so the count stays at the 1 of the first
  // start.
  hud_senses_start(nullptr, true);
  EXPECT_TRUE(g_ui_senses_hud_force);
  EXPECT_EQ(global_sounds(), std::vector<std::string>{"start_quellsense"});
  EXPECT_EQ(g_heard[0], 1u);
}

// ---- the glow ----

// The hero: an AI actor of team 1 with a player interface whose target the
// test sets; team 1 hates 2, likes 3 and is indifferent to 5.
class QuellSenseGlow : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    ai_team_relations_init();
    ai_team_set_hates(1, 2);
    ai_team_set_likes(1, 3);
    // Both relations are cleared for team 5, so its indifference does not hang on what
    // ai_team_relations_init sets up.
    ai_team_clear_hates(1, 5);
    ai_team_clear_likes(1, 5);
    hero = std::make_unique<ai_test::ai_actor>("glow_hero", 1u);
    hero->interfaces = new entity_interface_table();
    player = new hud_test::test_player();
    interface_table_insert(hero->interfaces, player);
    player->owner = hero.get();
    game_state_record with_hero = g_game_state;
    with_hero.hero = hero.get();
    game_.emplace(with_hero);
    // The services are copied first, so just hero_fighting is replaced and the other links stay as
    // they were.
    ui_game_services not_fighting = ui_game_links();
    not_fighting.hero_fighting = [] { return false; };
    ui_game_links.install(not_fighting);
  }
  void TearDown() override {
    // The glow records go before the actors whose handles they hold. The game state is put back
    // before the hero is deleted, so it is not left pointing at a dead one, and his interface
    // table is emptied, deleted and set to null before his own destructor runs.
    quell_sense_clear_all();
    ui_game_links.reset();
    game_.reset();
    others.clear();
    hero->interfaces->clear();
    delete hero->interfaces;
    hero->interfaces = nullptr;
    hero.reset();
    ai_team_relations_init();
    world_fixture::TearDown();
  }
  // The distance is laid along x from the origin, and the fixture gives the hero no position of
  // his own. The vector holds pointers, so an address handed out stays good when a later call
  // makes it grow.
  ai_test::ai_actor* actor_at(uint32_t team, float distance) {
    others.push_back(std::make_unique<ai_test::ai_actor>("glow_other", team));
    others.back()->set_abs_position(vector3d(distance, 0.0f, 0.0f));
    return others.back().get();
  }
  std::vector<float> glow(const entity_base* e) {
    std::vector<float> c(4);
    quell_sense_glow(c.data(), e->handle);
    return c;
  }
  std::unique_ptr<ai_test::ai_actor> hero;
  hud_test::test_player* player = nullptr;
  std::vector<std::unique_ptr<ai_test::ai_actor>> others;
  std::optional<scoped_game_state> game_;
};

void expect_colour(const std::vector<float>& got, std::vector<float> want, const char* what) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-6f) << what << " " << i;
}

TEST_F(QuellSenseGlow, teams_and_distance_choose_the_colour_and_the_target_scales_it) {
  // 20 and 50 lie on either side of quell_sense_near_distance (35), so two actors of the same team
  // get different colours.
  ai_test::ai_actor* near_enemy = actor_at(2, 20.0f);
  ai_test::ai_actor* far_enemy = actor_at(2, 50.0f);
  ai_test::ai_actor* ally = actor_at(3, 10.0f);
  ai_test::ai_actor* neutral = actor_at(5, 10.0f);
  ai_test::ai_actor* teamless = actor_at(20, 10.0f);
  struct row {
    const entity_base* who;
    entity_handle target;
    // The colour after scaling: the fourth values 5, 3 and 7 are an alpha of 1 times
    // emphasis_scale's factors. Halving the far target's 2.0 and 0.2 gives 1.0 and 0.1, not the
    // far colour's 0.8 and 0.2, so a targeted hostile starts from a colour of its own. All zeros
    // stay zero under any factor.
    std::vector<float> want;
    const char* what;
  } rows[] = {
      {near_enemy, 0, {1.0f, 0.0f, 0.1f, 5.0f}, "near enemy, no target"},
      {near_enemy, ally->handle, {0.5f, 0.0f, 0.05f, 3.0f}, "near enemy, another target"},
      {far_enemy, 0, {0.8f, 0.2f, 0.0f, 5.0f}, "far enemy beyond 35"},
      {far_enemy, far_enemy->handle, {2.0f, 0.2f, 0.0f, 7.0f}, "far target"},
      {near_enemy, near_enemy->handle, {2.0f, 0.0f, 0.0f, 7.0f}, "near target"},
      {ally, 0, {0.1f, 0.1f, 1.0f, 5.0f}, "ally"},
      {neutral, 0, {0.0f, 0.0f, 0.0f, 0.0f}, "neither liked nor hated"},
      {teamless, 0, {0.0f, 0.0f, 0.0f, 0.0f}, "team 20"},
  };
  for (const row& r : rows) {
    // test_player answers get_current_target with this field, so each row changes the target
    // without rebuilding the hero; 0 is no target.
    player->lock_on_target = r.target;
    expect_colour(glow(r.who), r.want, r.what);
  }
  // Still a team 2 actor at 20 units, so the green shows that the state name counts ahead of the
  // team's colour.
  near_enemy->core->current_state_name = string_hash("puppet_facing_state").value;
  player->lock_on_target = 0;
  expect_colour(glow(near_enemy), {0.1f, 1.0f, 0.1f, 5.0f}, "a puppet glows green");
  entity prop(string_hash("glow_prop"), 0u);
  expect_colour(glow(&prop), {0.0f, 0.0f, 0.0f, 0.0f}, "no AI, no glow");
  EXPECT_FALSE(quell_sense_has_glow(prop.handle));
  EXPECT_TRUE(quell_sense_has_glow(ally->handle));
}

TEST_F(QuellSenseGlow, a_script_colour_is_clamped_and_used_only_at_level_4) {
  ai_test::ai_actor* enemy = actor_at(2, 20.0f);
  quell_sense_set_glow_colour(enemy->handle, 2.0f, -1.0f, 0.5f, false);
  QuellySenseColorInfo* r = quell_sense_find(enemy->handle);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->level, 0) << "a new record keeps level 0";
  expect_colour(std::vector<float>(r->colour, r->colour + 4), {1.0f, 0.0f, 0.5f, 1.0f}, "stored");
  // While a record exists it replaces the team colour, even at level 0: black stays black and
  // alpha 1 x 5 gives 5. The stored colour is kept meanwhile and shows once the level is 4.
  expect_colour(glow(enemy), {0.0f, 0.0f, 0.0f, 5.0f}, "below level 4: black with alpha 1, scaled");
  quell_sense_set_level(enemy->handle, 4, false);
  expect_colour(glow(enemy), {1.0f, 0.0f, 0.5f, 5.0f}, "level 4: its own colour");
  EXPECT_EQ(quell_sense_find(enemy->handle), r) << "one record per entity";
  quell_sense_clear(enemy->handle);
  EXPECT_EQ(quell_sense_find(enemy->handle), nullptr);
  expect_colour(glow(enemy), {1.0f, 0.0f, 0.1f, 5.0f}, "back to the team colour");

  entity prop(string_hash("glow_prop"), 0u);
  quell_sense_set_level(prop.handle, 4, true);
  EXPECT_EQ(quell_sense_find(prop.handle), nullptr) << "only actors get records";
}

}  // namespace

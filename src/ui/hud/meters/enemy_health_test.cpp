/*
 * Steps the health bars through hand-picked frame times and checks their slide state, position,
 * values and drawn meshes. The fixture fills a two-entry character table and makes five actors; a
 * test points the hero at one of them, runs the manager's update and reads the bar's public
 * fields. The first tests drive single bars without a manager, later ones go through the manager,
 * the front end's ally bar and the life-bar hooks. The table and the hero are reached through
 * globals, so setup must come before any bar looks up an icon.
 */
#include "ui/hud/meters/enemy_health.h"

#include <gtest/gtest.h>

#include "audio/game_sound_objects.h"
#include "ui/hud/hud_test_support.h"
#include "ui/hud/ui_character_info_table.h"
#include "ui/root/ui_front_end.h"

namespace {

using S = IGO3DSlideableWidget;

class EnemyHealth : public hud_test::hud_fixture {
 protected:
  void SetUp() override {
    hud_fixture::SetUp();
    // Two characters: the grunt "thug" of variant "b" and the boss "ogre".
    ui_character_info thug;
    // The list position SetIcon takes. value_a and value_b come back as the portrait's texture
    // offset, and value_c as its frame: 3 selects "portrait_enemy_03".
    thug.index = 0;
    thug.value_a = 0.25f;
    thug.value_b = 0.5f;
    thug.value_c = 3;
    // The key is the hash of "thug" and "b" joined; "thug" alone has no entry.
    table.add(compute_string_hash("thugb"), thug);
    ui_character_info ogre;
    ogre.index = 1;
    ogre.value_c = 6;
    ogre.value_a = 0.75f;
    table.add(compute_string_hash("ogre"), ogre);
    // Points at a fixture member, so TearDown has to clear it before the fixture object dies.
    g_ui_character_info_table = &table;
    // Made once the handle table exists.
    for (auto* a : {&hero_, &target_, &other_, &boss_, &stranger_}) *a = std::make_unique<hud_test::test_actor>();
    hero = hero_.get();
    target = target_.get();
    other = other_.get();
    boss = boss_.get();
    stranger = stranger_.get();
    hero->make_player();
    hud_test::g_hero = hero;
    target->set_script_string("Combat_ID", "thug");
    target->set_script_string("Variant_ID", "b");
    // Same key as target: switching between the two changes the entity but not the portrait.
    other->set_script_string("Combat_ID", "thug");
    other->set_script_string("Variant_ID", "b");
    boss->set_script_string("Combat_ID", "ogre");
    // The boss display keys on the Combat_ID alone.
    boss->set_script_string("Variant_ID", "x");
  }
  void TearDown() override {
    // The actors are freed here because, as members, they would otherwise outlive the base
    // TearDown, while they were made after the base SetUp.
    for (auto* a : {&hero_, &target_, &other_, &boss_, &stranger_}) a->reset();
    g_ui_character_info_table = nullptr;
    hud_fixture::TearDown();
  }
  // Null writes handle 0, which means no combat target.
  void aim(hud_test::test_actor* at) { hero->player->combat_target = at != nullptr ? at->handle : 0; }

  ui_character_info_table table;
  std::unique_ptr<hud_test::test_actor> hero_, target_, other_, boss_, stranger_;
  hud_test::test_actor* hero = nullptr;
  hud_test::test_actor* target = nullptr;
  hud_test::test_actor* other = nullptr;
  hud_test::test_actor* boss = nullptr;
  // Gets no Combat_ID, so no character entry can be found for it.
  hud_test::test_actor* stranger = nullptr;
};

TEST_F(EnemyHealth, BarsSlideInOverTheirSlideTimesAndOutOnlyOnceShown) {
  struct row {
    const char* what;
    float slide;
  };
  IGO3DEnemyHealthWidget enemy;
  IGO3DGruntHealthWidget grunt;
  for (auto [bar, slide] : {std::pair<IGO3DEnemyHealthWidget*, float>{&enemy, 0.35f}, {&grunt, 0.5f}}) {
    SCOPED_TRACE(slide);
    bar->Init();
    bar->ParkOffScreen();
    EXPECT_FLOAT_EQ(bar->GetX(), 200.0f);
    EXPECT_FALSE(bar->IsVisible());
    bar->SetShown(true);
    // This frame both starts the slide and counts towards it: for the enemy bar 0.1 + 0.24 = 0.34
    // s is still short of 0.35, and 0.02 more completes it. The grunt bar goes 0.1 + 0.39 = 0.49,
    // then 0.51 against 0.5.
    bar->Update(0.1f);
    EXPECT_EQ(bar->slide_state, S::slide_sliding_in);
    EXPECT_TRUE(bar->IsVisible());
    // The request turns off while it slides in: it keeps sliding in.
    bar->SetShown(false);
    bar->Update(slide - 0.1f - 0.01f);
    EXPECT_EQ(bar->slide_state, S::slide_sliding_in);
    bar->Update(0.02f);
    EXPECT_EQ(bar->slide_state, S::slide_shown);
    EXPECT_FLOAT_EQ(bar->GetX(), bar->home.x);
    // A frame of zero length is enough, as the decision to leave depends on the state and the
    // request, not on elapsed time.
    bar->Update(0.0f);
    EXPECT_EQ(bar->slide_state, S::slide_sliding_out) << "only now it slides out";
  }
}

TEST_F(EnemyHealth, ANewTargetBringsASlidingOutBarBackAtOnce) {
  IGO3DEnemyHealthWidget bar;
  bar.Init();
  bar.ParkOffScreen();
  bar.SetShown(true);
  // Longer than the 0.35 s slide, so the bar arrives in one step.
  bar.Update(0.5f);
  bar.Update(0.0f);
  ASSERT_EQ(bar.slide_state, S::slide_shown);
  bar.SetShown(false);
  bar.Update(0.1f);
  ASSERT_EQ(bar.slide_state, S::slide_sliding_out);
  // The request alone does not turn the bar round; it takes the request together with the
  // changed-target flag set below.
  bar.SetShown(true);
  bar.Update(0.1f);
  EXPECT_EQ(bar.slide_state, S::slide_sliding_out) << "the same target: it finishes sliding out";
  bar.MarkTargetChanged(true);
  bar.Update(0.0f);
  EXPECT_EQ(bar.slide_state, S::slide_sliding_in);
  // The flag lasts for one update, so it must be marked again for each change of target.
  EXPECT_EQ(bar.target_changed, 0) << "cleared at the end of the update";
}

TEST_F(EnemyHealth, TheDrainStartsOnTheDropsOwnFrame) {
  IGO3DEnemyHealthWidget bar;
  // A rise from the initial 0, which puts the trailing part at 0.8 as well; the fall below then
  // trails from there.
  bar.SetValue(0.8f);
  EXPECT_FALSE(bar.trailing) << "a rise snaps";
  bar.SetValue(0.5f);
  bar.Update(0.1f);
  // The drain runs at 0.22 per second, so 0.1 s takes 0.8 to 0.778, without a delay after the
  // fall.
  EXPECT_NEAR(bar.trailing_value, 0.8f - 0.22f * 0.1f, 1e-6f);
  bar.SetValue(0.45f);
  EXPECT_NEAR(bar.trailing_value, 0.8f - 0.022f, 1e-6f) << "a second fall keeps the running drain";
  // Takes effect at once, with no update in between: the trailing part jumps from 0.778 to the
  // value, 0.45.
  bar.MarkTargetChanged(true);
  EXPECT_FALSE(bar.trailing);
  EXPECT_FLOAT_EQ(bar.trailing_value, 0.45f);
}

TEST_F(EnemyHealth, OnlyTheChosenPortraitAndOneBarSetDraw) {
  IGO3DEnemyHealthWidget bar;
  auto meshes = give_meshes(bar, "ui_hud_enemy_model");
  bar.SetIcon(0);
  EXPECT_EQ(bar.portrait_frame, 3);
  bar.SetValue(1.0f);
  // A fall from full with no update after it, so the trailing part is still 1.0 when the bars are
  // drawn.
  bar.SetValue(0.6f);
  for (uint8_t large : {uint8_t{0}, uint8_t{1}}) {
    SCOPED_TRACE(int{large});
    bar.large = large;
    const auto drawn = draw(bar);
    ASSERT_EQ(drawn.size(), 4u) << "a portrait and the three members of one bar";
    const auto* portrait = find(drawn, "portrait_enemy_03");
    ASSERT_NE(portrait, nullptr);
    EXPECT_FLOAT_EQ(portrait->value(mesh_param.texture_offset, 0), 0.25f);
    EXPECT_FLOAT_EQ(portrait->value(mesh_param.texture_offset, 1), 0.5f);
    const char* set = large ? "bar_health_enemy_lg" : "bar_health_enemy_sm";
    const auto* top = find(drawn, std::string(set) + "_meter_top");
    const auto* base = find(drawn, std::string(set) + "_meter_base");
    const auto* stroke = find(drawn, std::string(set) + "_stroke");
    ASSERT_NE(top, nullptr);
    ASSERT_NE(base, nullptr);
    ASSERT_NE(stroke, nullptr);
    // The bar passes 1 - value to its offset: with a texture span of -0.5, a value of 0.6 gives
    // -0.5 x 0.4 = -0.2, and a full bar gives 0.
    EXPECT_FLOAT_EQ(top->value(mesh_param.texture_offset, 0), -0.5f * (1.0f - 0.6f));
    EXPECT_FLOAT_EQ(base->value(mesh_param.texture_offset, 0), 0.0f) << "the trailing part is still full";
    // The outline does not move with the value, so it must carry no offset at all.
    EXPECT_FALSE(stroke->has(mesh_param.texture_offset));
  }
  bar.SetIcon(7);  // no character at that position
  EXPECT_EQ(bar.portrait_frame, -1);
  const auto drawn = draw(bar);
  for (const auto& d : drawn) EXPECT_EQ(d.name.find("portrait"), std::string::npos) << d.name;
}

TEST_F(EnemyHealth, TheEnemyBarFollowsTheTargetAndATargetChangeSnapsTheDrain) {
  IGO3DEnemyHealthManager m;
  // Health here is out of 100, so 80 reads as 0.8.
  target->set_health(80);
  other->set_health(80);
  aim(target);
  m.Update(0.1f);
  EXPECT_EQ(m.enemy->shown, 1);
  EXPECT_FLOAT_EQ(m.enemy->value, 0.8f);
  EXPECT_EQ(m.enemy->portrait_frame, 3) << "the key of Combat_ID and Variant_ID joined";
  EXPECT_EQ(m.enemy->large, 0);
  target->set_health(40);
  m.Update(0.1f);
  ASSERT_TRUE(m.enemy->trailing);
  aim(other);
  m.Update(0.1f);
  EXPECT_FALSE(m.enemy->trailing) << "a new target ends the running drain";
  // The bar now holds the new target's 80 of 100, not a drain left over from the old target's fall
  // to 0.4.
  EXPECT_FLOAT_EQ(m.enemy->trailing_value, 0.8f);
  // A target without a character entry is not shown.
  aim(stranger);
  m.Update(0.1f);
  EXPECT_EQ(m.enemy->shown, 0);
  // Out of the fighting mode nothing is shown either.
  aim(target);
  // The target is valid and has an entry, so only the missing fighting mode can hide the bar.
  hud_test::g_fighting = false;
  m.Update(0.1f);
  EXPECT_EQ(m.enemy->shown, 0);
}

TEST_F(EnemyHealth, TheLockOnTargetStandsInForAMissingCombatTarget) {
  IGO3DEnemyHealthManager m;
  // No aim() call here: the combat target is left unset and the lock-on handle is the only one to
  // follow.
  hero->player->lock_on_target = target->handle;
  m.Update(0.1f);
  EXPECT_EQ(m.enemy->shown, 1);
}

TEST_F(EnemyHealth, InBossModeTheEnemyBarShowsTheBossAndTheGruntBarTheTarget) {
  IGO3DEnemyHealthManager m;
  boss->set_health(30);
  target->set_health(50);
  m.SetBossMode(true);
  m.SetBossEntity(boss->handle);
  aim(target);
  // Cleared first, so that the 0.3 read back below can only have been published by this update.
  sound_set_boss_health(0.0f);
  m.Update(0.1f);
  EXPECT_EQ(m.enemy->large, 1);
  EXPECT_FLOAT_EQ(m.enemy->value, 0.3f);
  EXPECT_FLOAT_EQ(sound_boss_health(), 0.3f);
  // The joined key would be "ogrex", which has no entry; frame 6 is reached only through "ogre".
  EXPECT_EQ(m.enemy->portrait_frame, 6) << "the boss's key is its Combat_ID alone";
  EXPECT_EQ(m.grunt->shown, 1);
  EXPECT_FLOAT_EQ(m.grunt->value, 0.5f);
  // The boss itself as the target: the grunt panel hides.
  aim(boss);
  boss->set_script_string("Variant_ID", "");
  m.Update(0.1f);
  EXPECT_EQ(m.grunt->shown, 0);
  // A script's boss portrait stands until boss mode ends.
  m.SetBossIcon(0);
  m.Update(0.1f);
  // Frame 3 is the thug's, though the boss entity's own key gives 6: the update must not overwrite
  // the scripted choice.
  EXPECT_EQ(m.enemy->portrait_frame, 3);
  m.SetBossMode(false);
  EXPECT_EQ(m.boss_icon_fixed, 0);
  // A boss that is gone leaves the large bar at 0.
  m.SetBossMode(true);
  m.SetBossEntity(0x7FFFFFF0u);
  m.Update(0.1f);
  // Falls to 0 from the earlier 0.3, where the ally bar would keep its last value for a vanished
  // entity.
  EXPECT_FLOAT_EQ(m.enemy->value, 0.0f);
  EXPECT_EQ(m.enemy->large, 1);
}

TEST_F(EnemyHealth, ARootsTargetIconWinsOverTheScriptData) {
  UIFrontEnd root;
  IGO3DEnemyHealthManager m(&root);
  root.SetTargetIcon(target->handle, 1);
  aim(target);
  m.Update(0.1f);
  // Position 1 is the ogre with frame 6; the target's own script data would have given the thug's
  // 3.
  EXPECT_EQ(m.enemy->portrait_frame, 6);
}

// The root's ally bar is a bar of the boss bar's kind from its own layout
// (x 520 in the kit): it waits at x 460 and slides in and out over 0.35 s.
TEST_F(EnemyHealth, TheRootsAllyBarSlidesInFromX460AndBackOutOver035Seconds) {
  UIFrontEnd root;
  // Init has to run first: it is what the ally bar and its layout position are read after.
  root.Init();
  IGO3DEnemyHealthWidget* ally = root.ally_health;
  ASSERT_NE(ally, nullptr);
  EXPECT_NE(ally, root.enemy_health->enemy);
  EXPECT_FLOAT_EQ(ally->home.x, 520.0f);
  EXPECT_FLOAT_EQ(ally->home.y, 160.0f);
  EXPECT_FLOAT_EQ(ally->GetX(), 460.0f);
  EXPECT_FALSE(ally->IsVisible());

  root.SlideInAllyHealth();
  // The request acts at once, before any update has run.
  EXPECT_TRUE(ally->IsVisible());
  EXPECT_EQ(ally->slide_state, S::slide_sliding_in);
  // Half of the 0.35 s, so the bar must be strictly between its two places.
  root.UpdateAllyHealth(0.175f);
  EXPECT_GT(ally->GetX(), 460.0f);
  EXPECT_LT(ally->GetX(), 520.0f);
  EXPECT_FLOAT_EQ(ally->GetY(), 160.0f);
  root.UpdateAllyHealth(0.17f);
  EXPECT_EQ(ally->slide_state, S::slide_sliding_in) << "0.345 s: still on its way";
  root.UpdateAllyHealth(0.01f);
  EXPECT_EQ(ally->slide_state, S::slide_shown);
  EXPECT_FLOAT_EQ(ally->GetX(), 520.0f);
  // A bar whose request is off leaves as soon as it is shown; here the request is still on.
  root.UpdateAllyHealth(1.0f);
  EXPECT_EQ(ally->slide_state, S::slide_shown) << "the script's request keeps it in";

  root.SlideOutAllyHealth();
  EXPECT_EQ(ally->slide_state, S::slide_sliding_out);
  root.UpdateAllyHealth(0.175f);
  EXPECT_GT(ally->GetX(), 460.0f);
  EXPECT_LT(ally->GetX(), 520.0f);
  root.UpdateAllyHealth(0.18f);
  EXPECT_FLOAT_EQ(ally->GetX(), 460.0f);
  // Position is checked on arrival, after 0.355 s; the hidden state is checked one zero-length
  // update later.
  root.UpdateAllyHealth(0.0f);
  EXPECT_EQ(ally->slide_state, S::slide_hidden);
  EXPECT_FALSE(ally->IsVisible());
  root.UpdateAllyHealth(1.0f);
  EXPECT_EQ(ally->slide_state, S::slide_hidden) << "no request: it stays out";
}

// A value set by script or read from the bound entity: a drop leaves the
// trailing part behind to drain; the icon shows its portrait until -1
// clears it; an unbound or vanished entity leaves the last value.
TEST_F(EnemyHealth, TheAllyBarsValueTrailsItsDropsFollowsItsEntityAndItsIconClears) {
  UIFrontEnd root;
  root.Init();
  IGO3DEnemyHealthWidget* ally = root.ally_health;
  ASSERT_NE(ally, nullptr);
  root.SetAllyHealthValue(1.0f);
  root.SetAllyHealthValue(0.6f);
  EXPECT_FLOAT_EQ(ally->value, 0.6f);
  ASSERT_TRUE(ally->trailing);
  EXPECT_FLOAT_EQ(ally->trailing_value, 1.0f);
  // One tenth of a second drains only about 0.022, so the trailing part stays well above the
  // value.
  root.UpdateAllyHealth(0.1f);
  EXPECT_LT(ally->trailing_value, 1.0f);
  EXPECT_GT(ally->trailing_value, 0.6f);
  EXPECT_FLOAT_EQ(ally->value, 0.6f) << "no entity bound: the script's value stays";

  // From 0.6 to 0.3 while the drain is running: the trailing part carries on rather than
  // restarting.
  target->set_health(30);
  root.SetAllyHealthEntity(target->handle);
  root.UpdateAllyHealth(0.1f);
  EXPECT_FLOAT_EQ(ally->value, 0.3f);
  EXPECT_TRUE(ally->trailing);
  target->set_health(90);
  root.UpdateAllyHealth(0.1f);
  EXPECT_FLOAT_EQ(ally->value, 0.9f);
  EXPECT_FALSE(ally->trailing) << "a rise snaps the trailing part up";
  EXPECT_FLOAT_EQ(ally->trailing_value, 0.9f);
  // The handle is copied first, because the raw pointer dangles once the actor is reset.
  const uint32_t gone = stranger->handle;
  stranger_.reset();
  root.SetAllyHealthEntity(gone);
  root.UpdateAllyHealth(0.1f);
  EXPECT_FLOAT_EQ(ally->value, 0.9f);

  root.SetAllyHealthIcon(1);
  EXPECT_EQ(ally->icon, 1);
  EXPECT_EQ(ally->portrait_frame, 6);
  root.SetAllyHealthIcon(-1);
  EXPECT_EQ(ally->icon, -1);
  EXPECT_EQ(ally->portrait_frame, -1);
}

TEST_F(EnemyHealth, TheDamageFramesLifeBarHooksAdvanceAndFreeABar) {
  // Ownership passes to the free hook at the end, so the test must not delete the bar itself.
  auto* bar = new IGO3DIconHealthWidget(0);
  bar->SetValue(1.0f);
  bar->SetValue(0.5f);
  hud_life_bar_update(bar, 0.1f);
  EXPECT_LT(bar->trailing_value, 1.0f);
  // An interface without a bar passes null, which the hook has to accept.
  hud_life_bar_update(nullptr, 0.1f);
  hud_life_bar_free(bar);
}

}  // namespace

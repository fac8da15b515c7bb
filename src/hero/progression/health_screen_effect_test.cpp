/*
 * Checks the low-health effect first on its own, then as part of the hero's frame. The first
 * fixture gives a bare owner a damage interface, sets hit points directly and controls the running
 * time, so expected strengths can be worked out exactly; the mixer's slots show what was really
 * requested. The second fixture builds a whole hero and lets his frame drive the effect's single
 * shared instance, which outlives each test and must be reset afterwards.
 */
#include "hero/progression/health_screen_effect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/base/service_table.h"
#include "entity/model/entity_test_support.h"
#include "entity/model/services/game_state.h"
#include "fixtures/hero_kit/hero_kit.h"
#include "hero/interface/hero_globals.h"
#include "hero/player/hero_player_test_support.h"
#include "hero/player/hero_upgrades.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/player_interface_setup.h"
#include "interfaces/damage/damage_interface.h"
#include "render/postprocess/requests/post_process_mixer.h"

namespace {

constexpr float pi = 3.14159265f;

struct game_state {
  float time = 0.0f;
};
// The installed clock reads the time through this pointer, so a test moves the clock by writing
// its own state. It is null between tests, and the clock must not be asked then.
game_state* g_watched = nullptr;

hero_world_services watched_game() {
  // Starting from the installed services keeps their other answers; only the running time is
  // replaced.
  hero_world_services s = hero_world();
  s.running_time = [] { return g_watched->time; };
  return s;
}

// The pulse's factor at a running time.
float pulse_at(float t) { return 1.0f - (std::sin(t * 5.0f) * 0.5f + 0.5f) * 0.6f; }

// The active slot of a request in its channel, or null.
const post_process_mixer::slot* slot_of(const screen_effect_request& r) {
  // An instance of 0 means that the request holds no slot, so there is nothing to search for.
  if (r.instance == 0) return nullptr;
  for (const post_process_mixer::slot& s : post_process_mixer_get().parameters[r.channel].slots)
    if (s.state == 1 && s.id == r.instance) return &s;
  return nullptr;
}

class HealthScreenEffect : public entity_test::world_fixture {
 protected:
  // The world has to stand before the owner is made in it, and TearDown goes the other way,
  // deleting the owner first.
  void SetUp() override {
    world_fixture::SetUp();
    g_watched = &state;
    owner = new hero_test::test_owner();
    damage = create_damage_interface_on_demand(owner);
    ASSERT_NE(damage, nullptr);
  }
  void TearDown() override {
    delete owner;
    g_watched = nullptr;
    world_fixture::TearDown();
  }
  // The order is current, minimum, maximum, unlike the order in which the fields are set.
  void set_health(int32_t h, int32_t m, int32_t max) {
    damage->hit_points.minimum = m;
    damage->hit_points.maximum = max;
    damage->hit_points.current = h;
  }

  game_state state;
  scoped_game_state record_{g_game_state};  // the tests' pause and cut scene flag go with it
  hero_test::test_owner* owner = nullptr;
  damage_interface* damage = nullptr;
  scoped_install<hero_world_services> game{hero_world, watched_game()};
};

TEST_F(HealthScreenEffect, AFreshEffectHoldsNoChannel) {
  health_screen_effect fx;
  EXPECT_EQ(fx.last_health_percent, 100.0f);
  EXPECT_EQ(fx.flash_time, 0.0f);
  EXPECT_EQ(fx.intensity, 0.0f);
  const uint32_t channels[] = {30, 31, 32, 33, 39, 36};
  const float defaults[] = {0.0f, 0.0f, 0.0f, 0.0f, 4.0f, 0.3f};
  for (uint32_t i = 0; i < health_screen_effect::request_count; ++i) {
    EXPECT_EQ(fx.requests[i].channel, channels[i]);
    EXPECT_EQ(fx.requests[i].default_value, defaults[i]);
    EXPECT_EQ(fx.requests[i].instance, 0u);
  }
  EXPECT_EQ(&health_screen_effect::get(), &health_screen_effect::get());
}

TEST_F(HealthScreenEffect, AtFullHealthThereIsNothingWhateverThePulse) {
  health_screen_effect fx;
  // Full health weighs 100, so the base strength is 0 and no pulse factor can raise it. There is
  // no loss from the starting 100 either, so no flash.
  set_health(1000, 0, 1000);
  for (float t : {0.0f, 0.1f * pi, 0.3f * pi, 12.5f}) {
    state.time = t;
    fx.update(owner, 0.016f);
    EXPECT_EQ(fx.intensity, 0.0f);
    EXPECT_EQ(fx.flash_time, 0.0f);
  }
}

TEST_F(HealthScreenEffect, AHitFlashesInProportionToTheLossAndFadesOverTwoSeconds) {
  health_screen_effect fx;
  state.time = 0.3f * pi;  // the pulse at its full strength
  // The share 0.8602 gives 0.370 + 0.430, which is 80.0 percent.
  set_health(8602, 0, 10000);  // weighted 80.0
  fx.update(owner, 0.1f);
  EXPECT_NEAR(fx.last_health_percent, 80.0f, 0.01f);
  // The loss of 20 points is worth 2 seconds, and the same update already takes its own 0.1 off.
  // The remaining 1.9 seconds give a fade factor of 0.95 on the base strength of 0.2.
  EXPECT_NEAR(fx.flash_time, 2.0f - 0.1f, 0.002f);
  EXPECT_NEAR(fx.intensity, 0.2f * 0.95f, 0.001f);
  // The same health: the flash runs down and takes the effect with it.
  float last = fx.intensity;
  // Eighteen steps bring 1.9 seconds down to about 0.1, so the strength falls at each of them.
  for (int i = 0; i < 18; ++i) {
    fx.update(owner, 0.1f);
    EXPECT_LT(fx.intensity, last);
    last = fx.intensity;
  }
  fx.update(owner, 0.1f);
  // One step more than the sum needs: rounding may leave a sliver of time after the first, and the
  // exact comparison with 0 would then fail.
  fx.update(owner, 0.1f);
  EXPECT_EQ(fx.flash_time, 0.0f);
  EXPECT_EQ(fx.intensity, 0.0f);
}

TEST_F(HealthScreenEffect, BelowAThirdItPulsesAndHoldsTheFlashAtThree) {
  health_screen_effect fx;
  // The share 0.4529 gives 0.103 + 0.226, just under the line of 33.
  set_health(4529, 0, 10000);  // weighted 32.9
  for (float t : {0.0f, 0.1f * pi, 0.3f * pi, 0.77f}) {
    SCOPED_TRACE(t);
    state.time = t;
    fx.update(owner, 0.1f);
    EXPECT_NEAR(fx.last_health_percent, 32.9f, 0.01f);
    // The value is exact because the pulse overwrites the flash time after the countdown, so the
    // frame's length does not show in it.
    EXPECT_EQ(fx.flash_time, 3.0f);
    EXPECT_NEAR(fx.intensity, (100.0f - fx.last_health_percent) / 100.0f * pulse_at(t), 1e-3f);
  }
  // Back above the line: full flash strength for about a second.
  set_health(6000, 0, 10000);
  // The weighted health rises to 48, which adds no flash. The held 3 seconds lose 0.5, and as 2.5
  // is still above 2 the fade factor stays at 1.
  fx.update(owner, 0.5f);
  EXPECT_FLOAT_EQ(fx.flash_time, 2.5f);
  EXPECT_NEAR(fx.intensity, (100.0f - fx.last_health_percent) / 100.0f * pulse_at(state.time), 1e-3f);
}

TEST_F(HealthScreenEffect, NoRangeCountsAsNoHealthAtTheFullBaseStrength) {
  health_screen_effect fx;
  // Minimum and maximum are equal, so the share is taken as 0 although the hero has 500 hit
  // points, and the pulse branch is entered.
  set_health(500, 500, 500);
  // Five times 0.3 pi is 1.5 pi, where the sine is -1 and the pulse factor is 1. At 0.1 pi the
  // sine is 1 and the factor drops to 0.4.
  state.time = 0.3f * pi;
  fx.update(owner, 0.016f);
  EXPECT_EQ(fx.last_health_percent, 0.0f);
  EXPECT_EQ(fx.flash_time, 3.0f);
  EXPECT_NEAR(fx.intensity, 1.0f, 1e-3f);
  state.time = 0.1f * pi;  // the pulse at its floor
  fx.update(owner, 0.016f);
  EXPECT_NEAR(fx.intensity, 0.4f, 1e-3f);
}

// Whole hit points over whole hit points: a share, not an integer quotient.
TEST_F(HealthScreenEffect, TheHealthShareIsTakenInFloat) {
  health_screen_effect fx;
  // 450 of 900 is a share of 0.5, weighted 37.5. The loss of 62.5 gives 6.25 seconds; an integer
  // quotient would be 0 and lead to the pulse.
  set_health(550, 100, 1000);  // half way
  fx.update(owner, 0.25f);
  EXPECT_FLOAT_EQ(fx.last_health_percent, 37.5f);
  EXPECT_NEAR(fx.flash_time, 6.25f - 0.25f, 1e-4f) << "not the pulse's 3.0 of a share of 0";
}

TEST_F(HealthScreenEffect, AnEntityWithoutADamageInterfaceChangesNothing) {
  health_screen_effect fx;
  // This owner is never given a damage interface, unlike the fixture's own.
  hero_test::test_owner bare;
  fx.update(&bare, 0.1f);
  fx.update(nullptr, 0.1f);
  EXPECT_EQ(fx.last_health_percent, 100.0f);
  EXPECT_EQ(fx.intensity, 0.0f);
}

TEST_F(HealthScreenEffect, ApplyDrivesTwoChannelsAndPauseOrACutSceneReleasesThem) {
  post_process_mixer& mixer = post_process_mixer_get();
  // The mixer is shared by the whole program, so the counts are compared with those found at the
  // start and not with 0.
  const uint32_t active_39 = mixer.parameters[39].active;
  const uint32_t active_36 = mixer.parameters[36].active;
  {
    health_screen_effect fx;
    // A share of 0.3 weighs 19.5, which makes the strength about 0.8 with the pulse at its full
    // height.
    set_health(3000, 0, 10000);
    state.time = 0.3f * pi;
    fx.update(owner, 0.016f);
    ASSERT_GT(fx.intensity, 0.5f);
    fx.apply();
    const post_process_mixer::slot* a = slot_of(fx.requests[4]);
    const post_process_mixer::slot* b = slot_of(fx.requests[5]);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The strength travels as the slot's weight, while the slot's value stays the channel's
    // default.
    EXPECT_EQ(a->weight, fx.intensity);
    EXPECT_EQ(a->value, 4.0f);
    EXPECT_EQ(b->weight, fx.intensity);
    EXPECT_EQ(b->value, 0.3f);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(fx.requests[i].instance, 0u);
    // Applied again: the same requests, no more.
    fx.apply();
    EXPECT_EQ(mixer.parameters[39].active, active_39 + 1);

    g_game_state.paused = true;
    fx.apply();
    EXPECT_EQ(fx.requests[4].instance, 0u);
    EXPECT_EQ(fx.requests[5].instance, 0u);
    EXPECT_EQ(mixer.parameters[39].active, active_39);
    EXPECT_EQ(mixer.parameters[36].active, active_36);

    g_game_state.paused = false;
    // No update runs in between: the strength from before the pause is still there and takes the
    // slots again.
    fx.apply();
    EXPECT_NE(slot_of(fx.requests[4]), nullptr);
    g_game_state.cut_scene_playing = true;
    fx.apply();
    EXPECT_EQ(mixer.parameters[39].active, active_39);
    g_game_state.cut_scene_playing = false;
    fx.apply();
    EXPECT_EQ(mixer.parameters[39].active, active_39 + 1);
  }
  // The effect's end gives its requests back.
  EXPECT_EQ(mixer.parameters[39].active, active_39);
  EXPECT_EQ(mixer.parameters[36].active, active_36);
}

TEST_F(HealthScreenEffect, ResetReleasesEverythingButTheRememberedHealth) {
  post_process_mixer& mixer = post_process_mixer_get();
  const uint32_t active_39 = mixer.parameters[39].active;
  health_screen_effect fx;
  set_health(2000, 0, 10000);
  fx.update(owner, 0.016f);
  fx.apply();
  ASSERT_EQ(mixer.parameters[39].active, active_39 + 1);
  const float remembered = fx.last_health_percent;
  // The update leaves this field at 0, so it is given another value to make the check after the
  // reset mean something.
  fx.word = 7;
  fx.reset();
  EXPECT_EQ(mixer.parameters[39].active, active_39);
  for (const screen_effect_request& r : fx.requests) EXPECT_EQ(r.instance, 0u);
  EXPECT_EQ(fx.flash_time, 0.0f);
  EXPECT_EQ(fx.intensity, 0.0f);
  EXPECT_EQ(fx.word, 0u);
  EXPECT_EQ(fx.last_health_percent, remembered);
}

// ---- on the hero's frame ----

class HeroHealthFrame : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero_kit_bind_classes();
    reset_hero_globals();
    g_watched = &state;
  }
  void TearDown() override {
    hero.reset();
    // The shared effect may still hold mixer requests from the hero's frames; without this they
    // would carry over into the next test.
    health_screen_effect::get().reset();
    g_watched = nullptr;
    reset_hero_globals();
    world_fixture::TearDown();
  }
  static float g_progress;
  game_state state;
  std::unique_ptr<test_hero> hero;
  scoped_install<player_interface_setup_services> setup{player_interface_setup, player_interface_setup_answers()};
  scoped_install<hero_world_services> game{hero_world, watched_game()};
  // Declared after the clock's install on purpose: it copies the services as they are by then, so
  // the watched running time stays in place beneath the progress answer.
  scoped_install<hero_world_services> store{hero_world, [] {
                                                hero_world_services s = hero_world();
                                                s.progress_fraction = [] { return g_progress; };
                                                return s;
                                              }()};
};
float HeroHealthFrame::g_progress = 0.0f;

TEST_F(HeroHealthFrame, TheHerosFrameSetsHisHealthStepRegeneratesAndUpdatesTheScreenEffect) {
  test_hero_options o;
  o.hit_points = 100;
  o.max_hit_points = 1000;
  // The red suit's tuning as the hero's data carries it.
  o.image.floats.push_back({0xC30, 0.95f});  // red_regen_delay
  o.image.floats.push_back({0xC3C, 50.0f});  // red_regen_rate_min
  o.image.floats.push_back({0xC40, 50.0f});  // red_regen_rate_max
  hero = make_test_hero(o);
  ASSERT_NE(hero->player, nullptr);
  quellan_dvx_player_interface& pi = *hero->player;
  EXPECT_EQ(pi.health_level, -1.0f) << "the reset leaves the step to the first frame";
  EXPECT_EQ(pi.red_regen_rate_min, 50.0f);
  // Set before the first frame, which is the one that picks the hero's health step.
  g_progress = 1.0f;
  pi.frame_advance(0.1f);
  EXPECT_EQ(hero->damage->hit_points.maximum, 1000);
  EXPECT_EQ(hero->damage->hit_points.current, 1000) << "the first frame fills the hero up";
  health_screen_effect& fx = health_screen_effect::get();
  EXPECT_EQ(fx.last_health_percent, 100.0f);

  // A share of 0.2 weighs 12, well below the pulse line, so the flash time is held at 3.
  hero->damage->hit_points.current = 200;
  pi.frame_advance(0.1f);
  EXPECT_LT(fx.last_health_percent, 33.0f) << "the effect follows the hero's hit points in his frame";
  EXPECT_EQ(fx.flash_time, 3.0f);
  for (int i = 0; i < 10; ++i) pi.frame_advance(0.1f);
  // Eleven frames have passed since the health was lowered, and two of them heal. At 50 hit points
  // a second, a frame of 0.1 gives 5, so 200 becomes 210.
  EXPECT_EQ(hero->damage->hit_points.current, 200 + 5 * 2) << "a second unhurt, then 5 hit points a frame";
}

}  // namespace

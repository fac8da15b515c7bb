// The hero's wind, super-speed and web shot sounds over a fresh stand-in
// kit, the hero faked through the layer's handle calls.
#include "audio/sounds/hero_sounds.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "audio/sound_test_support.h"

namespace {

uint32_t h(const char* text) { return compute_string_hash(text); }
constexpr uint32_t hero = 77;
// These must match the left and right web objects that hero_sounds.cpp derives from the first
// global object id.
constexpr uint32_t left_web = 0x10000005, right_web = 0x10000006;

class HeroSounds : public ::testing::Test {
 protected:
  // Only the web shot needs an index entry here; the hero's own events are checked through the
  // posts kept by the fake entity.
  sound_test_index index{{sound_test_entry("event", "ch_quellan_webs_shot", 1)}};
  sound_fake_entities entities;
  void SetUp() override {
    sound_test_start(index);
    entities.add(hero);
  }
  void TearDown() override { sound_test_stop(); }

  hero_wind_inputs tilted(vector3d velocity = {0, 0, 0}) {
    hero_wind_inputs in;
    in.hero = hero;
    in.have_player = true;
    in.upright = false;
    in.velocity = velocity;
    return in;
  }
  hero_wind_inputs standing() {
    hero_wind_inputs in = tilted();
    in.upright = true;
    in.grounded = true;
    return in;
  }
  // Upright but not grounded neither starts nor stops the wind, so a test must first run a tilted
  // frame for these inputs to have an effect.
  hero_wind_inputs flying(vector3d velocity) {
    hero_wind_inputs in = tilted(velocity);
    in.upright = true;
    return in;
  }
  // Hands over the posts and clears them, so each check sees only what was posted since the last
  // one.
  std::vector<uint32_t> hero_posts() {
    std::vector<uint32_t> out = entities[hero].posts;
    entities[hero].posts.clear();
    return out;
  }
  hero_wind_sounds& wind = sound_hero_wind();
};

TEST_F(HeroSounds, TheWindStartsTiltedAndStopsOnTheTenthUprightFrame) {
  wind.frame_advance(0.03f, standing(), {0, 0, 0});
  EXPECT_TRUE(hero_posts().empty());  // upright on the ground: no wind to stop
  wind.frame_advance(0.03f, tilted(), {0, 0, 0});
  EXPECT_EQ(hero_posts(), (std::vector<uint32_t>{h("ch_quellan_wind_loop_vertical"),
                                                 h("ch_quellan_wind_loop_horizontal")}));
  EXPECT_EQ(wind.wind_active, 1);
  // Nine grounded frames are one short of the limit, so the wind must still be active and nothing
  // may be posted.
  for (int i = 0; i < 9; ++i) wind.frame_advance(0.03f, standing(), {0, 0, 0});
  EXPECT_EQ(wind.wind_active, 1);
  EXPECT_TRUE(hero_posts().empty());
  wind.frame_advance(0.03f, standing(), {0, 0, 0});
  EXPECT_EQ(wind.wind_active, 0);
  // The super-speed stop is expected although super speed never began, because stopping the wind
  // posts it regardless.
  EXPECT_EQ(hero_posts(), (std::vector<uint32_t>{h("ch_quellan_wind_loop_vertical_stop"),
                                                 h("ch_quellan_wind_loop_horizontal_stop"),
                                                 h("ch_quellan_super_speed_stop")}));
}

TEST_F(HeroSounds, TheSpeedsGoToTheHeroWhileTheWindBlows) {
  wind.frame_advance(0.03f, tilted({3, -20, 4}), {0, 0, 0});
  const auto& r = entities[hero].rtpcs;
  ASSERT_EQ(r.size(), 4u);  // the start's zeros, then the frame's values
  EXPECT_EQ(r[2].first, h("vertical_speed"));
  // Falling at 20 arrives as a positive value, and the horizontal speed is the length of (3, 4),
  // which is 5.
  EXPECT_FLOAT_EQ(r[2].second, 20.0f);
  EXPECT_EQ(r[3].first, h("horizontal_speed"));
  EXPECT_FLOAT_EQ(r[3].second, 5.0f);
}

TEST_F(HeroSounds, SuperSpeedStartsAfterTwoSecondsAboveFiftyFiveAndHoldsFive) {
  wind.frame_advance(0.1f, tilted(), {0, 0, 0});
  hero_posts();
  auto count = [&](const char* name) {
    uint32_t n = 0;
    for (uint32_t e : entities[hero].posts) n += e == h(name);
    return n;
  };
  // Twenty steps of 0.1 bring the two-second delay to about zero, where rounding would decide; the
  // twenty-first takes it clearly below.
  for (int i = 0; i < 21; ++i) wind.frame_advance(0.1f, flying({60, 0, 0}), {0, 0, 0});
  EXPECT_EQ(count("ch_quellan_super_speed_start"), 1u);
  EXPECT_EQ(wind.super_speed_active, 1);
  // 50 keeps it, and so does below 45 while the hold runs.
  for (int i = 0; i < 20; ++i) wind.frame_advance(0.1f, flying({50, 0, 0}), {0, 0, 0});
  // By the end of this loop about four of the five hold seconds are spent, so being under 45
  // doesn't end the rush yet. The eleven frames that follow use up the last second and go just
  // past it.
  for (int i = 0; i < 20; ++i) wind.frame_advance(0.1f, flying({40, 0, 0}), {0, 0, 0});
  EXPECT_EQ(count("ch_quellan_super_speed_stop"), 0u);
  for (int i = 0; i < 11; ++i) wind.frame_advance(0.1f, flying({40, 0, 0}), {0, 0, 0});
  EXPECT_EQ(count("ch_quellan_super_speed_stop"), 1u);
  EXPECT_EQ(wind.super_speed_active, 0);
  EXPECT_FLOAT_EQ(wind.super_speed_delay, 2.0f);
  // A dip to 55 starts the two seconds afresh.
  entities[hero].posts.clear();
  // These frames spend 1.5 of the 2 seconds. The frame at exactly 55 isn't above the threshold and
  // restores the delay, so the next 1.5 seconds still leave about half a second and no start is
  // posted.
  for (int i = 0; i < 15; ++i) wind.frame_advance(0.1f, flying({60, 0, 0}), {0, 0, 0});
  wind.frame_advance(0.1f, flying({55, 0, 0}), {0, 0, 0});
  for (int i = 0; i < 15; ++i) wind.frame_advance(0.1f, flying({60, 0, 0}), {0, 0, 0});
  EXPECT_EQ(count("ch_quellan_super_speed_start"), 0u);
}

TEST_F(HeroSounds, ATwoHandShotPostsRightFirstAtTheNextSoundFrame) {
  hero_web_shot_sound({0, 0, 0}, 2, {10, 0, 0});
  EXPECT_EQ(hero_web_shots_queued(), 2u);
  // Clears the recorded calls so that only those made by the next frame are examined.
  sound_object_calls_clear();
  // The inputs carry no hero, which shows that queued shots start before the hero is looked at.
  wind.frame_advance(0.03f, hero_wind_inputs{}, {0, 0, 0});
  EXPECT_EQ(hero_web_shots_queued(), 0u);
  std::vector<uint32_t> shots;
  for (const sound_object_call& c : sound_object_calls())
    if (c.kind == sound_object_call::post && c.name == h("ch_quellan_webs_shot")) shots.push_back(c.object);
  EXPECT_EQ(shots, (std::vector<uint32_t>{right_web, left_web}));
  const auto stops = wwise_control_stop_all_calls();
  EXPECT_EQ(std::count(stops.begin(), stops.end(), right_web), 1);
  for (const hero_web_entry& e : wind.web) {
    EXPECT_GE(e.duration, 1.0f);
    EXPECT_LE(e.duration, 2.0f);
  }
}

TEST_F(HeroSounds, AShotGlidesFromTheReferenceWhileTheWindBlowsAndLandsOnItsTarget) {
  // The wind has to be active first, since a frame without it returns before the webs glide.
  wind.frame_advance(0.03f, tilted(), {0, 0, 0});
  hero_web_shot_sound({0, 0, 0}, 1, {10, 0, 0});
  // A zero step starts the queued shot while leaving its elapsed time at 0, so the fractions below
  // come out exactly.
  wind.frame_advance(0.0f, tilted(), {0, 0, 0});
  hero_web_entry& left = wind.web[0];
  left.duration = 1.0f;  // for round numbers
  wind.frame_advance(0.5f, tilted(), {2, 0, 0});
  EXPECT_FLOAT_EQ(left.current.x, 6.0f);  // 2 + (10 - 2) x 0.5
  // Elapsed time reaches 1.1 against a duration of 1, so the position is set to the target instead
  // of running past it.
  wind.frame_advance(0.6f, tilted(), {2, 0, 0});
  EXPECT_FLOAT_EQ(left.current.x, 10.0f);
  // A second shot of the same hand stops the first and starts from the hero.
  hero_web_shot_sound({1, 1, 1}, 1, {-5, 0, 0});
  wind.frame_advance(0.0f, tilted(), {1, 1, 1});
  EXPECT_FLOAT_EQ(left.target.x, -5.0f);
  // The new shot is placed at the reference again with its time restarted, whatever the first one
  // had reached.
  EXPECT_FLOAT_EQ(left.current.x, 1.0f);
  EXPECT_FLOAT_EQ(left.elapsed, 0.0f);
}

TEST_F(HeroSounds, WithoutWindTheShotsStayWhereTheyWerePlaced) {
  hero_web_shot_sound({0, 0, 0}, 0, {10, 0, 0});
  // Starting a shot places it at the reference, x 3, even though it was fired from x 0.
  wind.frame_advance(0.03f, standing(), {3, 0, 0});
  const vector3d placed = wind.web[1].current;
  EXPECT_FLOAT_EQ(placed.x, 3.0f);
  // Standing without wind ends the frame before the glide, so neither the half second nor the
  // moved reference changes the position.
  wind.frame_advance(0.5f, standing(), {4, 0, 0});
  EXPECT_FLOAT_EQ(wind.web[1].current.x, placed.x);
}

TEST_F(HeroSounds, AStopAsksTheNextFrameAndQuietsTheWebs) {
  wind.frame_advance(0.03f, tilted(), {0, 0, 0});
  hero_posts();
  hero_sounds_stop();
  EXPECT_EQ(wind.wind_active, 1);  // a job may still be running it
  // No hero is passed in, so the three stop posts counted below can only come from the handle
  // remembered from the earlier frame.
  wind.frame_advance(0.03f, hero_wind_inputs{}, {0, 0, 0});
  EXPECT_EQ(wind.wind_active, 0);
  EXPECT_EQ(hero_posts().size(), 3u);
  // A hero gone: the webs still stop, nothing is posted.
  entities[hero].state = sound_handle_gone;
  const size_t before = wwise_control_stop_all_calls().size();
  wind.stop(hero);
  // One stop for each of the two web objects, made even though the hero can no longer take posts.
  EXPECT_EQ(wwise_control_stop_all_calls().size(), before + 2);
}

// Shots from the world frame while the sound job runs: each goes through
// the queue, none is lost or started twice.
TEST_F(HeroSounds, ShotsFromTheWorldFrameWhileTheJobRuns) {
  std::atomic<bool> done{false};
  // Only this thread advances the sound frame while it runs; the main thread just queues, and
  // reads the web entries after the join.
  std::thread job([&] {
    while (!done.load()) wind.frame_advance(0.001f, hero_wind_inputs{}, {0, 0, 0});
  });
  // The remainder cycles through right, left and both hands, so both web entries receive shots.
  for (int i = 0; i < 2000; ++i) hero_web_shot_sound({0, 0, 0}, i % 3, {1, 2, 3});
  done = true;
  job.join();
  // Drains whatever was queued after the job's last frame, so the count below must be zero.
  wind.frame_advance(0.0f, hero_wind_inputs{}, {0, 0, 0});
  EXPECT_EQ(hero_web_shots_queued(), 0u);
  EXPECT_FLOAT_EQ(wind.web[0].target.z, 3.0f);
  EXPECT_FLOAT_EQ(wind.web[1].target.z, 3.0f);
}

}  // namespace

// A vehicle's engine sound over faked entities: what it posts and sets on
// the vehicle's sound interface, and how often.
#include "audio/sounds/vehicle_sound.h"

#include <gtest/gtest.h>

#include <cmath>

#include "audio/sound_test_support.h"

namespace {

uint32_t h(const char* text) { return compute_string_hash(text); }
constexpr uint32_t car = 40;
const vector3d listener{0.0f, 0.0f, 0.0f};

class VehicleSound : public ::testing::Test {
 protected:
  sound_fake_entities entities;
  vehicle_sound s;
  float now = 10.0f;
  void SetUp() override {
    entities.add(car);
    s.reset();
  }
  // One frame of 0.1 s at x, moving.
  void frame(float x, float load = 0.0f, float speed = 10.0f, const vector3d& at_listener = listener) {
    now += 0.1f;
    s.update(load, speed, vector3d(x, 0.0f, 0.0f), at_listener, now);
  }
  std::vector<uint32_t> posts() {
    std::vector<uint32_t> out = entities[car].posts;
    entities[car].posts.clear();
    return out;
  }
  const std::pair<uint32_t, float>* last_rtpc(const char* name) {
    const auto& r = entities[car].rtpcs;
    for (auto it = r.rbegin(); it != r.rend(); ++it)
      if (it->first == h(name)) return &*it;
    return nullptr;
  }
};

TEST_F(VehicleSound, TheTwoUpdatesAfterPlayOnlyRecord) {
  s.play(car);
  EXPECT_EQ(posts(), std::vector<uint32_t>{h("play_vehicle")});
  EXPECT_EQ(s.playing, 1);
  frame(1.0f);
  frame(2.0f);
  EXPECT_TRUE(entities[car].rtpcs.empty());
  EXPECT_FLOAT_EQ(s.last_position.x, 2.0f);
  frame(3.0f);  // 1 unit in 0.1 s: 10 per second
  ASSERT_NE(last_rtpc("speed"), nullptr);
  // The speed limiter rises 1.2 per second: 0.12 in the frame, sent x 4.
  EXPECT_NEAR(last_rtpc("speed")->second, 0.48f, 1e-4f);
  EXPECT_NE(last_rtpc("acceleration"), nullptr);
  EXPECT_EQ(s.frame_counter, 0u);
}

TEST_F(VehicleSound, AParkedOrFarVehicleUpdatesEveryThirtiethFrame) {
  struct row {
    const char* what;
    float speed;
    vector3d listener;
  } rows[] = {{"parked", 0.0f, {0, 0, 0}}, {"far", 10.0f, {60.0f, 0, 0}}};
  for (const row& r : rows) {
    s.reset();
    s.vehicle = car;
    entities[car].rtpcs.clear();
    // x stays 0: the listener at 60 is at a squared distance of 3600.
    for (int i = 0; i < 29; ++i) {
      now += 0.1f;
      s.update(0.0f, r.speed, {0, 0, 0}, r.listener, now);
    }
    EXPECT_TRUE(entities[car].rtpcs.empty()) << r.what;
    now += 0.1f;
    s.update(0.0f, r.speed, {0, 0, 0}, r.listener, now);
    EXPECT_EQ(entities[car].rtpcs.size(), 2u) << r.what;
    EXPECT_EQ(s.frame_counter, 0u) << r.what;
  }
  // Near and moving: every frame.
  s.reset();
  s.vehicle = car;
  entities[car].rtpcs.clear();
  frame(1.0f);
  frame(2.0f);
  EXPECT_EQ(entities[car].rtpcs.size(), 4u);
}

TEST_F(VehicleSound, StrongLoadRevsOrBrakes) {
  s.vehicle = car;
  struct row {
    float load;
    std::vector<uint32_t> posts;
  } rows[] = {{20.0f, {h("engine_rev")}}, {-20.0f, {h("brake")}}, {19.9f, {}}, {-19.9f, {}}};
  for (const row& r : rows) {
    frame(1.0f, r.load);
    EXPECT_EQ(posts(), r.posts) << r.load;
  }
}

TEST_F(VehicleSound, NoTimeBetweenUpdatesKeepsTheSpeedTarget) {
  s.vehicle = car;
  frame(0.0f);
  frame(1.0f);  // 10 per second
  const float target = s.speed.target;
  EXPECT_NEAR(target, 10.0f, 1e-3f);
  for (float dt : {0.0f, -0.5f}) {
    now += dt;
    s.update(0.0f, 10.0f, {5.0f, 0, 0}, listener, now);
    EXPECT_FLOAT_EQ(s.speed.target, target) << dt;
    ASSERT_NE(last_rtpc("speed"), nullptr);
    EXPECT_TRUE(std::isfinite(last_rtpc("speed")->second));
  }
  // Coasting: the target falls to 0 whatever the motion.
  s.coasting = 1;
  frame(9.0f);
  EXPECT_EQ(s.speed.target, 0.0f);
}

TEST_F(VehicleSound, StoppingAVehicleWhoseEntityWentClearsTheHandle) {
  s.play(car);
  posts();
  entities[car].state = sound_handle_gone;
  vehicle_sound_stop(s);
  EXPECT_EQ(s.vehicle, 0u);
  EXPECT_TRUE(posts().empty());
  // A live one posts its stop.
  entities[car].state = sound_handle_ready;
  s.play(car);
  posts();
  s.stop_when(0);
  EXPECT_TRUE(posts().empty());
  s.stop_when(1);
  EXPECT_EQ(posts(), std::vector<uint32_t>{h("stop_vehicle")});
  EXPECT_EQ(s.playing, 0);
}

TEST_F(VehicleSound, HornAndImpact) {
  s.set_horn(car, true);
  s.set_horn(car, false);
  s.impact(car, 42.0f);
  EXPECT_EQ(posts(), (std::vector<uint32_t>{h("horn"), h("impact")}));
  ASSERT_NE(last_rtpc("damage"), nullptr);
  EXPECT_FLOAT_EQ(last_rtpc("damage")->second, 42.0f);
  entities.add(41, sound_handle_no_interface);
  s.impact(41, 1.0f);
  s.play(41);
  EXPECT_EQ(s.vehicle, 0u);
}

}  // namespace

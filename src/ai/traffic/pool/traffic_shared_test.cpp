#include "ai/traffic/pool/traffic_shared.h"

#include <gtest/gtest.h>

#include "ai/traffic/pool/traffic_pool.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor_services.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_test_support.h"

namespace {

void expect_key(const vector4& v, float x, float y, float z, float w) {
  EXPECT_NEAR(v.x, x, 1e-5f);
  EXPECT_NEAR(v.y, y, 1e-5f);
  EXPECT_NEAR(v.z, z, 1e-5f);
  EXPECT_NEAR(v.w, w, 1e-5f);
}

TEST(CyclicKeyLerp4, BlendsRoundTheLoop) {
  const vector4 keys[4] = {{10, 0, 0, 1}, {20, 1, 0, 1}, {30, 2, 0, 1}, {40, 3, 4, 0}};
  struct row {
    float t;
    vector4 expected;
  } rows[] = {
      {0.0f, {10, 0, 0, 1}},
      {0.125f, {15, 0.5f, 0, 1}},
      // The last key blends into the first: 0.4 of key 3, 0.6 of key 0.
      {0.9f, {40 * 0.4f + 10 * 0.6f, 3 * 0.4f, 4 * 0.4f, 0.6f}},
      {1.125f, {15, 0.5f, 0, 1}},
      // Below 0 the loop runs backwards, never off the key list.
      {-0.1f, {40 * 0.4f + 10 * 0.6f, 3 * 0.4f, 4 * 0.4f, 0.6f}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.t);
    vector4 out(-1, -1, -1, -1);
    cyclic_key_lerp4(out, keys, 4, r.t);
    expect_key(out, r.expected.x, r.expected.y, r.expected.z, r.expected.w);
  }
}

TEST(CyclicKeyLerp4, OneKeyForEveryTAndNoKeysWriteNothing) {
  const vector4 key[1] = {{1, 2, 3, 4}};
  for (float t : {0.0f, 0.3f, 0.99f, 7.5f}) {
    vector4 out(0, 0, 0, 0);
    cyclic_key_lerp4(out, key, 1, t);
    expect_key(out, 1, 2, 3, 4);
  }
  vector4 untouched(9, 9, 9, 9);
  cyclic_key_lerp4(untouched, key, 0, 0.5f);
  expect_key(untouched, 9, 9, 9, 9);
}

TEST(TurnSignal, BlinksEveryHalfSecondAndGoesOffByTheTwentiethUpdate) {
  turn_signal s{};
  s.on = 1;
  for (int k = 1; k <= 20; ++k) {
    const uint8_t lit_before = s.lit;
    s.update(0.5f);
    EXPECT_NE(s.lit, lit_before) << "update " << k;
    EXPECT_EQ(s.on, k < 20 ? 1 : 0) << "update " << k;
  }
  // Off, it neither blinks nor counts.
  const uint8_t lit = s.lit;
  s.update(0.5f);
  EXPECT_EQ(s.lit, lit);
}

// Deviation kept on purpose: the traffic code's reading of the routine
// rebuilds from the z row (z = unit(z), y = unit(y − z (y·z)), x = y × z),
// while the engine's one routine keeps the x row's direction and the x-y
// plane. The traffic frame only flattens the camera and reads the position
// row, which both readings leave alone; the frames differ otherwise.
TEST(MatrixOrthonormalizeDeviation, TheEngineRoutineKeepsXWhereTheTrafficReadingKeepsZ) {
  matrix4x4 m;
  m.from_rows({1, 0, 0, 0}, {0, 1, 0, 0}, {1, 0, 1, 0}, {5, 0, -7, 1});
  matrix4x4_orthonormalize(m);
  // The engine routine: x kept, z = x × y.
  EXPECT_NEAR(m.m[0][0], 1.0f, 1e-6f);
  EXPECT_NEAR(m.m[2][2], 1.0f, 1e-6f);
  EXPECT_NEAR(m.m[2][0], 0.0f, 1e-6f);
  // The traffic reading would have kept z's direction (0.707, 0, 0.707).
  EXPECT_GT(std::fabs(m.m[2][0] - 0.70710678f), 0.5f);
  // What the traffic frame reads is the same under both.
  EXPECT_EQ(m.m[3][0], 5.0f);
  EXPECT_EQ(m.m[3][2], -7.0f);
}

TEST(TrafficSmallRoutines, VectorAndMatrixHelpers) {
  EXPECT_FLOAT_EQ(vector4_length_squared(vector4(1, 2, 3, 4)), 30.0f);
  const vector4 a = vector4_point_minus(vector3d(5, 6, 7), vector4(1, 1, 1, 0));
  expect_key(a, 4, 5, 6, 1);
  const vector4 b = vector4_minus_point(vector4(5, 6, 7, 1), vector3d(1, 1, 1));
  expect_key(b, 4, 5, 6, 0);
  matrix4x4 m;
  m.set_identity();
  const matrix4x4 moved = matrix4x4_with_position(m, vector4(3, 4, 5, 1));
  EXPECT_EQ(moved.m[0][0], 1.0f);
  EXPECT_EQ(moved.m[3][1], 4.0f);
  EXPECT_FALSE(traffic_lane_is_restricted(0));  // no road network loaded
}

TEST(TrafficSmallRoutines, ClearModeAndLightEntity) {
  traffic_set_clear_mode(1);
  EXPECT_EQ(traffic_manager_get().clear_mode, 1);
  traffic_set_clear_mode(0);
  EXPECT_EQ(traffic_manager_get().clear_mode, 0);
  traffic_vehicle r;
  EXPECT_EQ(traffic_vehicle_light_entity(&r), nullptr);
  // A light entity whose handle is gone reads as none.
  r.light_entity = reinterpret_cast<entity_base*>(&r);
  r.light_entity_handle = 0;
  EXPECT_EQ(traffic_vehicle_light_entity(&r), nullptr);
}

uint32_t g_lamp_word = 0xFFFFFFFFu;
bool g_daytime = true;

// The lamps add their bits to the model's light word (0x10 more at night);
// a vehicle without model data shows none, one without a simple-variant
// interface is not asked.
class TrafficLamps : public entity_test::world_fixture {};

TEST_F(TrafficLamps, TheLampsAddTheirBitsToTheModelsLightWord) {
  entity_base car(string_hash("lamp_car"), 0), plain(string_hash("no_variant"), 0);
  entity_interface_table table;
  table.mask = 1u << interface_type_simple_variant;
  car.interfaces = &table;
  entity_interface_services a = entity_interfaces();
  a.set_simple_variant = [](entity_base*, uint32_t word) { g_lamp_word = word; };
  scoped_install<entity_interface_services> lamps(entity_interfaces, a);
  ai_world_services t = ai_world();
  t.model_light_flags = [](const void*) { return 0x3u; };
  scoped_install<ai_world_services> pool(ai_world, t);
  ai_world_services w = ai_world();
  w.is_daytime = [] { return g_daytime; };
  scoped_install<ai_world_services> day(ai_world, w);
  const int model = 0;
  struct row {
    const char* what;
    const void* model;
    bool day, brake, reverse, signal1, signal0;
    uint32_t word;
  } rows[] = {
      {"off by day", &model, true, false, false, false, false, 0x3u},
      {"braking at night", &model, false, true, false, false, false, 0x113u},
      {"reversing, side 1 lit", &model, true, false, true, true, false, 0x11003u},
      {"side 0 lit", &model, true, false, false, false, true, 0x100003u},
      {"no model data", nullptr, false, true, true, true, true, 0u},
  };
  for (const row& r : rows) {
    g_daytime = r.day;
    g_lamp_word = 0xFFFFFFFFu;
    vehicle_set_light_flags(&car, r.model, r.brake, r.reverse, r.signal1, r.signal0);
    EXPECT_EQ(g_lamp_word, r.word) << r.what;
  }
  g_lamp_word = 0xFFFFFFFFu;
  vehicle_set_light_flags(&plain, &model, true, false, false, false);
  EXPECT_EQ(g_lamp_word, 0xFFFFFFFFu) << "no interface, no word";
  car.interfaces = nullptr;
}

}  // namespace

#include "world/effects/particles/simulation/efx_emission.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "fixtures/support/debug_capture.h"
#include "world/effects/particles/simulation/efx_random_table.h"
#include "world/effects/particles/efx_test_support.h"

namespace {

class EfxEmission : public efx_runtime_test {
 protected:
  // In birth order: the sprite list keeps the drawing's order (layer and
  // element, then distance), which says nothing of when a particle came.
  std::vector<int32_t> births_of(const FxInstance* instance, uint8_t element) {
    std::vector<int32_t> out;
    for (FxParticle* p : particles(instance))
      if (p->element == element) out.push_back(p->birth_ms);
    std::sort(out.begin(), out.end());
    return out;
  }
};

struct over_time_case {
  const char* name;
  int32_t rate;
  int32_t count;
  std::vector<int32_t> frames;
  std::vector<int32_t> births;
};

TEST_F(EfxEmission, OverTimeEmissionFollowsPeriodAndLimitAndIgnoresAPeriodOfZeroOrLess) {
  const std::vector<over_time_case> cases = {
      {"rate 100, count 3", 100, 3, {50, 100, 150, 200, 300, 400}, {0, 100, 200}},
      {"unlimited", 100, 0x7FFFFFFF, {100, 250, 400}, {0, 100, 200, 300, 400}},
      {"period 0", 0, 0x7FFFFFFF, {100, 200}, {0}},
      // A negative period used to count its times backwards and emit until
      // the limit or the pool ran out.
      {"period -1", -1, 5000, {100, 200}, {0}},
  };
  for (const over_time_case& c : cases) {
    SCOPED_TRACE(c.name);
    efx_test_effect e(100000, 1, 1);
    e.elements[0].rate = c.rate;
    e.elements[0].count = c.count;
    e.life(0, 100000);
    e.elements[1].rate = 2;  // a burst of two beside it
    e.life(1, 100000);
    state->time_ms = 0;
    FxInstance* instance = spawn(e);
    ASSERT_NE(instance, nullptr);
    for (int32_t t : c.frames) frame(t);
    EXPECT_EQ(births_of(instance, 0), c.births);
    EXPECT_EQ(births_of(instance, 1), (std::vector<int32_t>{0, 0}));
    efx_instance_release(instance);
  }
}

TEST_F(EfxEmission, BurstsEmitRatePlusTheirRandomShareOfCountAndSkipTrails) {
  efx_test_effect e(0, 0, 4);
  const int32_t rates[4] = {5, 2, 0, 3};
  const int32_t counts[4] = {0, 3, 0, 0};
  for (int i = 0; i < 4; ++i) {
    e.elements[i].rate = rates[i];
    e.elements[i].count = counts[i];
    e.life(i, 1000);
  }
  e.trail(3, 100);
  FxInstance* instance = spawn(e);
  ASSERT_NE(instance, nullptr);
  const uint32_t f16 = efx_random_fraction(instance->random_offset + 19u);
  const size_t expected[4] = {5, 2 + ((f16 * 4u) >> 16), 0, 0};
  for (uint8_t i = 0; i < 4; ++i) {
    std::vector<int32_t> b = births_of(instance, i);
    EXPECT_EQ(b.size(), expected[i]) << "element " << int(i);
  }
  // The indexes run 0 .. size - 1 at one time.
  std::vector<int> indexes;
  for (FxParticle* p : particles(instance))
    if (p->element == 0) indexes.push_back(p->emission);
  std::sort(indexes.begin(), indexes.end());
  EXPECT_EQ(indexes, (std::vector<int>{0, 1, 2, 3, 4}));
  // A restart bursts again.
  efx_instance_restart(instance, 10);
  EXPECT_EQ(births_of(instance, 0).size(), 10u);
}

TEST_F(EfxEmission, AFiveSecondStallEmitsOnlyWhatCanStillBeAlive) {
  efx_test_effect e(100000);
  e.elements[0].rate = 100;
  e.elements[0].count = 0x7FFFFFFF;
  e.life(0, 1000);
  // A death effect makes the emission keep particles that are already dead,
  // so only the catch-up rule keeps the old ones out.
  e.elements[0].death_effect.hash = 0xDEADu;
  state->time_ms = 0;
  FxInstance* instance = spawn(e);
  ASSERT_NE(instance, nullptr);
  const int32_t before = state->particles_in_use;
  {
    global_lock lock;
    state->time_ms = 5016;
    efx_emit_over_time(state, instance, 0, 1, instance->transform, instance->transform, 0, 16, 5016, 0, 0);
  }
  // The element lives 1000 ms, so emissions before 5016 - 1001 are skipped.
  EXPECT_EQ(state->particles_in_use - before, 10);
  std::vector<int32_t> b = births_of(instance, 0);
  ASSERT_FALSE(b.empty());
  EXPECT_EQ(b[1], 4100);
  EXPECT_EQ(b.back(), 5000);
}

TEST_F(EfxEmission, TrailPointsAreLaidByDistanceAndASpacingOfZeroOrLessLaysOnlyTheStartPoints) {
  struct spacing_case {
    int32_t hundredths;
    std::vector<float> path_lengths;
    std::vector<float> path_lengths_later;
  };
  const std::vector<spacing_case> cases = {
      // The last point follows the emitter to the path length 3.5, then 5.
      {100, {0.0f, 0.0f, 1.0f, 2.0f, 3.5f}, {0.0f, 0.0f, 1.0f, 2.0f, 3.5f, 4.0f, 5.0f}},
      // With a path behind it a spacing of 0 used to lay points without end.
      {0, {0.0f, 3.5f}, {0.0f, 5.0f}},
      {-100, {0.0f, 3.5f}, {0.0f, 5.0f}},
  };
  for (const spacing_case& c : cases) {
    SCOPED_TRACE(c.hundredths);
    efx_test_effect e(100000);
    e.trail(0, c.hundredths);
    e.life(0, 100000);
    state->time_ms = 0;
    FxInstance* instance = spawn(e);
    ASSERT_NE(instance, nullptr);
    FxTrail* trail = efx_trail_at(state, instance->trail_list);
    ASSERT_NE(trail, nullptr);
    EXPECT_EQ(points(trail).size(), 2u);
    efx_instance_set_target_transform(instance, efx_test_at(3.5f, 0, 0));
    frame(100);
    std::vector<float> lengths;
    for (FxTrailPoint* p : points(trail)) lengths.push_back(p->path_length);
    EXPECT_EQ(lengths, c.path_lengths);
    EXPECT_FLOAT_EQ(points(trail).back()->position[0], 3.5f);
    if (c.hundredths == 100) {
      EXPECT_FLOAT_EQ(points(trail)[3]->position[0], 2.0f);
    }
    efx_instance_set_target_transform(instance, efx_test_at(5.0f, 0, 0));
    frame(200);
    lengths.clear();
    for (FxTrailPoint* p : points(trail)) lengths.push_back(p->path_length);
    EXPECT_EQ(lengths, c.path_lengths_later);
    efx_instance_release(instance);
  }
}

TEST_F(EfxEmission, FarTrailsKeepOnlyPointsWhoseCounterHasEnoughTrailingZeros) {
  efx_test_effect e(100000);
  e.trail(0, 100);
  e.life(0, 100000);
  e.put_float(0, fx_element_field::spawn_range, 10.0f);  // R = 10
  state->time_ms = 0;
  FxInstance* instance = spawn(e);
  ASSERT_NE(instance, nullptr);
  FxTrail* trail = efx_trail_at(state, instance->trail_list);
  ASSERT_NE(trail, nullptr);
  while (trail->first_point != efx_no_link) {
    global_lock lock;
    efx_remove_trail_point(state, trail->first_point, instance, trail);
  }
  trail->point_counter = 0;
  {
    global_lock lock;
    // Four ranges from the camera: counter 0 and the multiples of 8 stay.
    for (int i = 0; i < 17; ++i) efx_add_trail_point(state, instance, trail, efx_test_at(0, 0, 40), 0, 0);
  }
  std::vector<int> counters;
  for (FxTrailPoint* p : points(trail)) counters.push_back(p->counter);
  EXPECT_EQ(counters, (std::vector<int>{0, 8, 16}));
  EXPECT_EQ(trail->point_counter, 17);
}

TEST_F(EfxEmission, ParticlesOfTheMovingFramesFollowTheirInstance) {
  struct frame_case {
    uint32_t frame;
    int32_t sort_key;  // squared distance from the camera at the origin x 128
  };
  // Spawned at x = 1; then the transform goes to x = 3 and the target to 5.
  const frame_case cases[] = {{0x00, 1 * 128}, {0x40, 9 * 128}, {0x80, 25 * 128}};
  for (const frame_case& c : cases) {
    SCOPED_TRACE(c.frame);
    efx_test_effect e(0);
    e.life(0, 100000);
    e.elements[0].flags = c.frame;
    FxInstance* instance = spawn(e, 0, efx_test_at(1, 0, 0));
    ASSERT_NE(instance, nullptr);
    FxParticle* p = particles(instance).at(0);
    EXPECT_FLOAT_EQ(p->position[0], c.frame == 0 ? 1.0f : 0.0f);
    efx_instance_set_transform(instance, efx_test_at(3, 0, 0));
    efx_instance_set_target_transform(instance, efx_test_at(5, 0, 0));
    frame(state->time_ms + 16);
    EXPECT_EQ(p->sort_key, c.sort_key);
    efx_instance_release(instance);
  }
}

TEST_F(EfxEmission, RestartingEarlierBringsTheNewBurstUpToTheOldTime) {
  efx_test_effect e(0, 0, 1);
  e.elements[0].rate = 2;
  e.life(0, 100000);
  const float rise[3] = {0, 0.001f, 0};
  e.world_velocity(0, rise, rise);
  FxInstance* instance = spawn(e, 100);
  ASSERT_NE(instance, nullptr);
  frame(800);
  efx_instance_restart(instance, 200);
  std::vector<FxParticle*> all = particles(instance);
  ASSERT_EQ(all.size(), 4u);
  for (FxParticle* p : all) EXPECT_EQ(p->simulated_ms, 800);
  // The new ones were born at 200 and moved 600 ms at 0.001 per ms.
  EXPECT_EQ(all[0]->birth_ms, 200);
  EXPECT_NEAR(all[0]->position[1], 0.6f, 1e-4f);
  EXPECT_NEAR(all[3]->position[1], 0.7f, 1e-4f);
}

TEST_F(EfxEmission, TheRandomIndexWrapsInUnsignedArithmetic) {
  FxInstance instance;
  std::memset(&instance, 0, sizeof instance);
  instance.random_offset = 123;
  FxElement element;
  std::memset(&element, 0, sizeof element);
  struct index_case {
    uint32_t emission;
    int32_t time;
  };
  const index_case cases[] = {{0, 0}, {7, 1000}, {20000000u, 5}, {3, -5}, {0x7FFFFFF0u, 0x7FFFFFF0}};
  for (const index_case& c : cases) {
    const uint32_t sum = static_cast<uint32_t>(static_cast<uint64_t>(c.emission) * 296u + 123u +
                                               static_cast<uint32_t>(c.time));
    EXPECT_EQ(efx_random_index(&instance, element, c.emission, c.time), sum % 479u) << c.emission;
  }
  // A fixed base ignores the instance and the time.
  element.flags = fx_element_flags::fixed_random_index;
  reinterpret_cast<uint8_t*>(&element)[fx_element_field::seed_offset] = 200;
  EXPECT_EQ(efx_random_index(&instance, element, 300, 777), 21u);
}

TEST_F(EfxEmission, APathEffectSpawnsAChildPerSpacingAndStopsAfterAThousand) {
  // Each child keeps one particle while the ring has room; the thousand
  // spawns of the second move run out of slots, which only counts against
  // the limit.
  efx_test_effect child(0);
  child.life(0, 100000);
  efx_test_effect parent(0);
  parent.life(0, 100000);
  FxInstance* instance = spawn(parent);
  ASSERT_NE(instance, nullptr);
  FxElement& element = parent.elements[0];
  element.path_effect.pointer = &child.effect;
  element.path_effect.hash = child.effect.hash;
  efx_particle_context move;
  move.instance = instance;
  move.element = &element;
  move.random_index = 0;
  move.from = efx_test_at(0, 0, 0);
  move.to = efx_test_at(2, 0, 0);
  move.t0 = 0;
  move.t1 = 100;

  parent.put_float(0, fx_element_field::path_spacing, 0.5f);
  const int32_t before = state->particles_in_use;
  uint8_t phase;
  {
    global_lock lock;
    phase = FX_ProcessEmitting(state, &move, 0);
  }
  EXPECT_EQ(state->particles_in_use - before, 4);
  EXPECT_EQ(phase, 0);

  parent.put_float(0, fx_element_field::path_spacing, 0.0001f);
  debug_capture capture;
  {
    global_lock lock;
    phase = FX_ProcessEmitting(state, &move, 0);
  }
  EXPECT_EQ(capture.count(), 1u);
  EXPECT_TRUE(capture.contains("FX_ProcessEmitting took too long to exit."));
  EXPECT_EQ(phase, 0);
}

}  // namespace

#include "world/effects/particles/efx_forecast.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/math/scalar/random.h"
#include "world/effects/particles/efx_test_support.h"

namespace {

const float rise[3] = {0.5f, 3.0f, -0.25f};
const float drift[3] = {-1.0f, 0.5f, 2.0f};
const float fall[3] = {0.5f, -2.0f, 0.3f};

// A busy scene: instances emitting over time into two elements, one that
// falls and bounces on the ground with an effect at each bounce, one that
// dies young into a child effect, with their emitters on the move.
class EfxForecast : public efx_runtime_test {
 protected:
  EfxForecast() : death(0), busy(4000, 2) {
    death.life(0, 150);
    death.world_velocity(0, drift, rise);
    busy.life(0, 900);
    busy.put_int(0, fx_element_field::life_range, 400);
    busy.elements[0].rate = 30;
    busy.elements[0].count = 0x7FFFFFFF;
    busy.world_velocity(0, fall, rise);
    busy.elements[0].flags |= fx_element_flags::collides;
    busy.put_float(0, fx_element_field::gravity, 1.0f);
    busy.put_float(0, fx_element_field::restitution, 0.6f);
    busy.put_float(0, 0x40, 0.5f);  // spawn origin y
    busy.elements[0].collision_effect.pointer = &death.effect;
    busy.elements[0].collision_effect.hash = death.effect.hash;
    busy.life(1, 200);
    busy.elements[1].rate = 45;
    busy.elements[1].count = 0x7FFFFFFF;
    busy.world_velocity(1, drift, drift);
    busy.elements[1].death_effect.pointer = &death.effect;
    busy.elements[1].death_effect.hash = death.effect.hash;
  }
  void SetUp() override {
    efx_runtime_test::SetUp();
    const float plane[4] = {0, 1, 0, 0};
    std::memcpy(state->collision_planes[0], plane, sizeof plane);
    state->collision_plane_count = 1;
    for (int i = 0; i < 12; ++i) {
      FxInstance* instance = spawn(busy, 0.0, efx_test_at(static_cast<float>(i) * 3.0f, 0.0f, 1.0f));
      ASSERT_NE(instance, nullptr);
      instances.push_back(instance);
    }
  }
  // The emitters move a little each frame, as the world's do before the update.
  void move_emitters(int32_t t) {
    for (size_t i = 0; i < instances.size(); ++i)
      instances[i]->target_transform.m[3][2] = 1.0f + static_cast<float>(t) * 0.002f * static_cast<float>(i);
  }
  void update(int32_t time_ms, int32_t ranges) {
    state->time_ms = time_ms;
    ++state->frame_number;
    efx_update_all_in_ranges(ranges);
  }

  efx_test_effect death;
  efx_test_effect busy;
  std::vector<FxInstance*> instances;
};

// Each frame runs twice from the same state and the same random draws: once
// stepped in place only, once with the steps forecast over a table of range
// counts. The whole state block comes out the same to the byte.
TEST_F(EfxForecast, AForecastUpdateLeavesTheStateAsThePlainUpdateDoes) {
  std::vector<uint8_t> before(sizeof(efx_state)), plain(sizeof(efx_state));
  const int32_t range_counts[] = {2, 3, 5, 16};
  uint32_t draws = own_rand_seed(176);
  uint32_t taken = 0, peak_particles = 0, peak_children = 0;
  for (int32_t frame = 1; frame <= 80; ++frame) {
    const int32_t t = frame * 33;
    move_emitters(t);
    const int32_t ranges = range_counts[frame % 4];
    SCOPED_TRACE(testing::Message() << "frame " << frame << ", " << ranges << " ranges");
    std::memcpy(before.data(), state, sizeof(efx_state));
    const uint32_t draws_before = draws;
    {
      own_rand_draws own(draws);
      update(t, 0);
    }
    std::memcpy(plain.data(), state, sizeof(efx_state));
    const uint32_t plain_draws = draws;
    std::memcpy(state, before.data(), sizeof(efx_state));
    draws = draws_before;
    {
      own_rand_draws own(draws);
      update(t, ranges);
    }
    taken += efx_forecast_steps_taken();
    ASSERT_EQ(draws, plain_draws);
    ASSERT_EQ(std::memcmp(plain.data(), state, sizeof(efx_state)), 0);
    peak_particles = std::max<uint32_t>(peak_particles, static_cast<uint32_t>(state->particles_in_use));
    peak_children = std::max(peak_children, efx_instance_children(instances[0]));
  }
  // The scene did what it is for: many particles, deaths into children, and
  // most steps taken from the forecast.
  EXPECT_GT(peak_particles, 300u);
  EXPECT_GT(peak_children, 0u);
  EXPECT_GT(taken, 10000u);
}

// A step is taken only while what the forecast read still holds: the
// particle's own record and its instance's frames and time.
TEST_F(EfxForecast, AStepWhoseInputsChangedAfterTheForecastIsNotTaken) {
  for (int32_t frame = 1; frame <= 6; ++frame) update(frame * 33, 0);
  state->time_ms = 7 * 33;
  ++state->frame_number;
  global_lock lock;
  efx_ring_enter_reader(state);
  efx_forecast_open(state, state->ring_tail, state->ring_published, 4);
  FxInstance* a = instances[0];
  FxInstance* b = instances[1];
  std::vector<FxParticle*> of_a = particles(a);
  ASSERT_GE(of_a.size(), 2u);
  ASSERT_EQ(of_a[0], efx_particle_at(state, a->sprite_list));
  const uint16_t first = a->sprite_list;
  const uint16_t second = of_a[0]->next;
  FxParticle* p1 = of_a[0];
  FxParticle* p2 = efx_particle_at(state, second);
  const float old_x = p1->position[0];
  p2->position[0] += 0.25f;

  efx_forecast_enter(state, a, a->last_time, state->time_ms);
  EXPECT_TRUE(efx_forecast_take(state, efx_list_sprites, first, p1));
  EXPECT_NE(p1->position[0], old_x);
  EXPECT_FALSE(efx_forecast_take(state, efx_list_sprites, second, p2));
  efx_forecast_leave();

  // Another time, or a target moved since, takes nothing of the instance.
  efx_forecast_enter(state, b, b->last_time, state->time_ms + 1);
  EXPECT_FALSE(efx_forecast_take(state, efx_list_sprites, b->sprite_list, efx_particle_at(state, b->sprite_list)));
  efx_forecast_leave();
  b->target_transform.m[3][1] += 1.0f;
  efx_forecast_enter(state, b, b->last_time, state->time_ms);
  EXPECT_FALSE(efx_forecast_take(state, efx_list_sprites, b->sprite_list, efx_particle_at(state, b->sprite_list)));
  efx_forecast_leave();
  efx_forecast_close();
  efx_ring_leave_reader(state);
}

}  // namespace

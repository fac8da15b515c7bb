// The particle runtime's update: 512 instances holding 3072 live particles
// (half of them bouncing on the ground plane, half falling freely along
// their velocity curve, all under gravity) for 1000 frames of 16 ms of
// efx_update_all, against a structure-of-arrays explicit-Euler loop with
// gravity and one bouncing plane over the same count in the same run. The
// scene is rebuilt outside the timing before each run of 1000 frames, so
// every run sees the same bounces. Goal: within 4x of the reference.
// Figures: ns per particle per frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_ratio.h"
#include "world/effects/particles/efx.h"
#include "world/effects/particles/efx_definition.h"
#include "world/effects/particles/efx_emission.h"
#include "world/effects/particles/efx_geometry.h"
#include "world/effects/particles/efx_instances.h"
#include "world/effects/particles/efx_state.h"

namespace {

constexpr int instances = 512;
constexpr int per_element = 3;  // two elements: 6 particles an instance
constexpr int particles = instances * 2 * per_element;
constexpr int frames = 1000;
constexpr int32_t frame_ms = 16;

struct scene_effect {
  FxEffect effect;
  FxElement elements[2];
  float samples[2][2][24];

  scene_effect() {
    std::memset(this, 0, sizeof *this);
    effect.name = "bench_effect";
    effect.hash = 0xBE7C4u;
    effect.group_b = 2;
    effect.elements = elements;
    for (int i = 0; i < 2; ++i) {
      FxElement& e = elements[i];
      e.rate = per_element;
      e.flags = fx_element_flags::world_space_velocity;
      e.velocity_interval_count = 1;
      e.velocity_samples = samples[i];
      put_int(i, fx_element_field::life_min, 1 << 30);
      put(i, fx_element_field::gravity, 1.0f);
      put(i, 0x40, 1.0f);  // origin y 1 ...
      put(i, 0x44, 1.0f);  // ... to 2
    }
    // The free fallers drift sideways along their curve.
    samples[0][0][12] = 0.001f;
    samples[0][0][15] = 0.002f;
    samples[0][1][12] = 0.001f;
    // The others bounce on the ground without losing speed.
    elements[1].flags |= fx_element_flags::collides;
    put(1, fx_element_field::restitution, 1.0f);
  }
  void put(int i, uint32_t offset, float v) { std::memcpy(reinterpret_cast<uint8_t*>(&elements[i]) + offset, &v, 4); }
  void put_int(int i, uint32_t offset, int32_t v) {
    std::memcpy(reinterpret_cast<uint8_t*>(&elements[i]) + offset, &v, 4);
  }
};

bool build_scene(scene_effect& effect) {
  efx_shutdown();
  efx_init();
  efx_state* state = efx_get_state();
  if (state == nullptr) return false;
  state->current_view.camera.set_identity();
  const float ground[4] = {0, 1, 0, 0};
  std::memcpy(state->collision_planes[0], ground, sizeof ground);
  state->collision_plane_count = 1;
  state->time_ms = 0;
  for (int i = 0; i < instances; ++i) {
    matrix4x4 at;
    at.set_identity();
    at.m[3][0] = static_cast<float>(i % 32) * 2.0f;
    at.m[3][2] = static_cast<float>(i / 32) * 2.0f;
    if (efx_spawn_instance(state, &effect.effect, 0, at, efx_no_parent) == nullptr) return false;
  }
  return state->particles_in_use == particles;
}

void BM_efx_update_all(benchmark::State& bench) {
  scene_effect effect;
  for (auto _ : bench) {
    bench.PauseTiming();
    if (!build_scene(effect)) {
      bench.SkipWithError("the scene did not fill the particle pool");
      break;
    }
    efx_state* state = efx_get_state();
    bench.ResumeTiming();
    for (int f = 0; f < frames; ++f) {
      state->time_ms += frame_ms;
      ++state->frame_number;
      efx_update_all();
    }
    bench.PauseTiming();
    if (state->particles_in_use != particles) bench.SkipWithError("particles died during the run");
    bench.ResumeTiming();
  }
  efx_shutdown();
  bench.counters["ns_per_particle"] = benchmark::Counter(
      static_cast<double>(bench.iterations()) * frames * particles,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_efx_update_all)->Name("efx_update_all/ruvade")->Unit(benchmark::kMillisecond);

// Positions and velocities in arrays, stepped by explicit Euler; the second
// half bounces on y = 0.
void BM_euler_reference(benchmark::State& bench) {
  std::vector<float> x(particles), y(particles), z(particles), vx(particles), vy(particles), vz(particles);
  const float dt = frame_ms * 0.001f, g = 9.8f;
  for (auto _ : bench) {
    bench.PauseTiming();
    for (int i = 0; i < particles; ++i) {
      x[i] = static_cast<float>(i % 64);
      y[i] = 1.0f + static_cast<float>(i % 7) / 7.0f;
      z[i] = static_cast<float>(i / 64);
      vx[i] = i < particles / 2 ? 1.0f : 0.0f;
      vy[i] = 0.0f;
      vz[i] = 0.0f;
    }
    bench.ResumeTiming();
    for (int f = 0; f < frames; ++f) {
      for (int i = 0; i < particles; ++i) {
        vy[i] -= g * dt;
        x[i] += vx[i] * dt;
        y[i] += vy[i] * dt;
        z[i] += vz[i] * dt;
      }
      for (int i = particles / 2; i < particles; ++i) {
        if (y[i] < 0.0f) {
          y[i] = -y[i];
          vy[i] = -vy[i];
        }
      }
    }
    benchmark::DoNotOptimize(y.data());
    benchmark::ClobberMemory();
  }
  bench.counters["ns_per_particle"] = benchmark::Counter(
      static_cast<double>(bench.iterations()) * frames * particles,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_euler_reference)->Name("efx_update_all/euler_soa")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"euler_soa"}); }

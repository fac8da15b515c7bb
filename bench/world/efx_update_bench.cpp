// The particle runtime's update: 512 instances holding 3072 live particles
// (half of them bouncing on the ground plane, half falling freely along
// their velocity curve, all under gravity) for 1000 frames of 16 ms of
// efx_update_all. The scene is rebuilt outside the timing before each run of
// 1000 frames, so every run sees the same bounces.
// The reference that holds the goal is a floor of the required steps: only
// the steps the update cannot skip, in their cheapest form, as one plain
// loop over the same records. For an instance in ring order: the
// interlocked frame stamp and the exclusive lock (a locked compare-exchange
// and a locked add, which are barriers themselves), its bounds, path length
// and previous transform. For a particle: the random index, the life, the
// closed-form curve displacement from the age, gravity on the extra
// velocity, the plane test in sub-steps of at most 50 ms with the bounce,
// and the record writes (position, extra velocity, time, sort key).
// Goal: the runtime's update within 1.5x of the floor.
// Two contrasts that do less, with no goal of their own: a
// structure-of-arrays explicit-Euler loop with gravity and one bouncing
// plane over the same particle count (no instances, locks, curves, random
// table or sub-steps: it once carried a goal of 4x, which compared the
// update with work it does not do), and the pass over the same instances
// without particles, which shows what the instances alone cost.
// Figures: ns per particle (or instance) per frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bench_ratio.h"
#include "core/locks/shared_spin_lock.h"
#include "world/effects/particles/efx.h"
#include "world/effects/particles/loading/efx_definition.h"
#include "world/effects/particles/simulation/efx_emission.h"
#include "world/effects/particles/simulation/efx_geometry.h"
#include "world/effects/particles/efx_instances.h"
#include "world/effects/particles/simulation/efx_random_table.h"
#include "world/effects/particles/simulation/efx_simulation.h"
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

bool build_scene(scene_effect& effect, int expected_particles = particles) {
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
  return state->particles_in_use == expected_particles;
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

// The floor. The per-element values are read once; everything that depends
// on the particle is worked out each frame from its record, as the runtime
// must, with the curve in double precision and the stores in single.
struct floor_element {
  const float* samples;  // the world block of samples 0 and 1
  int32_t life_min, life_range;
  double gravity, gravity_range;
  float restitution;
  bool collides;
  float centre[3], radius;
};

floor_element floor_element_of(const FxElement& e) {
  floor_element f;
  f.samples = static_cast<const float*>(e.velocity_samples) + 12;
  f.life_min = efx_element_int(e, fx_element_field::life_min);
  f.life_range = efx_element_int(e, fx_element_field::life_range);
  f.gravity = efx_element_float(e, fx_element_field::gravity);
  f.gravity_range = efx_element_float(e, fx_element_field::gravity_range);
  f.restitution = efx_element_float(e, fx_element_field::restitution);
  f.collides = (e.flags & fx_element_flags::collides) != 0;
  for (int k = 0; k < 3; ++k) f.centre[k] = (e.collision_min[k] + e.collision_max[k]) / 2.0f;
  f.radius = (e.collision_max[0] - e.collision_min[0]) / 2.0f;
  return f;
}

inline void floor_particle(efx_state* state, const FxInstance* instance, const floor_element& e, FxParticle* p,
                           double t0, double t1) {
  const uint32_t r = (p->emission * 296u + instance->random_offset + static_cast<uint32_t>(p->birth_ms)) % 479u;
  double life = e.life_min;
  if (e.life_range != 0) life += (efx_random_fraction(r + 17) * (static_cast<int64_t>(e.life_range) + 1)) >> 16;
  const double birth = p->birth_ms;
  // The scene's particles outlive the run; the test is still made.
  if (birth + life <= t1) return;
  if (t0 < birth) t0 = birth;
  const double g = (e.gravity + efx_random_table[r + 15] * e.gravity_range) * efx_gravity;
  // One interval: the velocity goes linearly from sample 0 to sample 1.
  double v0[3], v1[3];
  for (int k = 0; k < 3; ++k) {
    v0[k] = e.samples[k] + efx_random_table[r + k] * e.samples[3 + k];
    v1[k] = e.samples[24 + k] + efx_random_table[r + k] * e.samples[27 + k];
  }
  float pos[3] = {p->position[0], p->position[1], p->position[2]};
  float extra[3] = {p->extra_velocity[0], p->extra_velocity[1], p->extra_velocity[2]};
  for (double t = t0; t < t1;) {
    const double t_end = e.collides && t + 50.0 < t1 ? t + 50.0 : t1;
    const double dt = (t_end - t) * 0.001;
    const double f0 = (t - birth) / life, f1 = (t_end - birth) / life;
    const double a = (f1 * f1 - f0 * f0) * life / 2.0, b = (f1 - f0) * life - a;
    double w[3];
    for (int k = 0; k < 3; ++k) w[k] = pos[k] + v0[k] * b + v1[k] * a + extra[k] * dt;
    w[1] -= g * dt * dt / 2.0;
    extra[1] = static_cast<float>(extra[1] - g * dt);
    float next[3] = {static_cast<float>(w[0]), static_cast<float>(w[1]), static_cast<float>(w[2])};
    if (e.collides) {
      const float* plane = state->collision_planes[0];
      float start[3], end[3];
      for (int k = 0; k < 3; ++k) {
        start[k] = pos[k] + e.centre[k];
        end[k] = next[k] + e.centre[k];
      }
      const float s0 = plane[0] * start[0] + plane[1] * start[1] + plane[2] * start[2] - plane[3];
      const float s1 = plane[0] * end[0] + plane[1] * end[1] + plane[2] * end[2] - plane[3];
      const float f = (s0 - e.radius) / (s0 - s1);
      if (s1 - e.radius <= 0.0f && s0 != s1 && f >= 0.0f && f < 1.0f) {
        // The bounce: back to the hit, the curve's velocity there plus the
        // extra one, scaled and reflected; the change goes to the extra.
        for (int k = 0; k < 3; ++k) next[k] = pos[k] + (next[k] - pos[k]) * f;
        const double th = t + std::floor((t_end - t) * f);
        extra[1] += static_cast<float>(g * 0.001 * (t_end - th));
        const double phi = (th - birth) / life;
        float v[3], vs[3];
        for (int k = 0; k < 3; ++k) {
          v[k] = static_cast<float>(1000.0 * ((1.0 - phi) * v0[k] + phi * v1[k])) + extra[k];
          vs[k] = v[k] * e.restitution;
        }
        const float dot = plane[0] * vs[0] + plane[1] * vs[1] + plane[2] * vs[2];
        for (int k = 0; k < 3; ++k) extra[k] += vs[k] - 2.0f * dot * plane[k] - v[k];
        for (int k = 0; k < 3; ++k) pos[k] = next[k];
        t = th > t ? th : t_end;
        continue;
      }
    }
    for (int k = 0; k < 3; ++k) pos[k] = next[k];
    t = t_end;
  }
  std::memcpy(p->position, pos, sizeof pos);
  std::memcpy(p->extra_velocity, extra, sizeof extra);
  p->simulated_ms = static_cast<int32_t>(t1);
  const float* camera = state->current_view.camera.m[3];
  const float dx = pos[0] - camera[0], dy = pos[1] - camera[1], dz = pos[2] - camera[2];
  const float key = (dx * dx + dy * dy + dz * dz) * 128.0f;
  p->sort_key = key >= 2147483647.0f ? 0x7FFFFFFF : static_cast<int32_t>(key);
}

// The instance's exclusive lock in its cheapest form: the locked exchange
// that takes it and the locked add that gives it back are barriers on x86.
inline void floor_lock(FxInstance* instance) {
  uint32_t seen = __atomic_load_n(&instance->refs, __ATOMIC_RELAXED);
  for (;;) {
    if (seen < shared_spin_lock_exclusive_unit &&
        __atomic_compare_exchange_n(&instance->refs, &seen, seen + shared_spin_lock_exclusive_unit, false,
                                    __ATOMIC_SEQ_CST, __ATOMIC_RELAXED))
      return;
    if (seen >= shared_spin_lock_exclusive_unit) seen = __atomic_load_n(&instance->refs, __ATOMIC_RELAXED);
  }
}
inline void floor_unlock(FxInstance* instance) {
  __atomic_fetch_sub(&instance->refs, shared_spin_lock_exclusive_unit, __ATOMIC_SEQ_CST);
}

void BM_floor(benchmark::State& bench) {
  scene_effect effect;
  floor_element elements[2] = {floor_element_of(effect.elements[0]), floor_element_of(effect.elements[1])};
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
      const uint32_t frame = static_cast<uint32_t>(++state->frame_number);
      const double t1 = state->time_ms;
      for (uint32_t at = state->ring_tail; at != state->ring_published; ++at) {
        FxInstance* instance = &state->instances[state->ring_slots[at % efx_instance_capacity]];
        // Once a frame, under the instance's exclusive lock.
        if (__atomic_exchange_n(&instance->update_frame, frame, __ATOMIC_SEQ_CST) == frame) continue;
        floor_lock(instance);
        // The bounds and the path length from the target transform.
        const float* to = instance->target_transform.m[3];
        const float* from = instance->previous_transform.m[3];
        const float dx = to[0] - from[0], dy = to[1] - from[1], dz = to[2] - from[2];
        std::memcpy(instance->bounds, to, sizeof(float) * 3);
        instance->bounds[3] = 1.0f;
        const float distance = instance->distance + std::sqrt(dx * dx + dy * dy + dz * dz);
        const double t0 = instance->last_time;
        for (uint16_t link : {instance->sprite_list, instance->other_list}) {
          while (FxParticle* p = efx_particle_at(state, link)) {
            floor_particle(state, instance, elements[p->element], p, t0, t1);
            link = p->next;
          }
        }
        instance->last_time = state->time_ms;
        instance->previous_transform = instance->target_transform;
        instance->distance = distance;
        floor_unlock(instance);
      }
    }
    benchmark::DoNotOptimize(state->particles);
    benchmark::ClobberMemory();
  }
  efx_shutdown();
  bench.counters["ns_per_particle"] = benchmark::Counter(
      static_cast<double>(bench.iterations()) * frames * particles,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_floor)->Name("efx_update_all/floor")->Unit(benchmark::kMillisecond);

// The same 512 instances without particles: what the pass costs an instance
// (the ring walk, the interlocked frame stamp, the exclusive lock, bounds and
// path length, the empty lists) before any particle moves. Figures: ns per
// instance per frame.
void BM_instances_alone(benchmark::State& bench) {
  scene_effect effect;
  for (FxElement& e : effect.elements) e.rate = 0;
  for (auto _ : bench) {
    bench.PauseTiming();
    if (!build_scene(effect, 0)) {
      bench.SkipWithError("the scene has particles");
      break;
    }
    efx_state* state = efx_get_state();
    bench.ResumeTiming();
    for (int f = 0; f < frames; ++f) {
      state->time_ms += frame_ms;
      ++state->frame_number;
      efx_update_all();
    }
  }
  efx_shutdown();
  bench.counters["ns_per_instance"] = benchmark::Counter(
      static_cast<double>(bench.iterations()) * frames * instances,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_instances_alone)->Name("efx_update_all/instances_alone")->Unit(benchmark::kMillisecond);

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

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"euler_soa", "floor"}); }

// The player interface's four stick axes against their floor: 250,000 frames
// of scripted pad input on the stick slots 25-32 (each stick sweeping round
// and in and out of its dead zone), so 10^6 axis samples a run. Ours writes
// the frame's input record as the poll does and runs game_axis::update on
// four axes bound as the interface binds them (radial dead zone 0.2); the
// floor samples the same input-manager slots the same
// way (both devices, value and analog, the larger kept) and does the same
// dead-zone, hysteresis and edge arithmetic inline, then the radial rescale,
// magnitude and angle. Goal: within 1.5x.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bench_ratio.h"
#include "core/math/scalar/fast_math.h"
#include "hero/cameras/game_axis.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/controls/game_control_test_support.h"

namespace {

constexpr int frames = 250000;
constexpr int script_length = 1009;  // frames of input, repeated
constexpr float dt = 1.0f / 30.0f;
constexpr int axis_count = 4;
constexpr uint32_t first_slot = 25;
constexpr uint32_t slot_count = 8;  // 25-32: vertical, horizontal of each stick
constexpr float dead_zone = 0.2f;

struct script {
  std::vector<float> levels;  // script_length rows of slot_count levels

  script() : levels(static_cast<size_t>(script_length) * slot_count) {
    for (int f = 0; f < script_length; ++f) {
      for (uint32_t s = 0; s < axis_count; ++s) {
        const float t = static_cast<float>(f) * (0.03f + 0.011f * static_cast<float>(s));
        // The radius breathes through the dead zone now and then.
        const float r = 0.55f + 0.5f * std::sin(t * 0.37f);
        levels[static_cast<size_t>(f) * slot_count + 2 * s] = r * std::cos(t);
        levels[static_cast<size_t>(f) * slot_count + 2 * s + 1] = r * std::sin(t);
      }
    }
  }
};

struct scene {
  // Only the stick slots bound, on both devices and analog, as the game binds
  // them.
  scripted_input input{false};
  script input_script;

  scene() {
    for (uint32_t i = 0; i < slot_count; ++i) {
      const int slot = static_cast<int>(first_slot + i);
      input.manager().bind_control(slot, input_mgr::keyboard_device, first_slot + i);
      input.manager().bind_control(slot, input_mgr::pad_device, first_slot + i);
      input.manager().set_control_analog(slot, true);
    }
  }

  // The pad's new levels, as a poll reads them.
  void feed_devices(int f) {
    const float* row = &input_script.levels[static_cast<size_t>(f % script_length) * slot_count];
    for (uint32_t i = 0; i < slot_count; ++i) {
      input.pad->previous[first_slot + i] = input.pad->levels[first_slot + i];
      input.pad->levels[first_slot + i] = row[i];
    }
  }
  // The same, and the frame's input record written as the poll writes it.
  void feed(int f) {
    feed_devices(f);
    input.manager().write_frame_record();
  }
};

void BM_axes(benchmark::State& state) {
  scene s;
  game_axis axes[axis_count];
  for (int i = 0; i < axis_count; ++i) {
    axes[i].set_dead_zone(dead_zone);
    axes[i].bind_controls(first_slot + 2 * static_cast<uint32_t>(i), first_slot + 2 * static_cast<uint32_t>(i) + 1);
    axes[i].enabled = 1;
  }
  float sum = 0.0f;
  for (auto _ : state) {
    for (int f = 0; f < frames; ++f) {
      s.feed(f);
      for (game_axis& a : axes) a.update(dt, false);
      sum += axes[f & 3].angle;
    }
  }
  benchmark::DoNotOptimize(sum);
  state.counters["samples"] = benchmark::Counter(static_cast<double>(frames) * axis_count * state.iterations());
}
BENCHMARK(BM_axes)->Name("game_axis/ruvade")->Unit(benchmark::kMillisecond);

float larger_magnitude(float a, float b) { return std::fabs(a) > std::fabs(b) ? a : b; }

float rescale(float v, float d) {
  if (v > d) return (v - d) / (1.0f - d);
  if (v < -d) return (v + d) / (1.0f - d);
  return 0.0f;
}

// One control's state as the floor keeps it.
struct bare_control {
  float value = 0.0f, analog = 0.0f;
  bool down = false, pressed = false, released = false;
};

void BM_floor(benchmark::State& state) {
  scene s;
  input_mgr& m = s.input.manager();
  bare_control controls[slot_count];
  float stick[axis_count][2] = {}, magnitude[axis_count] = {}, angle[axis_count] = {};
  float sum = 0.0f;
  for (auto _ : state) {
    for (int f = 0; f < frames; ++f) {
      s.feed_devices(f);
      for (int a = 0; a < axis_count; ++a) {
        for (int k = 0; k < 2; ++k) {
          bare_control& c = controls[2 * a + k];
          const int slot = static_cast<int>(first_slot) + 2 * a + k;
          c.value = larger_magnitude(m.get_control_value(slot, 0, false, false), m.get_control_value(slot, 1, false, false));
          c.analog = larger_magnitude(m.get_control_value(slot, 0, true, false), m.get_control_value(slot, 1, true, false));
          const float w = std::fabs(rescale(c.value, dead_zone));
          const bool was = c.down;
          c.down = was ? w >= 0.25f : w >= 0.75f;
          c.pressed = c.down && !was;
          c.released = was && !c.down;
        }
        const float hx = controls[2 * a + 1].value, hy = controls[2 * a].value;
        const float r = std::sqrt(hx * hx + hy * hy);
        const float rr = rescale(r, dead_zone);
        stick[a][0] = rr > 0.0001f && r > 0.0f ? hx * rr / r : 0.0f;
        stick[a][1] = rr > 0.0001f && r > 0.0f ? hy * rr / r : 0.0f;
        magnitude[a] = std::min(1.0f, std::sqrt(stick[a][0] * stick[a][0] + stick[a][1] * stick[a][1]));
        angle[a] = magnitude[a] > 0.0001f ? wrap_angle_2pi(half_pi - fast_atan2(-stick[a][1], stick[a][0])) : 0.0f;
      }
      sum += angle[f & 3] + (controls[f & 7].pressed ? 1.0f : 0.0f);
    }
  }
  benchmark::DoNotOptimize(sum);
  state.counters["samples"] = benchmark::Counter(static_cast<double>(frames) * axis_count * state.iterations());
}
BENCHMARK(BM_floor)->Name("game_axis/floor")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"floor"}); }

// The player interface's control layer against bare sampling: 10^5 frames of
// scripted pad input (buttons pressed in runs of different lengths, sticks
// and d-pad swinging), bound as the game binds its slots. Ours writes the
// frame's input record as the poll does and updates the 25
// base controls (one per source) and 89 logical controls built on them as
// commands are (single buttons, pairs with and without a modifier, buttons
// added to a binding; some left unbound); the reference samples the same
// input-manager slots the base controls read, for both devices, value and
// analog, and keeps the larger. Goal: within 4x.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bench_ratio.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/controls/game_control_test_support.h"
#include "hwospc/input/devices/input_device.h"
#include "interfaces/default_controls.h"

namespace {

constexpr int frames = 100000;
constexpr int script_length = 997;  // frames of input, repeated
constexpr float dt = 1.0f / 30.0f;
constexpr int base_count = 25;
constexpr int logical_count = 89;

struct script {
  std::vector<float> levels;  // script_length rows of pad_controls::count levels

  script() : levels(static_cast<size_t>(script_length) * pad_controls::count, 0.0f) {
    const uint32_t buttons[] = {pad_controls::a, pad_controls::b, pad_controls::x, pad_controls::y,
                                pad_controls::left_trigger, pad_controls::right_trigger,
                                pad_controls::left_shoulder, pad_controls::right_shoulder,
                                pad_controls::start, pad_controls::back, pad_controls::left_click,
                                pad_controls::right_click};
    const uint32_t axes[] = {pad_controls::dpad_x, pad_controls::dpad_y, pad_controls::left_x,
                             pad_controls::left_y, pad_controls::right_x, pad_controls::right_y};
    for (int f = 0; f < script_length; ++f) {
      float* row = &levels[static_cast<size_t>(f) * pad_controls::count];
      for (uint32_t i = 0; i < sizeof buttons / sizeof buttons[0]; ++i) {
        const int period = 7 + 5 * static_cast<int>(i);
        row[buttons[i]] = (f % period) < period / 3 ? 1.0f : 0.0f;
      }
      for (uint32_t i = 0; i < sizeof axes / sizeof axes[0]; ++i)
        row[axes[i]] = std::sin(static_cast<float>(f) * (0.05f + 0.03f * static_cast<float>(i)));
    }
  }
};

// A manager with the game's default bindings on the two scripted devices.
struct scene {
  scripted_input input{false};
  script input_script;
  game_control base[base_count];
  game_control logical[logical_count];

  scene() {
    set_default_control_bindings();
    set_default_control_analog();
    for (int i = 0; i < base_count; ++i) {
      base[i].clear();
      base[i].set_source(static_cast<uint32_t>(i));
    }
    base[0].flags |= game_control::flag_disabled;
    constexpr int modifier = 8;  // L1
    for (int n = 0; n < logical_count; ++n) {
      game_control& c = logical[n];
      c.clear();
      c.flags |= game_control::flag_disabled;
      if (n % 8 == 7) continue;  // no command bound
      const int first = 1 + n % 12, second = 1 + (n * 5) % 12;
      switch (n % 4) {
        case 0:
          c.share_child_a(&base[first]);
          break;
        case 1:
        case 2:
          c.share_child_a(&base[first]);
          c.share_child_b(&base[modifier]);
          c.combine_mode = n % 4 == 1 ? 5 : 0;  // without, with the modifier
          break;
        default:
          c.share_child_a(&base[first]);
          c.copy_child_a(c);
          c.share_child_b(&base[second]);
          c.combine_mode = 1;
          break;
      }
      c.flags = static_cast<uint16_t>(c.flags & ~game_control::flag_disabled);
    }
  }

  // The devices' new levels, as a poll reads them.
  void feed_devices(int f) {
    const float* row = &input_script.levels[static_cast<size_t>(f % script_length) * pad_controls::count];
    for (scripted_input_device* d : {input.keyboard, input.pad}) {
      std::memcpy(d->previous, d->levels, sizeof(float) * pad_controls::count);
      std::memcpy(d->levels, row, sizeof(float) * pad_controls::count);
    }
  }
  // The same, and the frame's input record written as the poll writes it.
  void feed(int f) {
    feed_devices(f);
    input.manager().write_frame_record();
  }
};

void BM_controls(benchmark::State& state) {
  scene s;
  uint32_t downs = 0;
  for (auto _ : state) {
    for (int f = 0; f < frames; ++f) {
      s.feed(f);
      for (int i = 1; i < base_count; ++i) s.base[i].update(dt, false, false);
      for (game_control& c : s.logical) c.update(dt, false, false);
      downs += s.logical[f % logical_count].flags & game_control::flag_down;
    }
  }
  benchmark::DoNotOptimize(downs);
  state.counters["frames"] = benchmark::Counter(static_cast<double>(frames) * state.iterations());
}
BENCHMARK(BM_controls)->Name("game_control/ruvade")->Unit(benchmark::kMillisecond);

float larger_magnitude(float a, float b) { return std::fabs(a) > std::fabs(b) ? a : b; }

void BM_sampling(benchmark::State& state) {
  scene s;
  input_mgr& m = s.input.manager();
  float sum = 0.0f;
  for (auto _ : state) {
    for (int f = 0; f < frames; ++f) {
      s.feed_devices(f);
      for (int i = 1; i < base_count; ++i) {
        const int slot = static_cast<int>(s.base[i].source);
        const float v = larger_magnitude(m.get_control_value(slot, 0, false, false), m.get_control_value(slot, 1, false, false));
        const float a = larger_magnitude(m.get_control_value(slot, 0, true, false), m.get_control_value(slot, 1, true, false));
        sum += v + a;
      }
    }
  }
  benchmark::DoNotOptimize(sum);
  state.counters["frames"] = benchmark::Counter(static_cast<double>(frames) * state.iterations());
}
BENCHMARK(BM_sampling)->Name("game_control/sampling")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"sampling"}); }

// The button pattern detectors against the controls they read: 10^6
// detector updates, round the seven process-wide detectors of the strength
// challenge (started for a hero whose commands are bound, sticks turning and
// buttons pressed in runs), against 10^6 passes of game_control::update over
// the same controls of the same detector (its axes' controls and its own),
// which is what sampling that input costs at the least. Ours adds the axes'
// dead zones, the classification and the progress rules. Goal: within 5x.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench_ratio.h"
#include "hero/cameras/game_axis.h"
#include "hero/challenges/detectors/button_masher_pattern_detector.h"
#include "hero/challenges/detectors/controller_button_pattern_detector_service.h"
#include "hero/challenges/detectors/detector_test_support.h"
#include "hero/challenges/detectors/pull_back_pattern_detector.h"
#include "hero/challenges/detectors/push_away_pattern_detector.h"
#include "hero/challenges/detectors/square_circle_alternator_pattern_detector.h"
#include "hero/challenges/detectors/swirling_stick_pattern_detector.h"
#include "hero/challenges/detectors/wiggle_stick_pattern_detector.h"

namespace {

constexpr int updates = 1000000;
constexpr int kinds = static_cast<int>(challenge_detector_kind_count);
constexpr float dt = 1.0f / 30.0f;

struct scene {
  detector_rig rig;
  detector_owner owner;
  controller_button_pattern_detector* detectors[kinds];
  std::vector<game_control*> controls[kinds];

  scene() {
    challenge_detectors_create();
    for (int k = 0; k < kinds; ++k) {
      controller_button_pattern_detector* d = challenge_detector(static_cast<uint32_t>(k));
      if (d->is_started()) d->stop();
      d->start(&owner.pi);
      const bool yes = true;
      d->set_quit_allowed(&yes);
      detectors[k] = d;
      for (game_axis* axis : d->axes)
        if (axis != nullptr)
          for (game_control* c : {axis->x_control, axis->y_control})
            if (c != nullptr) controls[k].push_back(c);
    }
    auto own = [&](challenge_detector_kind k, std::initializer_list<game_control*> list) {
      controls[k].insert(controls[k].end(), list.begin(), list.end());
    };
    auto* alternator = static_cast<square_circle_alternator_pattern_detector*>(detectors[0]);
    alternator->set_button(1, 2);
    alternator->set_button(2, 3);
    own(challenge_detector_alternator,
        {&alternator->first_control, &alternator->second_control, &alternator->quit_control});
    own(challenge_detector_swirling_stick, {&static_cast<swirling_stick_pattern_detector*>(detectors[1])->quit_control});
    own(challenge_detector_dual_swirling_stick,
        {&static_cast<dual_swirling_stick_pattern_detector*>(detectors[2])->quit_control});
    auto* push = static_cast<push_away_pattern_detector*>(detectors[3]);
    push->set_stick_mode(1);
    own(challenge_detector_push_away, {&push->quit_control});
    auto* masher = static_cast<button_masher_pattern_detector*>(detectors[4]);
    own(challenge_detector_button_masher, {&masher->action_control, &masher->quit_control});
    auto* pull = static_cast<pull_back_pattern_detector*>(detectors[5]);
    own(challenge_detector_pull_back, {&pull->hold_control, &pull->pull_control});
    own(challenge_detector_wiggle_stick, {&static_cast<wiggle_stick_pattern_detector*>(detectors[6])->quit_control});
  }
  ~scene() { challenge_detectors_destroy(); }

  // Both sticks turning at different rates, the d-pad swinging, buttons 1-4
  // and interact pressed in runs of different lengths.
  void feed(int frame) {
    const float t = static_cast<float>(frame);
    pad_frame f{std::cos(t * 0.7f), std::sin(t * 0.7f), {}, std::sin(t * 0.45f), std::cos(t * 0.45f)};
    for (uint32_t slot : {1u, 2u, 3u, 4u, 7u})
      if (frame % static_cast<int>(3 + 2 * slot) < 2) f.pressed.push_back(slot);
    rig.apply(f);
    rig.input.set(29, std::sin(t * 0.3f));
    rig.input.set(30, std::cos(t * 0.2f));
  }
};

void BM_detectors(benchmark::State& state) {
  scene s;
  float sum = 0.0f;
  for (auto _ : state) {
    int frame = 0;
    for (int n = 0; n < updates; ++n) {
      const int k = n % kinds;
      if (k == 0) s.feed(frame++);
      s.detectors[k]->update(dt);
      sum += s.detectors[k]->progress;
    }
  }
  benchmark::DoNotOptimize(sum);
  state.counters["updates"] = benchmark::Counter(static_cast<double>(updates) * state.iterations());
}
BENCHMARK(BM_detectors)->Name("detector_update/ruvade")->Unit(benchmark::kMillisecond);

void BM_controls(benchmark::State& state) {
  scene s;
  float sum = 0.0f;
  for (auto _ : state) {
    int frame = 0;
    for (int n = 0; n < updates; ++n) {
      const int k = n % kinds;
      if (k == 0) s.feed(frame++);
      for (game_control* c : s.controls[k]) c->update(dt, false, false);
      sum += s.controls[k].front()->value;
    }
  }
  benchmark::DoNotOptimize(sum);
  state.counters["updates"] = benchmark::Counter(static_cast<double>(updates) * state.iterations());
}
BENCHMARK(BM_controls)->Name("detector_update/game_control")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench_ratio_interleaved_main(argc, argv, {"game_control"}); }

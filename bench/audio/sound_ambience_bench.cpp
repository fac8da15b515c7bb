// The ambience's box pick and the modulators.
//
// audio_boxes/ruvade: 10,000 listener points over a 200-box region set,
// each through audio_box_collect (the set's subdivision tree) and
// audio_box_pick_dominant, against audio_boxes/brute: the containment test
// of every box for every point and the same pick over what it found.
// modulators/ruvade: one step of 64 active modulators on 64 entities'
// sound interfaces (the world frame's step, through the interfaces' own
// set_rtpc and the sound API), against modulators/floor: the same waveform
// evaluation with each value handed straight to the stand-in kit's set
// call. Run with 100,000 steps.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "audio/game_sound.h"
#include "audio/sounds/sound_ambience.h"
#include "audio/sounds/sound_music.h"
#include "audio/sound_test_support.h"
#include "common/call_log.h"
#include "entity/actor/actor.h"
#include "fixtures/sound/loaded_resource.h"
#include "fixtures/sound/sound_resource_writers.h"
#include "interfaces/sound/sound_interface.h"
#include "physics/collision/subdivision/box_leaf.h"
#include "resources/packs/pack_test_support.h"
#include "wwise/wwise.h"
#include "wwise/wwise_control.h"
#include "bench_ratio.h"
#include "entity_world_bench_scope.h"

namespace {

// Two pairs of benchmarks, each setting the sound code against a plain loop over the same data.
// The box pair shares a static scene built on first use, and both sides sum the ids of the boxes
// they pick. The modulator pair depends on a scene that main builds and publishes through
// g_modulators: one side advances the live modulators, the other advances private copies. main
// passes the baseline names, brute and floor, to bench_ratio_main.
constexpr uint32_t point_count = 10000;

// 20 x 10 boxes 50 apart, each reaching 30 from its centre: neighbours
// overlap by 10, so a point lies in one, two or four boxes.
struct box_scene {
  // Owns the loaded set that region.set points into, so it has to live as long as the region is
  // used.
  std::unique_ptr<loaded_resource> set;
  std::vector<vector3d> points;
  audio_box_region region{};
  box_scene() {
    resource_handler_table_reset();
    install_sound_resource_handlers();
    region_audio_box_writer w;
    for (uint32_t i = 0; i < 200; ++i) {
      region_audio_box_writer::box b;
      b.id = i + 1;
      // Columns run along x and rows along z: i = 45 gives centre (250, 0, 100) and id 46.
      b.centre = vector3d(50.0f * (i % 20), 0.0f, 50.0f * (i / 20));
      b.half = vector3d(30.0f, 40.0f, 30.0f);
      w.boxes.push_back(b);
    }
    set = std::make_unique<loaded_resource>(region_audio_box_set_resource_type, w.finish(), "bench_boxes");
    // Only the address is passed on; being static, it stays valid after the constructor returns.
    static int marker = 0;
    set->object<region_audio_box_set>()->attach(&marker);
    // The bounds enclose all the boxes, which together span -30 to 980 in x and -30 to 480 in z.
    region = {vector3d(-100, -100, -100), vector3d(1100, 100, 600), true, set->object<region_audio_box_set>()};
    // The fixed seed gives the same points in each run. The x and z ranges go 10 to 20 past the
    // outer boxes, so some points can lie in none, while y stays inside the boxes' half height of
    // 40.
    std::mt19937 random(175);
    std::uniform_real_distribution<float> x(-40.0f, 1000.0f), y(-30.0f, 30.0f), z(-40.0f, 500.0f);
    for (uint32_t i = 0; i < point_count; ++i) points.emplace_back(x(random), y(random), z(random));
  }
};

box_scene& boxes() {
  static box_scene s;
  return s;
}

void audio_boxes_ruvade(benchmark::State& state) {
  box_scene& s = boxes();
  std::vector<audio_box*> found;
  for (auto _ : state) {
    uint32_t sum = 0;
    for (const vector3d& p : s.points) {
      audio_box_collect(found, p, &s.region, 1);
      // The pick can be null, as for a point outside the boxes; such a point adds nothing to the
      // sum.
      if (audio_box* b = audio_box_pick_dominant(p, found)) sum += b->id;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * point_count);
}
BENCHMARK(audio_boxes_ruvade)->Name("audio_boxes/ruvade")->Unit(benchmark::kMillisecond);

void audio_boxes_brute(benchmark::State& state) {
  box_scene& s = boxes();
  const region_audio_box_set* set = s.region.set;
  // Declared outside the loops so that its storage is reused from point to point; clear keeps the
  // capacity.
  std::vector<audio_box*> found;
  for (auto _ : state) {
    uint32_t sum = 0;
    for (const vector3d& p : s.points) {
      found.clear();
      for (uint32_t i = 0; i < set->boxes.count; ++i)
        if (audio_box* b = set->boxes.data[i]; b->leaf != nullptr && leaf_node_contains_point(b->leaf, p))
          found.push_back(b);
      if (audio_box* b = audio_box_pick_dominant(p, found)) sum += b->id;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * point_count);
}
BENCHMARK(audio_boxes_brute)->Name("audio_boxes/brute")->Unit(benchmark::kMillisecond);

// ---- modulators ----

struct modulator_scene {
  sound_test_index index{{sound_test_entry("rpcp", "wobble", 5)}};
  std::vector<std::unique_ptr<actor>> actors;
  modulator_scene() {
    // Keeps the call log small, since 100,000 steps of 64 modulators make 6.4 million set calls in
    // the floor alone.
    platform::call_log_set_capacity(4096);
    sound_test_start(index);
    sound_interface_install_sound_layer_services();
    for (uint32_t i = 0; i < sound_modulator_count; ++i) {
      actors.push_back(std::make_unique<actor>(string_hash("bench_modulated"), 0));
      sound_interface* si = create_sound_interface_on_demand(actors.back().get());
      si->register_game_object();
      // The last argument goes from 0.30 to 0.93 over 64 modulators, and the waveforms cycle
      // through 0 to 7, so each waveform is used by eight of them.
      const uint32_t slot = sound_alloc_modulator(actors.back()->handle, compute_string_hash("wobble"), 0.3f + 0.01f * i);
      sound_set_modulator_waveform(slot, i % 8);
    }
  }
  ~modulator_scene() {
    // The teardown runs against the order of setup: the modulators go first, while the actors
    // whose handles they were given still exist, and the sound services go after the actors.
    sound_modulators_reset(true);
    actors.clear();
    sound_interface_remove_sound_layer_services();
    sound_test_stop();
  }
};

// Does not own the scene. It is set only while main runs the benchmarks, and modulators_floor
// dereferences it without a test.
modulator_scene* g_modulators = nullptr;

void modulators_ruvade(benchmark::State& state) {
  for (auto _ : state) sound_modulators_advance(1.0f / 30.0f);
  state.SetItemsProcessed(state.iterations() * sound_modulator_count);
}
BENCHMARK(modulators_ruvade)->Name("modulators/ruvade")->Iterations(100000)->Unit(benchmark::kMicrosecond);

void modulators_floor(benchmark::State& state) {
  // Copies by value, so the floor leaves the scene's modulators as they are. The object ids are
  // also fetched here, which keeps the interface look-up out of the timed loop.
  sound_modulator copies[sound_modulator_count];
  uint32_t objects[sound_modulator_count];
  for (uint32_t i = 0; i < sound_modulator_count; ++i) {
    copies[i] = *sound_modulator_at(i);
    objects[i] = create_sound_interface_on_demand(g_modulators->actors[i].get())->get_game_object_id();
  }
  const float dt = 1.0f / 30.0f;
  for (auto _ : state)
    for (uint32_t i = 0; i < sound_modulator_count; ++i) {
      sound_modulator& m = copies[i];
      m.phase += m.frequency * dt;
      const bool wrapped = m.phase > 1.0f;
      // Takes off the whole part, not just 1, so a large step still lands below 1: 2.4 becomes
      // 0.4. A phase of exactly 1.0 is not wrapped, because the test above is strict.
      if (wrapped) m.phase -= static_cast<float>(static_cast<int32_t>(m.phase));
      AK::SoundEngine::SetRTPCValue(5, m.amplitude * m.evaluate(wrapped) + m.offset, objects[i]);
    }
  state.SetItemsProcessed(state.iterations() * sound_modulator_count);
}
BENCHMARK(modulators_floor)->Name("modulators/floor")->Iterations(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  entity_world_scope world;
  int result = 0;
  {
    // The inner block ends the scene, and with it the actors, before the entity world declared
    // above is destroyed.
    modulator_scene scene;
    g_modulators = &scene;
    result = bench_ratio_main(argc, argv, {"brute", "floor"});
    g_modulators = nullptr;
  }
  return result;
}

// One frame of environment records: 40 environments of 32 local lights each,
// every light behind a 3-node flicker tree (Array{Simple, Intensity,
// Attenuation}), each requested once after the frame's reset, against the
// floor: the same light records copied from ready ones, their three flicker
// steps written inline and the four list appends. Reported: the time per
// frame of each and their ratio.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bench_ngl_renderer.h"
#include "bench_key_borrow.h"
#include "bench_ratio.h"
#include "render/environment_record.h"
#include "render/lights/light_record.h"
#include "render/render_game_services.h"
#include "render/lights/qn3_light.h"
#include "render/materials/flicker.h"
#include "render/materials/key_curves.h"
#include "render/materials/outdoors.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/frame/ngl_send.h"

namespace {

constexpr int environments = 40;
constexpr int lights_each = 32;

struct flicker_tree {
  key_color colours[4] = {{1, 0.9f, 0.8f, 1}, {0.7f, 0.6f, 0.5f, 1}, {0.9f, 1, 0.9f, 1}, {0.5f, 0.5f, 1, 1}};
  float factors[4] = {1.0f, 0.8f, 1.2f, 0.9f};
  key_pair pairs[4] = {{1, 1}, {0.9f, 1.1f}, {1.1f, 0.9f}, {1, 1}};
  SimpleFlicker simple;
  IntensityFlicker intensity;
  AttenuationFlicker attenuation;
  Flicker* slots[3] = {&simple, &intensity, &attenuation};
  ArrayFlicker root;
  LightBehavior behaviour{0, &root, 0};
  light_behavior_projector target{&behaviour};
  light_projector projector{0, &target};

  flicker_tree() {
    simple.rate = 0.5f;
    intensity.rate = 0.7f;
    attenuation.rate = 0.3f;
    simple.end = intensity.end = attenuation.end = 0.0f;
    borrow(simple.keys, colours);
    borrow(intensity.keys, factors);
    borrow(attenuation.keys, pairs);
    root.children.in_place_extent = 0;
    root.children.count = 3;
    root.children.data = slots;
    root.children.capacity = 0;
    root.children.owns_elements = 0;
  }
  ~flicker_tree() {
    let_go(simple.keys);
    let_go(intensity.keys);
    let_go(attenuation.keys);
    let_go(root.children);
  }
};

// Environments in memory; their vectors point at the world's own arrays.
struct world {
  flicker_tree tree;
  std::vector<qn3_light> lights;
  std::vector<qn3_light*> pointers;
  std::vector<Environment> envs;

  world() : lights(environments * lights_each), pointers(lights.size()), envs(environments) {
    for (size_t i = 0; i < lights.size(); ++i) {
      qn3_light& l = lights[i];
      std::memset(static_cast<void*>(&l), 0, sizeof l);
      for (float& c : l.colour) c = 0.8f;
      l.intensity = 2.0f;
      l.range[0] = 1.0f;
      l.range[1] = 12.0f;
      l.x_axis[0] = l.y_axis[1] = l.z_axis[2] = 1.0f;
      l.position[0] = static_cast<float>(i % 97);
      l.position[2] = static_cast<float>(i / 97);
      l.projector = &tree.projector;
      pointers[i] = &l;
    }
    for (int e = 0; e < environments; ++e) {
      Environment& env = envs[e];
      std::memset(static_cast<void*>(&env), 0, sizeof env);
      env.scale = 1.0f;
      env.lights.count = lights_each;
      env.lights.data = pointers.data() + e * lights_each;
    }
  }
  ~world() {
    for (Environment& e : envs) std::memset(static_cast<void*>(&e), 0, sizeof e);
  }
};

world& the_world() {
  static world w;
  return w;
}

// A looping node's phase at the clock's 100 s.
float phase(float rate) {
  const double u = 100.0 * rate;
  return static_cast<float>(u - std::floor(u));
}

void frame_start() {
  ngliListInit();
  environment_frame_caches_reset();
}

void environment_frames_ruvade(benchmark::State& state) {
  if (!bench_ngl_renderer_up()) {
    state.SkipWithError("no renderer");
    return;
  }
  render_game.install({.game_time = [] { return 100.0f; }, .current_act = [] { return 0; }});
  world& w = the_world();
  for (auto _ : state) {
    frame_start();
    for (Environment& e : w.envs) benchmark::DoNotOptimize(environment_frame_record_get(&e, false));
    benchmark::ClobberMemory();
  }
  render_game.reset();
}

// The floor: per environment a record and its arrays from the arena, each
// light's record copied from a ready one, the three flicker steps inline
// (the same samplers at the same phases) and the appends to the lists.
void environment_frames_floor(benchmark::State& state) {
  if (!bench_ngl_renderer_up()) {
    state.SkipWithError("no renderer");
    return;
  }
  world& w = the_world();
  alignas(16) light_render_record ready;
  std::memset(static_cast<void*>(&ready), 0, sizeof ready);
  render_game.install({.game_time = [] { return 100.0f; }, .current_act = [] { return 0; }});
  qn3_light bare = w.lights[0];
  bare.projector = nullptr;
  light_record_build(ready, bare);
  const flicker_tree& t = w.tree;
  for (auto _ : state) {
    frame_start();
    for (int e = 0; e < environments; ++e) {
      auto* r = static_cast<environment_state*>(render_list_alloc(sizeof(environment_state), 16));
      auto* states = static_cast<light_render_record*>(render_list_alloc(lights_each * sizeof(ready), 16));
      auto** lists = static_cast<const light_render_record**>(render_list_alloc(4 * lights_each * sizeof(void*), 16));
      if (r == nullptr || states == nullptr || lists == nullptr) continue;
      for (int k = 0; k < 4; ++k) r->local_counts[k] = 0;
      for (int i = 0; i < lights_each; ++i) {
        light_render_record& s = states[i];
        std::memcpy(static_cast<void*>(&s), &ready, sizeof s);
        key_color c{1, 1, 1, 1};
        linear_loop_sample_color(c, t.simple.keys, 4, phase(t.simple.rate));
        s.colour[0] *= c.r;
        s.colour[1] *= c.g;
        s.colour[2] *= c.b;
        s.colour[3] = 0.0f;
        float f = 1.0f;
        cyclic_curve_sample_float(f, t.intensity.keys, 4, phase(t.intensity.rate));
        s.intensity *= f;
        key_pair p{1, 1};
        cubic_loop_sample_pair(p, t.attenuation.keys, 4, phase(t.attenuation.rate));
        s.range[0] *= p.x;
        s.range[1] *= p.y;
        lists[2 * lights_each + r->local_counts[2]++] = &s;
        lists[3 * lights_each + r->local_counts[3]++] = &s;
        lists[r->local_counts[0]++] = &s;
        lists[lights_each + r->local_counts[1]++] = &s;
      }
      benchmark::DoNotOptimize(r);
    }
    benchmark::ClobberMemory();
  }
  render_game.reset();
}

BENCHMARK(environment_frames_ruvade)->Name("environment_frame/ruvade")->Unit(benchmark::kMicrosecond);
BENCHMARK(environment_frames_floor)->Name("environment_frame/floor")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return bench_ratio_interleaved_main(argc, argv, {"floor"}); }

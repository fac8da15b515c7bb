// One light's evaluation into its frame record:
// - "light_evaluate/ruvade": a projected light whose behaviour is a 12-node
//   Flicker tree (Array{RandomDelay, Simple, Intensity, Attenuation, Spot,
//   Position, Spin, Oscillate, GoboPath, Clone x 2 {Intensity}}, four keys
//   on each curve);
// - "light_evaluate/bare": the same light without a behaviour.
// Both give ns per light (the reporter prints ours against the bare light).

#include <benchmark/benchmark.h>

#include <cstring>

#include "bench_key_borrow.h"
#include "bench_ratio.h"
#include "render/lights/light_record.h"
#include "render/render_game_services.h"
#include "render/lights/qn3_light.h"
#include "render/materials/flicker.h"

namespace {

template <class T>
T& timed(T& node, float rate) {
  node.rate = rate;
  node.end = 0.0f;
  return node;
}

struct flicker_tree {
  key_color colours[4] = {{1, 0.9f, 0.8f, 1}, {0.7f, 0.6f, 0.5f, 1}, {0.9f, 1, 0.9f, 1}, {0.5f, 0.5f, 1, 1}};
  float factors[4] = {1.0f, 0.8f, 1.2f, 0.9f};
  key_pair pairs[4] = {{1, 1}, {0.9f, 1.1f}, {1.1f, 0.9f}, {1, 1}};
  vector3d offsets[4] = {vector3d(0, 0, 0), vector3d(0.1f, 0, 0), vector3d(0, 0.1f, 0), vector3d(0, 0, 0.1f)};
  float angles[4] = {0.0f, 0.2f, 0.0f, -0.2f};
  RandomDelayFlicker delay;
  SimpleFlicker simple;
  IntensityFlicker intensity, cloned;
  AttenuationFlicker attenuation;
  SpotFlicker spot;
  PositionFlicker position;
  SpinFlicker spin;
  OscillateFlicker oscillate;
  GoboPathFlicker path;
  CloneFlicker clone;
  Flicker* slots[10];
  ArrayFlicker root;
  LightBehavior behaviour{0, &root, 0};
  light_behavior_projector target{&behaviour};
  light_projector projector{0, &target};

  flicker_tree() {
    delay.min = 0.0f;
    delay.max = 0.5f;
    borrow(timed(simple, 0.5f).keys, colours);
    borrow(timed(intensity, 0.7f).keys, factors);
    borrow(timed(cloned, 1.3f).keys, factors);
    borrow(timed(attenuation, 0.3f).keys, pairs);
    borrow(timed(spot, 0.2f).keys, pairs);
    borrow(timed(position, 0.4f).keys, offsets);
    timed(spin, 0.1f).axis = vector3d(0, 0, 1);
    timed(oscillate, 0.6f).axis = vector3d(0, 1, 0);
    borrow(oscillate.keys, angles);
    borrow(timed(path, 0.25f).keys, offsets);
    clone.child = &cloned;
    clone.count = 2;
    clone.spacing = 0.5f;
    Flicker* nodes[] = {&delay, &simple, &intensity, &attenuation, &spot, &position, &spin, &oscillate, &path, &clone};
    std::memcpy(slots, nodes, sizeof slots);
    root.children.in_place_extent = 0;
    root.children.count = 10;
    root.children.data = slots;
    root.children.capacity = 0;
    root.children.owns_elements = 0;
  }
  // The keys and slots are the tree's own arrays, not the vectors' blocks.
  ~flicker_tree() {
    let_go(simple.keys);
    let_go(intensity.keys);
    let_go(cloned.keys);
    let_go(attenuation.keys);
    let_go(spot.keys);
    let_go(position.keys);
    let_go(oscillate.keys);
    let_go(path.keys);
    let_go(root.children);
  }
};

qn3_light make_light(light_projector* projector) {
  qn3_light l;
  std::memset(&l, 0, sizeof l);
  for (float& c : l.colour) c = 0.8f;
  l.intensity = 2.0f;
  l.range[0] = 1.0f;
  l.range[1] = 12.0f;
  l.x_axis[0] = l.y_axis[1] = l.z_axis[2] = 1.0f;
  l.position[0] = 5.0f;
  static int gobo = 0;
  l.projected = &gobo;
  l.width = l.height = 2.0f;
  l.depth = 8.0f;
  l.projector = projector;
  return l;
}

void evaluate(benchmark::State& state, const qn3_light& light) {
  // A clock well past the random delay, so the whole tree runs.
  render_game.install({[] { return 100.0f; }, nullptr, nullptr});
  alignas(16) light_render_record record;
  record.sort_key = 0x2545F491u;
  for (auto _ : state) {
    light_record_build(record, light);
    benchmark::DoNotOptimize(record);
    benchmark::ClobberMemory();
  }
  render_game.reset();
}

void light_evaluate_ruvade(benchmark::State& state) {
  static flicker_tree tree;
  evaluate(state, make_light(&tree.projector));
}

void light_evaluate_bare(benchmark::State& state) { evaluate(state, make_light(nullptr)); }

BENCHMARK(light_evaluate_ruvade)->Name("light_evaluate/ruvade")->Unit(benchmark::kNanosecond);
BENCHMARK(light_evaluate_bare)->Name("light_evaluate/bare")->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv) { return bench_ratio_interleaved_main(argc, argv, {"bare"}); }

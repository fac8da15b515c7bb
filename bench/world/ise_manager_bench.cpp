// The effect manager's frame and its definition lookup, each against the
// least work the same answers need, measured in the same run.
//
// ise_update: 1000 live clones, each with a 16-key keyframe curve, a sine
// and an adder of three children (a constant, a linear interpolator and a
// second sine), all on the world clock, for 10^4 frames through
// Ise::Manager::update; the reference ("plain") is a loop over plain structs
// that applies the same formulas with the same roundings. Goal: within 3x.
//
// ise_find: 10^4 names over four libraries of 2500 each through
// Ise::Manager::find_definition, which asks each library's AVL map in
// registration order until one answers; the floor ("flat") makes the same
// per-library searches over sorted flat key arrays, and "map" is one
// std::map of every name, which skips the per-library order. Goal: within
// 1.5x of the floor.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "bench_ratio.h"
#include "core/strings/string_hash.h"
#include "world/effects/ise_component.h"
#include "world/effects/ise_effect.h"
#include "world/effects/ise_library.h"
#include "world/effects/ise_manager.h"
#include "world/effects/ise_parameter.h"

namespace {

constexpr uint32_t clone_count = 1000;
constexpr uint32_t frame_count = 10000;
// At 1/60 a frame, the 10,000 frames of one iteration advance the clock by about 167 seconds.
constexpr float frame_time = 1.0f / 60.0f;

// Three parameters without limits, so reading one is its curve's value.
const Ise::ParameterDescription& bench_description() {
  static Ise::Parameter a("keys", 0), b("wave", 0), c("sum", 0);
  static Ise::ParameterDescription d;
  // The description is a function static filled on the first call; the size check keeps later
  // calls from adding the three parameters again. Their indices 0, 1 and 2 are the ones Update
  // reads and the holder slots that curves_definition fills.
  if (d.size() == 0) {
    Ise::AddParameter(d, 0, &a);
    Ise::AddParameter(d, 1, &b);
    Ise::AddParameter(d, 2, &c);
  }
  return d;
}

// An effect that reads its three parameters every frame.
class BenchCurves : public Ise::Effect {
  MASH_CLASS(BenchCurves, "IseBenchCurves", Ise::Effect)

 public:
  BenchCurves() {}
  BenchCurves(const BenchCurves& s) : Ise::Effect(s) { out = 0; }
  void Update(float) override {
    // The three values are added in the same order as in plain_effect::update, and the result is
    // kept in a member so that the benchmark can observe it.
    out = Ise::EvaluateParameter(instance_data, 0) + Ise::EvaluateParameter(instance_data, 1) +
          Ise::EvaluateParameter(instance_data, 2);
    SetState(Ise::state_running);
  }
  const Ise::ParameterDescription& GetParameterDescription() const override { return bench_description(); }
  Ise::Effect* Clone() const override { return new BenchCurves(*this); }
  float out;
};

// Builds a T and then clears everything past its first four bytes, the place of the vtable pointer
// in a 32-bit build. Whatever else the constructor set is wiped too, so callers must set every
// field that has to be non-zero afterwards.
template <class T>
T* zeroed() {
  T* p = new T();
  std::memset(reinterpret_cast<uint8_t*>(p) + 4, 0, sizeof(T) - 4);
  return p;
}

const uint32_t world_time = compute_string_hash("WorldTime");

// Both sides take their keys from here, so the curves are identical. Times rise by 0.5, from 0 to
// 7.5, which the binary search in plain_effect::keyframe relies on; key 2, for example, is time
// 1.0 with value sin(1.4), about 0.985.
Ise::Keyframe key_at(int i) { return {0.5f * static_cast<float>(i), std::sin(0.7f * static_cast<float>(i))}; }

Ise::Component* keyframe_curve() {
  auto* k = zeroed<Ise::KeyframeInterpolator>();
  k->axis_name = world_time;
  k->keys.reserve(16);
  for (int i = 0; i < 16; ++i) k->keys.push_back(key_at(i));
  return k;
}

Ise::SinOscilator* sine_curve(float amplitude, float frequency, float phase, float offset) {
  auto* s = zeroed<Ise::SinOscilator>();
  s->axis_name = world_time;
  s->amplitude = amplitude;
  s->frequency = frequency;
  s->phase = phase;
  s->offset = offset;
  return s;
}

// The children go in as constant, line, sine. plain_effect::update adds its terms in that order,
// and since each step rounds to float, another order could change the last bits.
Ise::Component* adder_curve() {
  auto* a = zeroed<Ise::AdderComposite>();
  a->children.owns_elements = 1;
  auto* c = zeroed<Ise::Constant>();
  c->value = 0.25f;
  auto* l = zeroed<Ise::LinearInterpolator>();
  l->axis_name = world_time;
  l->slope = 0.125f;
  l->offset = -1.0f;
  a->children.push_back(c);
  a->children.push_back(l);
  a->children.push_back(sine_curve(0.5f, 3.0f, 0.2f, 0.0f));
  return a;
}

// Builds the definition that the clones are made from. The init call has to follow zeroed, which
// clears the whole object, and AttachInstanceData has to come before the holders are filled. The
// numbers are repeated by hand in ise_update_plain, so change both together.
BenchCurves* curves_definition(uint32_t name) {
  auto* d = zeroed<BenchCurves>();
  d->named.init();
  d->name = name;
  d->reference_count = 1;
  d->is_definition = 1;
  d->AttachInstanceData();
  d->instance_data->holders.data[0]->object = keyframe_curve();
  d->instance_data->holders.data[1]->object = sine_curve(2.0f, 1.5f, 0.1f, 1.0f);
  d->instance_data->holders.data[2]->object = adder_curve();
  return d;
}

void ise_update_ruvade(benchmark::State& state) {
  Ise::Manager* m = Ise::Manager::instance();
  // Drops effects left by an earlier run, so that the timed frames cover only the 1000 clones made
  // below.
  m->clear_effects();
  Ise::Library library{};
  BenchCurves* definition = curves_definition(compute_string_hash("bench_curves"));
  library.effects.insert_new(definition->name, definition);
  m->register_library(&library);
  std::vector<Ise::Effect*> live;
  for (uint32_t i = 0; i < clone_count; ++i) live.push_back(m->create_effect(definition->name, nullptr, i));
  for (auto _ : state) {
    for (uint32_t f = 0; f < frame_count; ++f) m->update(frame_time);
    benchmark::DoNotOptimize(static_cast<BenchCurves*>(live[0])->out);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * clone_count * frame_count);
  // Set-up is undone in reverse: the clones go first, then the library is unregistered while it
  // still exists, its map is taken apart, and only then is the definition it pointed to deleted.
  m->clear_effects();
  m->unregister_library(&library);
  library.effects.dismantle();
  definition->DetachInstanceData();
  delete definition;
}

// The same curves as plain numbers.
struct plain_sine {
  float amplitude, frequency, phase, offset;
  // Works in double but rounds the angle, the sine and the result to float, one after the other.
  // With the wave's numbers at u = 0 the angle is 0.1, its sine 0.0998, and the result 2 * 0.0998
  // + 1, about 1.1997.
  float at(float u) const {
    const float x = static_cast<float>(static_cast<double>(u) * frequency + phase);
    const float s = static_cast<float>(std::sin(static_cast<double>(x)));
    return static_cast<float>(static_cast<double>(amplitude) * s + offset);
  }
};

struct plain_effect {
  Ise::Keyframe keys[16];
  plain_sine wave;
  float constant;
  float slope, offset;
  plain_sine inner;
  float out;

  float keyframe(float u) const {
    // Finds the first key whose time is not below u. For u = 1.2 that is key 3 (time 1.5), so a is
    // key 2 (time 1.0), f is 0.4, and the value lies 0.4 of the way from 0.985 to 0.863, about
    // 0.937.
    uint32_t lo = 0, hi = 16;
    while (lo < hi) {
      const uint32_t mid = lo + (hi - lo) / 2;
      if (keys[mid].time < u)
        lo = mid + 1;
      else
        hi = mid;
    }
    if (lo == 0) return keys[0].value;
    // Past the last key the curve holds its value. The clock passes 7.5 after about 450 frames, so
    // most frames of a run end here after the search.
    if (lo == 16) return keys[15].value;
    const Ise::Keyframe& a = keys[lo - 1];
    const Ise::Keyframe& b = keys[lo];
    if (a.time == b.time) return a.value;
    const float f = static_cast<float>((static_cast<double>(u) - a.time) / (static_cast<double>(b.time) - a.time));
    return static_cast<float>(static_cast<double>(f) * (static_cast<double>(b.value) - a.value) + a.value);
  }
  void update(float u) {
    float sum = 0.0f;
    sum = static_cast<float>(static_cast<double>(constant) + sum);
    // The line's value is rounded to float before it joins the sum, as a child returning a float
    // would be. At u = 0 the sum goes 0.25, then -0.75, then about -0.651 with the inner sine.
    sum = static_cast<float>(static_cast<double>(static_cast<float>(static_cast<double>(u) * slope + offset)) + sum);
    sum = static_cast<float>(static_cast<double>(inner.at(u)) + sum);
    out = keyframe(u) + wave.at(u) + sum;
  }
};

void ise_update_plain(benchmark::State& state) {
  std::vector<plain_effect> effects(clone_count);
  for (plain_effect& e : effects) {
    for (int i = 0; i < 16; ++i) e.keys[i] = key_at(i);
    e.wave = {2.0f, 1.5f, 0.1f, 1.0f};
    e.constant = 0.25f;
    e.slope = 0.125f;
    e.offset = -1.0f;
    e.inner = {0.5f, 3.0f, 0.2f, 0.0f};
  }
  float clock = 0.0f;
  for (auto _ : state) {
    for (uint32_t f = 0; f < frame_count; ++f) {
      clock = clock + frame_time;
      for (plain_effect& e : effects) e.update(clock);
      // Makes the compiler treat memory as read after each frame, so results that the next frame
      // overwrites still count as used.
      benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(effects[0].out);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * clone_count * frame_count);
}

// ---- lookup ----

constexpr uint32_t library_count = 4;
constexpr uint32_t names_per_library = 2500;

// Name i belongs to library i / 2500, so effect_2500 is the first name of the second library.
std::vector<uint32_t> all_names() {
  std::vector<uint32_t> names;
  char text[32];
  for (uint32_t i = 0; i < library_count * names_per_library; ++i) {
    std::snprintf(text, sizeof text, "effect_%u", i);
    names.push_back(compute_string_hash(text));
  }
  return names;
}

// Names in lookup order: spread over the libraries, in a fixed shuffle.
std::vector<uint32_t> lookup_order(const std::vector<uint32_t>& names) {
  std::vector<uint32_t> order = names;
  uint32_t s = 12345;
  // Shuffles from the end with a fixed seed, so all three lookup benchmarks ask in the same order.
  // The multiplication wraps modulo 2^32, and the shift drops the low bits, which vary least in
  // such a generator. The first step gives 10330162 % 10000 = 162 and swaps entries 9999 and 162.
  for (size_t i = order.size(); i > 1; --i) {
    s = s * 214013u + 2531011u;
    std::swap(order[i - 1], order[(s >> 8) % i]);
  }
  return order;
}

void ise_find_ruvade(benchmark::State& state) {
  const std::vector<uint32_t> names = all_names();
  const std::vector<uint32_t> order = lookup_order(names);
  Ise::Manager* m = Ise::Manager::instance();
  // Sized once and never grown, because the manager is handed the addresses of the elements.
  std::vector<Ise::Library> libraries(library_count);
  std::vector<BenchCurves*> definitions;
  for (uint32_t l = 0; l < library_count; ++l) {
    libraries[l] = Ise::Library{};
    for (uint32_t i = 0; i < names_per_library; ++i) {
      // A lookup needs only the name, so these definitions get no instance data or curves.
      BenchCurves* d = zeroed<BenchCurves>();
      d->name = names[l * names_per_library + i];
      definitions.push_back(d);
      libraries[l].effects.insert_new(d->name, d);
    }
    m->register_library(&libraries[l]);
  }
  for (auto _ : state)
    for (uint32_t n : order) benchmark::DoNotOptimize(m->find_definition(n));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * order.size());
  for (Ise::Library& l : libraries) {
    m->unregister_library(&l);
    l.effects.dismantle();
  }
  for (BenchCurves* d : definitions) delete d;
}

void ise_find_flat(benchmark::State& state) {
  const std::vector<uint32_t> names = all_names();
  const std::vector<uint32_t> order = lookup_order(names);
  std::vector<std::vector<uint32_t>> keys(library_count);
  std::vector<std::vector<void*>> values(library_count);
  for (uint32_t l = 0; l < library_count; ++l) {
    keys[l].assign(names.begin() + l * names_per_library, names.begin() + (l + 1) * names_per_library);
    std::sort(keys[l].begin(), keys[l].end());
    // Each value is the same non-null address; it only has to differ from null to end the search
    // over the libraries.
    values[l].assign(names_per_library, &keys);
  }
  for (auto _ : state)
    for (uint32_t n : order) {
      void* found = nullptr;
      // A name in the first library costs one search and one in the last costs four, 2.5 on
      // average over the even spread.
      for (uint32_t l = 0; l < library_count && found == nullptr; ++l) {
        auto it = std::lower_bound(keys[l].begin(), keys[l].end(), n);
        if (it != keys[l].end() && *it == n) found = values[l][static_cast<size_t>(it - keys[l].begin())];
      }
      benchmark::DoNotOptimize(found);
    }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * order.size());
}

void ise_find_map(benchmark::State& state) {
  const std::vector<uint32_t> names = all_names();
  const std::vector<uint32_t> order = lookup_order(names);
  std::map<uint32_t, const void*> all;
  for (uint32_t n : names) all.emplace(n, &all);
  for (auto _ : state)
    for (uint32_t n : order) {
      auto it = all.find(n);
      benchmark::DoNotOptimize(it == all.end() ? nullptr : it->second);
    }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * order.size());
}

}  // namespace

// One iteration is already ten million effect updates, so the count is fixed at one.
BENCHMARK(ise_update_ruvade)->Name("ise_update/ruvade/1000_clones_1e4_frames")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ise_update_plain)->Name("ise_update/plain/1000_clones_1e4_frames")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ise_find_ruvade)->Name("ise_find/ruvade/4x2500_names")->Unit(benchmark::kMicrosecond);
BENCHMARK(ise_find_flat)->Name("ise_find/flat/4x2500_names")->Unit(benchmark::kMicrosecond);
BENCHMARK(ise_find_map)->Name("ise_find/map/4x2500_names")->Unit(benchmark::kMicrosecond);

// The listed words are the middle parts of the reference benchmarks' names: plain for the update,
// flat and map for the lookup.
int main(int argc, char** argv) { return bench_ratio_interleaved_main(argc, argv, {"plain", "flat", "map"}); }

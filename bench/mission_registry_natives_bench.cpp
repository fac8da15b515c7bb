// 100,000 mission registry natives (get_registry_value with a section hash
// and set_registry_value, half each) over 10 sections of 20 key names, each
// call taking its arguments from a script stack and hashing its key name,
// against a std::unordered_map keyed by (section, key hash) that hashes the
// same names and does the same reads (storing the default when missing) and
// writes in the same run.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_ratio.h"
#include "core/strings/string_hash.h"
#include "natives/missions/mission_manager_natives.h"
#include "script/library/script_native_test_support.h"
#include "world/missions/mission_manager.h"

namespace {

constexpr int calls = 100000;
constexpr uint32_t sections = 10;
constexpr uint32_t keys = 20;

// Section names are hashed once here, while key names stay as text so that both benchmarks hash
// them inside the timed loop. The vectors don't change after construction, so the c_str() pointers
// taken from them stay valid for the whole run.
struct names {
  names() {
    for (uint32_t i = 0; i < keys; ++i) text.push_back("REGISTRY_KEY_" + std::to_string(i));
    for (uint32_t s = 0; s < sections; ++s) section.push_back(compute_string_hash(("SECTION_" + std::to_string(s)).c_str()));
  }
  std::vector<std::string> text;
  std::vector<uint32_t> section;
};

// Finds a native by its exact table name and makes a new instance that the caller owns; the result
// is null when no entry matches.
std::unique_ptr<script_library_function> body_of(const char* name) {
  for (const script_core_native& entry : mission_manager_natives())
    if (std::string(entry.name) == name) return std::unique_ptr<script_library_function>(entry.make(nullptr));
  return nullptr;
}

// A string argument travels as one 32-bit stack word, which holds the whole address only where
// pointers are 4 bytes.
uint32_t word_of(const char* text) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(text)); }

void BM_registry_natives(benchmark::State& state) {
  names n;
  mission_manager manager;
  mission_manager* saved = g_mission_manager;
  // The benchmark's own manager stands in for the global one during the run, and the saved pointer
  // goes back before the local manager is destroyed.
  g_mission_manager = &manager;
  auto get = body_of("slf__get_registry_value__uint__str__num__t");
  auto set = body_of("slf__set_registry_value__uint__str__num__t");
  native_test_thread t;
  for (auto _ : state) {
    float sum = 0.0f;
    // Even calls read and odd calls write. The (section, key) pairs repeat every 40 calls, so
    // 100,000 calls visit 40 pairs 2,500 times each. Call 0 reads section 0, key 0; call 1 writes
    // section 1, key 0. With ten sections, reads stay on even sections and writes on odd ones.
    for (int i = 0; i < calls; ++i) {
      const uint32_t section = n.section[static_cast<uint32_t>(i) % sections];
      const char* key = n.text[static_cast<uint32_t>(i / 2) % keys].c_str();
      // Arguments are pushed in the order of the native's name: uint, str, num. The number is the
      // default for a read and the new value for a write.
      t.word(section).word(word_of(key)).num(static_cast<float>(i & 7));
      if (i & 1) {
        t.call(set.get());
      } else {
        t.call(get.get());
        sum += t.nums()[0];
      }
      // Drops whatever the call left on the stack, so the next one starts empty and nums()[0] is
      // again its own result.
      t.thread.stack.top = t.thread.stack.base;
    }
    benchmark::DoNotOptimize(sum);
  }
  g_mission_manager = saved;
  state.SetItemsProcessed(state.iterations() * calls);
}

// The section sits in the upper 32 bits of the key, which a 32-bit size_t would cut off. Shifting
// right by 29 brings the section down to bit 3 and up, so it still affects the hash.
struct pair_hash {
  size_t operator()(uint64_t k) const { return static_cast<size_t>(k ^ (k >> 29)); }
};

void BM_registry_unordered_map(benchmark::State& state) {
  names n;
  // The map outlives the iterations, so entries are inserted only in the first one and later
  // iterations measure lookups and overwrites.
  std::unordered_map<uint64_t, float, pair_hash> values;
  for (auto _ : state) {
    float sum = 0.0f;
    for (int i = 0; i < calls; ++i) {
      const uint32_t section = n.section[static_cast<uint32_t>(i) % sections];
      const uint32_t key = compute_string_hash(n.text[static_cast<uint32_t>(i / 2) % keys].c_str());
      // The section is widened before the shift, since shifting a 32-bit value by 32 is undefined.
      const uint64_t k = uint64_t{section} << 32 | key;
      const float value = static_cast<float>(i & 7);
      if (i & 1)
        values[k] = value;
      else
        sum += values.try_emplace(k, value).first->second;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * calls);
}

}  // namespace

BENCHMARK(BM_registry_natives)->Name("mission_registry/ruvade/natives")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_registry_unordered_map)->Name("mission_registry/unordered_map/natives")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"unordered_map"}); }

// 100,000 mission registry natives (get_registry_value with a section hash
// and set_registry_value, half each) over 10 sections of 20 key names, each
// call taking its arguments from a script stack and hashing its key name
// (a text of the calling thread's executable, as a script's names are),
// against a std::unordered_map keyed by (section, key hash) that hashes the
// same names and does the same reads (storing the default when missing) and
// writes in the same run.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_ratio.h"
#include "core/strings/string_hash.h"
#include "fixtures/scripts/script_machine.h"
#include "natives/missions/progress/mission_manager_natives.h"
#include "script/executable/script_executable_format.h"
#include "script/library/script_native_test_support.h"
#include "world/missions/mission_manager.h"

namespace {

constexpr int calls = 100000;
constexpr uint32_t sections = 10;
constexpr uint32_t keys = 20;

struct names {
  names() {
    for (uint32_t i = 0; i < keys; ++i) text.push_back("REGISTRY_KEY_" + std::to_string(i));
    for (uint32_t s = 0; s < sections; ++s) section.push_back(compute_string_hash(("SECTION_" + std::to_string(s)).c_str()));
  }
  std::vector<std::string> text;
  std::vector<uint32_t> section;
};

std::unique_ptr<script_library_function> body_of(const char* name) {
  for (const script_core_native& entry : mission_manager_natives())
    if (std::string(entry.name) == name) return std::unique_ptr<script_library_function>(entry.make(nullptr));
  return nullptr;
}

uint32_t word_of(const char* text) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(text)); }

// A loaded executable whose code pushes each key name, so that the names
// are texts of its image, and an instance of it for the calling thread.
struct key_executable {
  explicit key_executable(const names& n) {
    machine.load_master_vars();
    std::string source = "executable registry_keys\nobject g size=4\nfunction keys() args=4\n";
    for (const std::string& key : n.text) source += "  push.1 str \"" + key + "\"\n  adjust_stack short -4\n";
    source += "  return\n";
    exe = machine.load_source(source, &why);
    if (exe == nullptr) return;
    instance = machine.instance("g", "keys");
    const char* begin = reinterpret_cast<const char*>(exe);
    const size_t size = static_cast<size_t>(reinterpret_cast<const char*>(exe->code) + exe->code_size - begin);
    for (const std::string& key : n.text) {
      const void* at = memmem(begin, size, key.c_str(), key.size() + 1);
      if (at == nullptr) {
        why = "the name " + key + " is not in the image";
        return;
      }
      text.push_back(static_cast<const char*>(at));
    }
  }
  script_machine machine;
  script_executable* exe = nullptr;
  script_instance* instance = nullptr;
  std::vector<const char*> text;
  std::string why;
};

void BM_registry_natives(benchmark::State& state) {
  names n;
  mission_manager manager;
  mission_manager* saved = g_mission_manager;
  g_mission_manager = &manager;
  auto get = body_of("slf__get_registry_value__uint__str__num__t");
  auto set = body_of("slf__set_registry_value__uint__str__num__t");
  key_executable image(n);
  if (image.instance == nullptr || image.text.size() != keys) {
    g_mission_manager = saved;
    return state.SkipWithError(("the key names' executable did not load: " + image.why).c_str());
  }
  native_test_thread t;
  t.thread.instance = image.instance;
  for (auto _ : state) {
    float sum = 0.0f;
    for (int i = 0; i < calls; ++i) {
      const uint32_t section = n.section[static_cast<uint32_t>(i) % sections];
      const char* key = image.text[static_cast<uint32_t>(i / 2) % keys];
      t.word(section).word(word_of(key)).num(static_cast<float>(i & 7));
      if (i & 1) {
        t.call(set.get());
      } else {
        t.call(get.get());
        // The answer read where the native left it, as the script's next
        // operation would, without copying the stack out.
        float answer;
        std::memcpy(&answer, t.thread.stack.base, sizeof answer);
        sum += answer;
      }
      t.thread.stack.top = t.thread.stack.base;
    }
    benchmark::DoNotOptimize(sum);
  }
  g_mission_manager = saved;
  state.SetItemsProcessed(state.iterations() * calls);
}

struct pair_hash {
  size_t operator()(uint64_t k) const { return static_cast<size_t>(k ^ (k >> 29)); }
};

void BM_registry_unordered_map(benchmark::State& state) {
  names n;
  std::unordered_map<uint64_t, float, pair_hash> values;
  for (auto _ : state) {
    float sum = 0.0f;
    for (int i = 0; i < calls; ++i) {
      const uint32_t section = n.section[static_cast<uint32_t>(i) % sections];
      const uint32_t key = compute_string_hash(n.text[static_cast<uint32_t>(i / 2) % keys].c_str());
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

// find_resource over 100,000 lookups of 2,000 loaded text resources, in a
// shuffled order, against its floor in the same run: the same keys found in
// a std::unordered_map between the lookup's two lock pairs (the resource
// system's and the context's), which any lookup from a job thread needs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_ratio.h"
#include "core/locks/recursive_lock.h"
#include "core/memory/heap.h"
#include "core/strings/string_hash.h"
#include "fixtures/packs/pack_writer.h"
#include "resources/handlers/small_resources.h"
#include "resources/packs/pack_format.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "resources/packs/resource_context.h"

namespace {

// Times the same list of keys through find_resource and through a hash map, both taken from one
// pack built on first use. The pack's constructor makes the image, fixes it up, pushes its slot as
// the resource context and only then looks names up, so the map holds the very pointers
// find_resource returned. Both benchmarks count null results and report an error if there were
// any.
constexpr int resource_count = 2000;
constexpr int lookups = 100000;
constexpr int32_t text_type = 3;

std::string name_of(int i) { return "line_" + std::to_string(i); }

// The pack fixed up into a free-standing loaded slot, pushed as the context.
struct loaded_text_pack {
  loaded_text_pack() {
    pack_writer w;
    // The entry is named with its extension, but the keys below hash the name without it. The 3
    // has to match text_type.
    for (int i = 0; i < resource_count; ++i) w.add(name_of(i) + ".TXT", 3, text_resource_image(name_of(i)));
    build = w.build();
    // Rounds the size up to whole 4096-byte blocks: 5000 bytes become 8192.
    const uint32_t room = (static_cast<uint32_t>(build.part0.size()) + 4095) & ~4095u;
    part = static_cast<uint8_t*>(aligned_alloc(room, 4096, 0));
    std::memcpy(part, build.part0.data(), build.part0.size());
    slot.part_buffer[0] = part;
    slot.directory = pack_directory_fix_up(part, static_cast<uint32_t>(build.part0.size()), &slot, "bench");
    slot.state = pack_slot_loaded;
    // The context is given the slot's address, so this object must stay where it is; the static in
    // pack() sees to that.
    resource_context_push(&slot);
    std::vector<uint32_t> hashes;
    for (int i = 0; i < resource_count; ++i) hashes.push_back(compute_string_hash(name_of(i).c_str()));
    std::mt19937 random(150);
    // Keys are drawn with repeats, about 50 lookups per name on average.
    for (int i = 0; i < lookups; ++i) keys.push_back(hashes[random() % resource_count]);
    for (uint32_t h : hashes) by_name[h] = find_resource(text_type, h);
  }
  ~loaded_text_pack() {
    // The context is popped before the memory its slot points into is freed.
    resource_context_pop();
    aligned_free(part);
  }
  pack_build build;
  uint8_t* part = nullptr;
  worldly_pack_slot slot;
  std::vector<uint32_t> keys;
  std::unordered_map<uint32_t, void*> by_name;
};

loaded_text_pack& pack() {
  static loaded_text_pack p;
  return p;
}

void BM_find_resource(benchmark::State& state) {
  loaded_text_pack& p = pack();
  uint32_t missing = 0;
  for (auto _ : state) {
    for (uint32_t key : p.keys) {
      void* r = find_resource(text_type, key);
      missing += r == nullptr ? 1 : 0;
      benchmark::DoNotOptimize(r);
    }
  }
  if (missing != 0) state.SkipWithError("a loaded resource was not found");
  state.SetItemsProcessed(state.iterations() * lookups);
}
BENCHMARK(BM_find_resource)->Name("find_resource/ruvade")->Unit(benchmark::kMicrosecond);

void BM_floor(benchmark::State& state) {
  loaded_text_pack& p = pack();
  uint32_t missing = 0;
  for (auto _ : state) {
    for (uint32_t key : p.keys) {
      // Both locks are taken anew for every key, system before context, and released in reverse.
      // The result is copied to r while they are held.
      recursive_lock_enter(&resource_system_lock);
      recursive_lock_enter(&resource_context_lock);
      auto it = p.by_name.find(key);
      void* r = it != p.by_name.end() ? it->second : nullptr;
      recursive_lock_release(&resource_context_lock);
      recursive_lock_release(&resource_system_lock);
      missing += r == nullptr ? 1 : 0;
      benchmark::DoNotOptimize(r);
    }
  }
  if (missing != 0) state.SkipWithError("the map lost a key");
  state.SetItemsProcessed(state.iterations() * lookups);
}
BENCHMARK(BM_floor)->Name("find_resource/floor")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return bench_ratio_main(argc, argv, {"floor"}); }

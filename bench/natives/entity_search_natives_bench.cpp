// 10,000 calls of dvx_find_entities_in_radius through its native body on a
// script stack, each finding 50 entities and filling a script array with
// their handles, against the floor of the same work written out: the
// direct find_entities_in_sphere over the same subdivision, the array
// emptied and the same handles appended.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "entity/actor/actor_services.h"
#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"
#include "entity/searches/entity_search.h"
#include "natives/city/search/entity_search_natives.h"
#include "script/library/script_native_test_support.h"
#include "script/vm/instances/script_ref_table.h"
#include "script/vm/interpreter/script_value.h"

namespace {

constexpr int calls = 10000;
constexpr int entities = 50;

// Borrowed pointers; search_world::things owns the entities.
std::vector<entity*> g_filed;

// One subdivision box holding every entity.
void visit_box(const vector3d&, float, uint32_t (*visit)(entity*, void*), void* context) {
  // The centre and radius are ignored and every entity is offered to the callback, which ends the
  // walk by returning anything but zero.
  for (entity* e : g_filed)
    if (visit(e, context)) return;
}

// Sets up global state (the entity world, the script reference table, a physics service and
// g_filed), so only one may exist at a time. Each benchmark makes its own, outside the timed loop.
struct search_world {
  search_world() {
    entity_test::world_start();
    create_script_ref_table();
    array = create_script_array(nullptr);
    // Starts from a copy of the services now installed, so that only visit_sphere changes.
    actor_physics_services s = actor_physics();
    s.visit_sphere = visit_box;
    actor_physics.install(s);
    for (int i = 0; i < entities; ++i) {
      things.push_back(std::make_unique<entity>(string_hash("searched"), 0u));
      g_filed.push_back(things.back().get());
    }
  }
  ~search_world() {
    // The visitor is taken out first, then the borrowed pointers, and only then are the entities
    // destroyed, so nothing can reach a dead one.
    actor_physics.reset(&actor_physics_services::visit_sphere);
    g_filed.clear();
    things.clear();
    find_entities_results_free();
    destroy_script_ref_table();
    entity_test::world_stop();
  }
  script_ref_item* array = nullptr;
  std::vector<std::unique_ptr<entity>> things;
};

void BM_find_in_radius_native(benchmark::State& state) {
  search_world world;
  std::unique_ptr<script_library_function> body;
  for (const script_core_native& entry : entity_search_natives())
    if (std::string(entry.name) == "slf__dvx_find_entities_in_radius__dynamic_array__vector3d__num__num__t")
      body.reset(entry.make(nullptr));
  native_test_thread t;
  const uint32_t array_word = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(world.array));
  for (auto _ : state) {
    float sum = 0.0f;
    for (int i = 0; i < calls; ++i) {
      // The arguments go on in the order the native's name lists them: array, centre, radius 30,
      // then 1, the same last value as the floor passes.
      t.word(array_word).vector(vector3d(0, 0, 0)).num(30.0f).num(1.0f);
      t.call(body.get());
      sum += script_slot_read<float>(t.thread.stack.top - 4);
      // Drops the result, so the stack starts empty for each of the 10,000 calls.
      t.thread.stack.top = t.thread.stack.base;
    }
    benchmark::DoNotOptimize(sum);
  }
  // The array keeps what the last call left: exactly 50 handles, which also shows that calls do
  // not pile up their results.
  if (world.array->count != entities) state.SkipWithError("the native found other entities");
  state.SetItemsProcessed(state.iterations() * calls);
}

void BM_find_in_radius_floor(benchmark::State& state) {
  search_world world;
  native_test_thread t;
  for (auto _ : state) {
    float sum = 0.0f;
    for (int i = 0; i < calls; ++i) {
      // Without this the array would grow by 50 handles a call.
      script_array_resize(world.array, 0);
      const uint32_t count = find_entities_in_sphere(vector3d(0, 0, 0), 30.0f, 1u);
      // The results belong to the search just made, so they are fetched after it and copied out
      // before the next call.
      entity** found = find_entities_results();
      for (uint32_t k = 0; k < count; ++k) script_array_append(&t.thread, world.array, &found[k]->handle, 4);
      sum += static_cast<float>(count);
    }
    benchmark::DoNotOptimize(sum);
  }
  // The same test as for the native, so the ratio compares runs that both ended with 50 handles.
  if (world.array->count != entities) state.SkipWithError("the floor found other entities");
  state.SetItemsProcessed(state.iterations() * calls);
}

}  // namespace

BENCHMARK(BM_find_in_radius_native)->Name("find_entities_in_radius/ruvade/calls")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_find_in_radius_floor)->Name("find_entities_in_radius/floor/calls")->Unit(benchmark::kMicrosecond);

// "floor" has to match the middle part of the second benchmark's name above.
int main(int argc, char** argv) { return bench_ratio_interleaved_main(argc, argv, {"floor"}); }

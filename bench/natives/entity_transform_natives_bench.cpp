// 100,000 pairs of calls over 1,000 entities: the set_abs_xz_facing and
// get_abs_position natives, each taking its arguments from a script stack
// and resolving the entity by handle, against two references in the same
// run. "direct" (a contrast) makes only the turn and the read straight on
// entity_base (a level frame toward the point, set_abs_po, and
// get_abs_position). "floor" adds what a native must do that the direct
// calls skip, each in its cheapest form: the entity found from its handle,
// the debug camera's hold tested, and an actor's locomotion told its new
// facing; the figure to hold is the ratio to the floor.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"
#include "natives/entity/entity_transform_natives.h"
#include "script/library/script_native_frame.h"
#include "script/library/script_native_test_support.h"

namespace {

constexpr int entity_count = 1000;
constexpr int calls = 100000;

struct bench_world {
  bench_world() {
    entity_test::world_start();
    for (int i = 0; i < entity_count; ++i) {
      entities.push_back(std::make_unique<entity>(string_hash(("bench_facing_" + std::to_string(i)).c_str()), 0));
      entities.back()->set_rel_position(vector3d(static_cast<float>(i % 37), 0.0f, static_cast<float>(i / 37)));
    }
  }
  ~bench_world() {
    entities.clear();
    entity_test::world_stop();
  }
  std::vector<std::unique_ptr<entity>> entities;
};

std::unique_ptr<script_library_function> body_of(const char* name) {
  for (const script_core_native& entry : entity_transform_natives())
    if (std::string(entry.name) == name) return std::unique_ptr<script_library_function>(entry.make(nullptr));
  return nullptr;
}

vector3d target_of(int i) { return vector3d(static_cast<float>(i % 101) - 50.0f, 3.0f, static_cast<float>(i % 53)); }

void BM_facing_and_position_natives(benchmark::State& state) {
  bench_world world;
  auto facing = body_of("slf__entity__set_abs_xz_facing__vector3d__t");
  auto position = body_of("slf__entity__get_abs_position__t");
  native_test_thread t;
  for (auto _ : state) {
    float sum = 0.0f;
    for (int i = 0; i < calls; ++i) {
      const uint32_t handle = world.entities[static_cast<size_t>(i % entity_count)]->handle;
      t.word(handle).vector(target_of(i));
      t.call(facing.get());
      t.word(handle);
      t.call(position.get());
      // The answer's x read where the native left it, as the next operation
      // of a script would, without copying the stack out.
      float x;
      std::memcpy(&x, t.thread.stack.base, sizeof x);
      sum += x;
      t.thread.stack.top = t.thread.stack.base;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * calls);
}

// The same work on the entities themselves.
void BM_facing_and_position_direct(benchmark::State& state) {
  bench_world world;
  const vector3d up(0.0f, 1.0f, 0.0f);
  for (auto _ : state) {
    float sum = 0.0f;
    for (int i = 0; i < calls; ++i) {
      entity* e = world.entities[static_cast<size_t>(i % entity_count)].get();
      const vector3d point = target_of(i);
      vector3d p;
      e->get_abs_position(p);
      vector3d d(point.x - p.x, 0.0f, point.z - p.z);
      if (d.length() > 0.01f) {
        d.normalize();
        vector3d x = vector3d_cross(up, d);
        x.normalize();
        matrix4x4 m;
        matrix4x4_from_vectors(m, x, up, d, p);
        e->set_abs_po(m);
      }
      vector3d out;
      e->get_abs_position(out);
      sum += out.x;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * calls);
}

// The direct calls with the native's own required steps, cheapest form.
void BM_facing_and_position_floor(benchmark::State& state) {
  bench_world world;
  const vector3d up(0.0f, 1.0f, 0.0f);
  native_test_thread t;
  for (auto _ : state) {
    float sum = 0.0f;
    for (int i = 0; i < calls; ++i) {
      const uint32_t handle = world.entities[static_cast<size_t>(i % entity_count)]->handle;
      entity_base* e = entity_base_from_handle(handle);
      const vector3d point = target_of(i);
      if (e != nullptr && script_native_debug_camera_allows(&t.thread.stack, e)) {
        vector3d p;
        e->get_abs_position(p);
        vector3d d(point.x - p.x, 0.0f, point.z - p.z);
        const float length = d.length();
        if (length > 0.01f) {
          const float inverse = 1.0f / length;
          d = vector3d(d.x * inverse, d.y * inverse, d.z * inverse);
          vector3d x = vector3d_cross(up, d);
          x.normalize();
          matrix4x4 m;
          matrix4x4_from_vectors(m, x, up, d, p);
          e->set_abs_po(m);
          entity_refresh_actor_facing(e);
        }
      }
      vector3d out(0.0f, 0.0f, 0.0f);
      if (entity_base* again = entity_base_from_handle(handle)) again->get_abs_position(out);
      sum += out.x;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * calls);
}

}  // namespace

BENCHMARK(BM_facing_and_position_natives)->Name("entity_facing/ruvade/natives")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_facing_and_position_direct)->Name("entity_facing/direct/natives")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_facing_and_position_floor)->Name("entity_facing/floor/natives")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return bench_ratio_interleaved_main(argc, argv, {"direct", "floor"}); }

// 100,000 pairs of calls over 1,000 entities: the set_abs_xz_facing and
// get_abs_position natives, each taking its arguments from a script stack
// and resolving the entity by handle, against two references in the same
// run. "direct" (a contrast) makes only the turn and the read straight on
// entity_base (a level frame toward the point, set_abs_po, and
// get_abs_position), with no stack and no handle. "floor" is each native's
// required steps in their cheapest form: reached by its index through a
// table of plain function pointers, it lowers the top of the same stack
// past its arguments, reads them where they lie, finds the entity from its
// handle, tests the debug camera's hold, makes the same turn and tells an
// actor's locomotion its new facing, and writes its result back on the
// stack; the arguments are pushed as for the natives. The figure to hold is
// the ratio to the floor.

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
// The points the entities are turned toward repeat every 101 * 53 calls.
constexpr int target_period = 101 * 53;

vector3d target_of(int i) { return vector3d(static_cast<float>(i % 101) - 50.0f, 3.0f, static_cast<float>(i % 53)); }

struct bench_world {
  bench_world() {
    entity_test::world_start();
    for (int i = 0; i < entity_count; ++i) {
      entities.push_back(std::make_unique<entity>(string_hash(("bench_facing_" + std::to_string(i)).c_str()), 0));
      entities.back()->set_rel_position(vector3d(static_cast<float>(i % 37), 0.0f, static_cast<float>(i / 37)));
    }
    for (int i = 0; i < target_period; ++i) targets.push_back(target_of(i));
  }
  ~bench_world() {
    entities.clear();
    entity_test::world_stop();
  }
  // The i-th call's point, read from memory as a script reads a variable
  // (made on the spot, its words would reach the stack through a store the
  // native's read cannot take from, a stall that neither a script nor a
  // native pays).
  const vector3d& target(int i) const { return targets[static_cast<size_t>(i % target_period)]; }

  std::vector<std::unique_ptr<entity>> entities;
  std::vector<vector3d> targets;
};

std::unique_ptr<script_library_function> body_of(const char* name) {
  for (const script_core_native& entry : entity_transform_natives())
    if (std::string(entry.name) == name) return std::unique_ptr<script_library_function>(entry.make(nullptr));
  return nullptr;
}

void BM_facing_and_position_natives(benchmark::State& state) {
  bench_world world;
  auto facing = body_of("slf__entity__set_abs_xz_facing__vector3d__t");
  auto position = body_of("slf__entity__get_abs_position__t");
  native_test_thread t;
  for (auto _ : state) {
    float sum = 0.0f;
    for (int i = 0; i < calls; ++i) {
      const uint32_t handle = world.entities[static_cast<size_t>(i % entity_count)]->handle;
      t.word(handle).vector(world.target(i));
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
      const vector3d point = world.target(i);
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

// The floor's natives: what a native called by the machine cannot skip, in
// its cheapest form. Each is a plain function over the script stack, reached
// through a table of plain function pointers by its index (no object, no
// virtual call); it lowers the top by its argument bytes (a stack holding
// fewer finishes at once), reads its arguments where they lie, finds the
// entity from its handle, and writes its result back in place when the
// stack has room for it.
using floor_native = void (*)(script_stack*);

void floor_set_abs_xz_facing(script_stack* s) {
  if (script_stack_depth(s) < 16) return;
  s->top -= 16;
  uint32_t handle;
  vector3d point;
  std::memcpy(&handle, s->top, 4);
  std::memcpy(&point, s->top + 4, sizeof point);
  entity_base* e = entity_base_from_handle(handle);
  if (e == nullptr || e->world_po == nullptr || !script_native_debug_camera_allows(s, e)) return;
  vector3d p;
  e->get_abs_position(p);
  vector3d d(point.x - p.x, 0.0f, point.z - p.z);
  const float length = d.length();
  if (length <= 0.01f) return;
  const float inverse = 1.0f / length;
  d = vector3d(d.x * inverse, d.y * inverse, d.z * inverse);
  const vector3d up(0.0f, 1.0f, 0.0f);
  vector3d x = vector3d_cross(up, d);
  x.normalize();
  matrix4x4 m;
  matrix4x4_from_vectors(m, x, up, d, p);
  e->set_abs_po(m);
  entity_refresh_actor_facing(e);
}

void floor_get_abs_position(script_stack* s) {
  if (script_stack_depth(s) < 4) return;
  s->top -= 4;
  uint32_t handle;
  std::memcpy(&handle, s->top, 4);
  vector3d out(0.0f, 0.0f, 0.0f);
  if (entity_base* e = entity_base_from_handle(handle)) e->get_abs_position(out);
  if (script_stack_room(s) < sizeof out) return;
  std::memcpy(s->top, &out, sizeof out);
  s->top += sizeof out;
}

// The direct calls with the native's own required steps, cheapest form: the
// same pushes as the natives above, then each native by its index.
void BM_facing_and_position_floor(benchmark::State& state) {
  bench_world world;
  floor_native table[] = {floor_set_abs_xz_facing, floor_get_abs_position};
  // The table is read at run time, as the machine's is: no call is bound at
  // compile time.
  benchmark::DoNotOptimize(table);
  native_test_thread t;
  for (auto _ : state) {
    float sum = 0.0f;
    for (int i = 0; i < calls; ++i) {
      const uint32_t handle = world.entities[static_cast<size_t>(i % entity_count)]->handle;
      t.word(handle).vector(world.target(i));
      table[0](&t.thread.stack);
      t.word(handle);
      table[1](&t.thread.stack);
      float x;
      std::memcpy(&x, t.thread.stack.base, sizeof x);
      sum += x;
      t.thread.stack.top = t.thread.stack.base;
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

// Two costs of the AI natives, each against its floor in the same run:
//
// - 100,000 reads each of get_ai_param_float and dvx_get_var through their
//   native bodies, against the steps they need in their cheapest form:
//   the entity resolved and tested as an actor, its ai_core (and behaviour
//   module, its class tested) found, the name
//   hashed, param_list::get_float, the result pushed on the same stack;
// - ai_has_clear_line_of_fire from one shooter with 100 AI cores on the
//   active list (each a capsule body beside the line), against the same
//   walk with each actor test made directly (segment_reaches_actor).

#include <benchmark/benchmark.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_actor_test_support.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/teams/ai_team_relations.h"
#include "bench_ratio.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_test_support.h"
#include "natives/actors/ai/ai_service_natives.h"
#include "natives/ai/ai_param_natives.h"
#include "natives/missions/script/script_support_natives.h"
#include "physics/collision/queries/query_test_support.h"
#include "script/library/script_native_test_support.h"
#include "script/vm/interpreter/script_value.h"

namespace {

constexpr int reads = 100000;
constexpr int cores = 100;

const char* const param_name = "sight_range";

uint32_t text_word(const char* t) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(t)); }

std::unique_ptr<script_library_function> body_of(std::span<const script_core_native> natives, const char* name) {
  for (const script_core_native& entry : natives)
    if (std::string(entry.name) == name) return std::unique_ptr<script_library_function>(entry.make(nullptr));
  return nullptr;
}

// A guard whose core and behaviour module both hold the parameter among a
// few dozen others.
struct world_started {
  world_started() { entity_test::world_start(); }
  ~world_started() { entity_test::world_stop(); }
};
struct param_world {
  param_world() : guard("bench_guard") {
    guard.core->owner = &guard;
    basic = static_cast<ai_basic_inode*>(guard.core->add_inode(new ai_basic_inode()));
    for (int i = 0; i < 40; ++i) {
      const std::string other = "param_" + std::to_string(i);
      guard.core->params.set_float(compute_string_hash(other.c_str()), static_cast<float>(i));
      basic->params().set_float(compute_string_hash(other.c_str()), static_cast<float>(i));
    }
    guard.core->params.set_float(compute_string_hash(param_name), 42.5f);
    basic->params().set_float(compute_string_hash(param_name), 42.5f);
  }
  world_started started;  // before the guard, which takes a handle
  ai_test::ai_actor guard;
  ai_basic_inode* basic = nullptr;
};

void push_args(native_test_thread& t, uint32_t handle) {
  t.word(handle);
  t.word(text_word(param_name));
}

// One native's reads, `reads` of them, each result summed.
void run_native_reads(benchmark::State& state, std::span<const script_core_native> natives, const char* name) {
  param_world world;
  auto body = body_of(natives, name);
  native_test_thread t;
  const uint32_t handle = world.guard.handle;
  for (auto _ : state) {
    float sum = 0.0f;
    for (int i = 0; i < reads; ++i) {
      push_args(t, handle);
      t.call(body.get());
      sum += script_slot_read<float>(t.thread.stack.top - 4);
      t.thread.stack.top = t.thread.stack.base;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * reads);
}

// The floor: the arguments pushed and taken alike, then the lookups alone
// (the core's list, or the behaviour module's), with the two type tests a
// read of an outside handle cannot skip.
void run_floor_reads(benchmark::State& state, bool module) {
  param_world world;
  native_test_thread t;
  const uint32_t handle = world.guard.handle;
  for (auto _ : state) {
    float sum = 0.0f;
    for (int i = 0; i < reads; ++i) {
      push_args(t, handle);
      t.thread.stack.top -= 8;
      const uint8_t* at = t.thread.stack.top;
      // A script may pass any entity, and a module of the basic kind may be
      // of another class: both tests are part of any safe read.
      entity_base* e = entity_base_from_handle(script_slot_read<uint32_t>(at));
      ai_core* core = e != nullptr && e->is_actor() ? static_cast<actor*>(e)->get_ai_core() : nullptr;
      const uint32_t name = compute_string_hash(
          reinterpret_cast<const char*>(static_cast<uintptr_t>(script_slot_read<uint32_t>(at + 4))));
      const param_list* list = core != nullptr ? &core->params : nullptr;
      if (module && core != nullptr) {
        info_node* m = core->get_inode(36);
        list = m != nullptr && m->get_class_hash() == ai_basic_inode::mash_class_hash
                   ? &static_cast<ai_basic_inode*>(m)->params()
                   : nullptr;
      }
      script_stack_push_num(&t.thread.stack, list != nullptr ? list->get_float(name, 0.0f, nullptr) : 0.0f);
      sum += script_slot_read<float>(t.thread.stack.top - 4);
      t.thread.stack.top = t.thread.stack.base;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * reads);
}

void BM_ai_param_native(benchmark::State& state) {
  run_native_reads(state, ai_param_natives(), "slf__entity__get_ai_param_float__str__t");
}
void BM_ai_param_floor(benchmark::State& state) { run_floor_reads(state, false); }
void BM_dvx_var_native(benchmark::State& state) {
  run_native_reads(state, ai_service_natives(), "slf__entity__dvx_get_var__str__t");
}
void BM_dvx_var_floor(benchmark::State& state) { run_floor_reads(state, true); }

// ---- clear line of fire ----

// A shooter at the origin facing +z, a target 60 along z, and 100 friends
// in capsule bodies set 1.5 to the side of the line all along it, so every
// test reaches the body and finds the line passing it.
struct fire_world {
  fire_world() {
    entity_handle_table_init();
    physics = std::make_unique<scoped_install<actor_physics_services>>(actor_physics, query_test::sphere_actor_physics());
    shooter = make(vector3d(0, 0, 0), false);
    target = make(vector3d(0, 0, 60), false);
    for (int i = 0; i < cores; ++i) friends.push_back(make(vector3d(1.5f, -1.0f, 0.5f + 0.55f * i), true));
  }
  ~fire_world() {
    for (auto& m : made) {
      ai_active_list.remove(&m->link);
      m->a->ai_holder = nullptr;
      m->a->colgeom = nullptr;
    }
    made.clear();
    physics.reset();
    entity_handle_table_free();
  }
  struct member {
    std::unique_ptr<actor> a;
    std::unique_ptr<collision_capsule> capsule;
    ai_core core;
    ai_holder holder{};
    ai_core_link link;
  };
  actor* make(const vector3d& p, bool body) {
    auto m = std::make_unique<member>();
    m->a = std::make_unique<actor>(string_hash("bench_fire_actor"), 0);
    m->a->set_abs_position(p);
    if (body) {
      m->capsule = std::make_unique<collision_capsule>(nullptr);
      const float shape[7] = {0, 0, 0, 0, 2, 0, 0.5f};
      m->capsule->set_shape(shape);
      m->capsule->owner = m->a.get();
      m->a->colgeom = m->capsule.get();
      m->a->flags |= entity_base::flag_collisions;
    }
    m->core.owner = m->a.get();
    m->core.team = 3;
    m->holder.core = &m->core;
    m->a->ai_holder = &m->holder;
    m->link.core = &m->core;
    ai_active_list.push_back(&m->link);
    actor* out = m->a.get();
    made.push_back(std::move(m));
    return out;
  }
  std::unique_ptr<scoped_install<actor_physics_services>> physics;
  std::vector<std::unique_ptr<member>> made;
  actor* shooter = nullptr;
  actor* target = nullptr;
  std::vector<actor*> friends;
};

void BM_line_of_fire_native(benchmark::State& state) {
  fire_world world;
  auto clear = body_of(script_support_natives(), "slf__entity__ai_has_clear_line_of_fire__entity__t");
  native_test_thread t;
  for (auto _ : state) {
    t.word(world.shooter->handle);
    t.word(world.target->handle);
    t.num(0.25f);
    t.num(2.0f);
    t.call(clear.get());
    benchmark::DoNotOptimize(script_slot_read<float>(t.thread.stack.top - 4));
    t.thread.stack.top = t.thread.stack.base;
  }
  state.SetItemsProcessed(state.iterations() * cores);
}

// The floor: the same walk over the lists, the same team test and skip of
// the shooter, and each actor test made directly over the fixed segment.
void BM_line_of_fire_floor(benchmark::State& state) {
  fire_world world;
  vector3d start, end;
  world.shooter->get_abs_position(start);
  world.target->get_abs_position(end);
  const ai_core* self = world.shooter->get_ai_core();
  for (auto _ : state) {
    bool clear = true;
    const uint32_t team = ai_core_get_team(self);
    for (const ai_core_list* list : {&ai_active_list, &ai_light_list}) {
      for (const ai_core_link* link = list->head; link != nullptr && clear; link = link->next) {
        const ai_core* other = link->core;
        if (other == nullptr || other == self || ai_team_hates(team, ai_core_get_team(other))) continue;
        if (actor* a = other->get_actor(); a != nullptr && segment_reaches_actor(a, start, end, 0.25f)) clear = false;
      }
    }
    benchmark::DoNotOptimize(clear);
  }
  state.SetItemsProcessed(state.iterations() * cores);
}

}  // namespace

BENCHMARK(BM_ai_param_native)->Name("get_ai_param_float/ruvade/reads")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ai_param_floor)->Name("get_ai_param_float/floor/reads")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_dvx_var_native)->Name("dvx_get_var/ruvade/reads")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_dvx_var_floor)->Name("dvx_get_var/floor/reads")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_line_of_fire_native)->Name("line_of_fire/ruvade/cores")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_line_of_fire_floor)->Name("line_of_fire/floor/cores")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return bench_ratio_interleaved_main(argc, argv, {"floor"}); }

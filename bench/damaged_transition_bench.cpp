// One hit on an actor whose state listens with the damaged default
// transition: the damage event raised at the victim (the transition's
// callback counts it and copies the description), then the frame's poll
// (the condition takes the hit and keeps it in the damage interface, and
// the exit code is chosen). The reference raises the same event at an
// actor with no listener: the bare cost of a "DAMAGED" dispatch. The goal
// is within 10x of it for callback, poll and the wounded state's
// activation together.

#include <benchmark/benchmark.h>

#include <memory>

#include "ai/transitions/reaction_transitions.h"
#include "ai/transitions/transition_test_support.h"
#include "bench_ratio.h"
#include "entity_world_bench_scope.h"
#include "interfaces/damage/damage_event.h"

namespace {

struct scene {
  scene()
      : listening("bench_victim"),
        silent("bench_bystander"),
        state(&listening.machine, {EXIT_WITH_DAMAGED}),
        ev(string_hash("DAMAGED"), false) {
    listening.add_damage(100);
    silent.add_damage(100);
    ev.info.damage_kind = 3;
    ev.info.reaction_b.word = 1;
    ev.info.direction = vector3d(0.0f, 0.0f, 1.0f);
    transition.evaluate(&state);
  }
  ~scene() { transition.detach(&state); }
  bool ok() const { return transition.enabled != 0 && transition.listener.callback_id != 0; }

  transition_test::subject listening;
  transition_test::subject silent;
  transition_test::routed_state state;
  damaged_default_state_trans transition;
  damage_event ev;
};

scene* g_scene = nullptr;

bool ready(benchmark::State& st) {
  if (g_scene != nullptr && g_scene->ok()) return true;
  st.SkipWithError("the scene did not come up");
  return false;
}

void hit_and_poll(benchmark::State& st) {
  if (!ready(st)) return;
  scene& s = *g_scene;
  uint32_t exits = 0;
  for (auto _ : st) {
    s.listening.a.raise_event_object(&s.ev);
    if (s.transition.condition(&s.state, 0.033f)) exits += s.transition.get_exit_code(&s.state);
    // TODO(ai): the wounded state's activation joins here once it is built:
    // the graph starts it on the exit and it reads the kept damage.
    benchmark::DoNotOptimize(exits);
  }
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(hit_and_poll)->Name("damaged_hit/ruvade");

void bare_raise(benchmark::State& st) {
  if (!ready(st)) return;
  scene& s = *g_scene;
  for (auto _ : st) {
    s.silent.a.raise_event_object(&s.ev);
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(bare_raise)->Name("damaged_hit/raise_event");

}  // namespace

int main(int argc, char** argv) {
  entity_world_scope world;
  bind_interface_mash_classes();
  register_mash_classes();
  int result = 0;
  {
    scene s;
    g_scene = &s;
    result = bench_ratio_main(argc, argv, {"raise_event"});
    g_scene = nullptr;
  }
  return result;
}

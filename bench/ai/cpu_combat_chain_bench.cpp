// The combat brain's fill of an attack chain through its fighter's script
// ("fill_attack_chain(entity,num[],num[])": the chain shown to the script,
// its answer [0, 19] read back) against the built-in default chain of a
// brain with no script bound. The difference is the cost of one script
// call with its arrays.

#include <benchmark/benchmark.h>

#include <memory>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/combat/cpu_combat_inode.h"
#include "bench_ratio.h"
#include "core/strings/string_hash.h"
#include "entity/frame/moved_entity_list.h"
#include "entity_world_bench_scope.h"
#include "fixtures/scripts/kits/cpu_combat_script_kit.h"
#include "resources/handlers/resource_handler.h"
#include "script/script_scene_test_support.h"

namespace {

// Times the same fill_attack_chain call on two actors that differ in one respect: the brain of one
// is bound to the kit's script, the other's is left unbound. The constructor starts the scripts,
// builds both actors and a shared target, then binds. Both benchmarks go through run, which
// reaches them by g_scene and times nothing unless ok is set.
struct scene {
  scene() {
    if (!scripts.start(cpu_combat_kit_source(), cpu_combat_kit_executable).empty()) return;
    install_actor_ai_services();
    scripted = make("bench_scripted");
    plain = make("bench_plain");
    target = std::make_unique<ai_test::ai_actor>("bench_target");
    cpu_combat_inode* b = brain(*scripted);
    // bind_script takes no arguments, so the executable and object names have to be in the params
    // before it is called.
    b->params().set_string(compute_string_hash("script_exe"), cpu_combat_kit_executable);
    b->params().set_string(compute_string_hash("script_obj"), cpu_combat_kit_fighter);
    b->bind_script();
    ok = b->script_instance_handle != 0;
    // Empties the call list after setup, so entries from starting and binding do not carry into
    // the timed runs.
    script_test_native_calls().clear();
  }
  ~scene() {
    // The actors go before scripts.stop(), since the scripted brain still holds a script instance
    // handle.
    scripted.reset();
    plain.reset();
    target.reset();
    moved_entity_list_process();
    scripts.stop();
    entity_handle_table_init();
    resource_handler_table_reset();
  }
  static std::unique_ptr<ai_test::ai_actor> make(const char* name) {
    auto a = std::make_unique<ai_test::ai_actor>(name);
    a->core->owner = a.get();
    a->core->alive = 1;
    a->core->add_inode(new cpu_combat_inode());
    return a;
  }
  static cpu_combat_inode* brain(ai_test::ai_actor& a) { return ai_cpu_combat_of(a.core); }

  bool ok = false;
  script_test_scene scripts;
  std::unique_ptr<ai_test::ai_actor> scripted;
  std::unique_ptr<ai_test::ai_actor> plain;
  std::unique_ptr<ai_test::ai_actor> target;
};

scene* g_scene = nullptr;

// The brain lookup and the handle copy stay outside the loop, leaving the fill alone to be timed.
void run(benchmark::State& st, ai_test::ai_actor& who) {
  if (g_scene == nullptr || !g_scene->ok) {
    st.SkipWithError("the combat script did not bind");
    return;
  }
  cpu_combat_inode* b = scene::brain(who);
  const entity_handle target = g_scene->target->handle;
  for (auto _ : st) {
    benchmark::DoNotOptimize(b->fill_attack_chain(nullptr, true, attack_chain_kind::plain, target, false));
  }
  st.SetItemsProcessed(st.iterations());
}

void scripted_fill(benchmark::State& st) { run(st, *g_scene->scripted); }
BENCHMARK(scripted_fill)->Name("fill_attack_chain/ruvade");

void default_fill(benchmark::State& st) { run(st, *g_scene->plain); }
BENCHMARK(default_fill)->Name("fill_attack_chain/default");

}  // namespace

// "default" repeats the reference benchmark's name after the slash, so rename both together.
int main(int argc, char** argv) { return entity_world_bench_main(argc, argv, g_scene, {"default"}); }

// A combat move's script bound again at each move start: a move that names
// the bound executable and object without continuing it kills the instance,
// runs its destructor and constructor and looks its 32 callbacks up again;
// a move that continues it only runs "move_transition". Both run on one
// fighter of the combat kit whose layer stays in the move, so each
// iteration is one bind_move_script; the reference is the transition.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "ai/framework/combat/combat_state.h"
#include "ai/framework/combat/combo_move_data.h"
#include "ai/framework/states/state_factory.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/als_inode.h"
#include "bench_ratio.h"
#include "entity_world_bench_scope.h"
#include "fixtures/ai_data/combat/combo_move_data_writer.h"
#include "fixtures/hero_kit/moves/combat_kit.h"
#include "fixtures/scripts/kits/move_script_kit.h"
#include "hero/interface/hero_globals.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "resources/handlers/resource_handler.h"
#include "script/script_scene_test_support.h"

namespace {

class bench_move_state : public combat_state {
  MASH_CLASS(bench_move_state, "bench_move_state", combat_state)

 public:
  bench_move_state() {}
};

hero_als_state scripted(const char* name, bool continues) {
  combo_move_data_desc d;
  d.flags = combo_move_default_flags();
  if (continues) d.set({2, 0});
  d.with_string("script_exe", move_script_kit_executable).with_string("script_obj", move_script_kit_brawler);
  d.with_float("script_move_id", 1.0f);
  hero_als_state s;
  s.state = name;
  s.clip.name = std::string("bench_") + name;
  s.clip.length = 1.0f;
  s.clip.loops = true;
  s.category = combat_kit_layout::category;
  s.combo_move = d;
  return s;
}

struct scene {
  scene() {
    if (!scripts.start(move_script_kit_source(), move_script_kit_executable).empty()) return;
    hero_ground_test::bind_rig_classes();
    bind_combo_move_data_class();
    bind_test_state_class<bench_move_state>();
    combat_kit_options o;
    o.fighters = 1;
    o.states.push_back(scripted("Rebind", false));
    o.states.push_back(scripted("Continue", true));
    kit = std::make_unique<combat_kit>(o);
    if (!kit->ok()) return;
    pack = std::make_unique<hero_ground_test::graph_pack>(">fight: class=bench_move_state\n");
    const state_graph_node* node = pack->graph()->find_node(string_hash("fight").value);
    if (node == nullptr) return;
    machine = std::make_unique<state_machine>(kit->fighters[0].body->ai, pack->graph(), pack->key());
    state.reset(static_cast<combat_state*>(create_state_from_hash(node->class_hash)));
    if (state == nullptr) return;
    state->activate(machine.get(), node, nullptr, 0);
    ok = true;
  }
  ~scene() {
    if (state != nullptr) state->deactivate(nullptr);
    state.reset();
    machine.reset();
    kit.reset();
    pack.reset();
    moved_entity_list_process();
    scripts.stop();
    entity_handle_table_init();
    resource_handler_table_reset();
    reset_hero_globals();
  }
  // The fighter's layer enters the move and the script is bound once.
  bool enter(const char* move) {
    kit->play(0, move);
    kit->frame();
    state->bind_move_script(1.0f / 30.0f);
    script_test_native_calls().clear();
    return state->move_script_instance != 0;
  }

  bool ok = false;
  script_test_scene scripts;
  std::unique_ptr<combat_kit> kit;
  std::unique_ptr<hero_ground_test::graph_pack> pack;
  std::unique_ptr<state_machine> machine;
  std::unique_ptr<combat_state> state;
};

scene* g_scene = nullptr;

void run(benchmark::State& st, const char* move) {
  if (g_scene == nullptr || !g_scene->ok || !g_scene->enter(move)) {
    st.SkipWithError("the fighter or its script did not load");
    return;
  }
  for (auto _ : st) {
    g_scene->state->bind_move_script(1.0f / 30.0f);
    // The script's records would grow without bound.
    script_test_native_calls().clear();
  }
  st.SetItemsProcessed(st.iterations());
}

void bind_rebind(benchmark::State& st) { run(st, "Rebind"); }
BENCHMARK(bind_rebind)->Name("bind_move_script/ruvade");

void bind_transition(benchmark::State& st) { run(st, "Continue"); }
BENCHMARK(bind_transition)->Name("bind_move_script/transition");

}  // namespace

int main(int argc, char** argv) { return entity_world_bench_main(argc, argv, g_scene, {"transition"}); }

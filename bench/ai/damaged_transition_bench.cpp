// One hit on an actor whose state listens with the damaged default
// transition: the damage event raised at the victim (the transition's
// callback counts it and copies the description), then the frame's poll
// (the condition takes the hit and keeps it in the damage interface, and
// the exit code is chosen). The reference raises the same event at an
// actor with no listener: the bare cost of a "DAMAGED" dispatch. The goal
// is within 10x of it for callback, poll and the wounded state's
// activation (and its leaving) together.

#include <benchmark/benchmark.h>

#include <memory>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/bases/state_bases.h"
#include "ai/framework/states/state_factory.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/als_stand_in_test_support.h"
#include "ai/data/ai_resource_handlers.h"
#include "ai/data/state_graph.h"
#include "ai/states/reactions/wounded_state.h"
#include "ai/transitions/reaction_transitions.h"
#include "ai/transitions/transition_test_support.h"
#include "bench_ratio.h"
#include "core/math/matrix4x4.h"
#include "entity/model/entity_test_support.h"
#include "entity_world_bench_scope.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/anim_graphs/reaction_graph_kit.h"
#include "fixtures/anim_graphs/state_graph_builder.h"
#include "interfaces/damage/hits/damage_event.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "resources/classes/mash_name_hash.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/params/param_values.h"
#include "resources/handlers/resource_handler.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"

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
  ~scene() {
    transition.detach(&state);
    machine.reset();
    if (victim) entity_test::remove_entity(&place_region, victim.get());
    victim.reset();
    if (pack) pack->slot.unload_step(nullptr);
    pack.reset();
  }
  bool ok() const {
    return transition.enabled != 0 && transition.listener.callback_id != 0 && machine != nullptr &&
           wounded_node != nullptr;
  }

  // The reaction the graph starts on the exit: a wounded state entered on
  // an actor with an animation module, damage and physics, reading the hit
  // the poll kept.
  void set_up_wounded() {
    pack_writer w;
    w.add("REACT.ASG", state_graph_resource_type, state_graph_image_from_text(reaction_kit::graph_text()));
    pack = std::make_unique<pack_test::loaded_pack>(w);
    {
      resource_context_scope scope(&pack->slot);
      if (pack->slot.directory == nullptr || pack->slot.load_step(nullptr)) return;
    }
    const resource_key key(mash_name_hash("REACT"), state_graph_resource_type);
    state_graph* graph = find_state_graph(key, &pack->slot);
    if (graph == nullptr) return;
    wounded_node = graph->find_node(mash_name_hash("wounded"));
    victim = std::make_unique<ai_test::ai_actor>("bench_wounded");
    victim->core->owner = victim.get();
    entity_test::add_entity(&place_region, victim.get());
    als_inode* inode = new als_inode();
    victim->core->add_inode(inode);
    als.system.layers[0] = &layer;
    inode->system = &als.system;
    victim_damage = create_damage_interface_on_demand(victim.get());
    victim_damage->overkill.current = 0;
    physical_interface* physical = create_physical_interface_on_demand(victim.get());
    physical->mass = 1.0f;
    matrix4x4 m;
    m.set_from_facing_up(vector3d(0.0f, 0.0f, 1.0f), vector3d(0.0f, 1.0f, 0.0f), vector3d(0.0f, 0.0f, 0.0f));
    victim->set_abs_po(m);
    machine = std::make_unique<state_machine>(victim->core, graph, key);
  }

  transition_test::subject listening;
  transition_test::subject silent;
  transition_test::routed_state state;
  damaged_default_state_trans transition;
  damage_event ev;

  test_district place_region;
  std::unique_ptr<pack_test::loaded_pack> pack;
  std::unique_ptr<ai_test::ai_actor> victim;
  als_stand_in::scripted_system als;
  als_stand_in::scripted_layer layer{0};
  damage_interface* victim_damage = nullptr;
  const state_graph_node* wounded_node = nullptr;
  std::unique_ptr<state_machine> machine;
  wounded_state wounded;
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
    // The graph starts the reaction on that exit; it reads the kept hit.
    s.victim_damage->keep_damage(s.ev.info);
    s.wounded.activate(s.machine.get(), s.wounded_node, nullptr, 0);
    s.wounded.deactivate(nullptr);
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
  bind_param_mash_classes();
  register_mash_classes();
  resource_handler_table_reset();
  install_ai_resource_handlers();
  bind_ai_state_classes();
  int result = 0;
  {
    scene s;
    s.set_up_wounded();
    g_scene = &s;
    result = bench_ratio_main(argc, argv, {"raise_event"});
    g_scene = nullptr;
  }
  return result;
}

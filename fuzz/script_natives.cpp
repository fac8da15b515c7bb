// Script executables run against the game's own native library: whatever
// words a damaged executable hands a native, the native must fault its
// thread or do its work, never follow the word out of the process.
//
// The machine's own target (script_run.cpp) keeps recording stand-ins in
// every slot so that its runs reach every instruction quickly; this one has
// every slot the game fills (the core library's and the game's bodies), the
// game's script hooks (events, callbacks, instance shadows), and a small
// world the bodies find things in: the hero (an actor with the hero's player
// interface), two named actors with damage, physical, standing and script
// data interfaces, a named trigger, and a grid of four districts as the
// world's region table, with entity searches over the actors.
//
// The first input byte chooses how the image comes in, as in script_run:
// bit 0 clear through the reader's checks, set walked and post-loaded only.
// The rest is the image; every object gets an instance and every function a
// thread (receiver that instance, other arguments zero), and three frames
// run them, bounded by the fuzz build's step count.
//
// The library, hooks, classes and the world are made once. After each input
// the world is put back cheaply: the actors' places, visibility and hit
// points as they were made. A script that removed one of them has the whole world
// taken down (what it removed is not removed twice) and made again. Making
// the world for every input cost more than the runs themselves, and each
// input then also covered the world's making, which the fuzzer had to
// count again every time.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/events/event_registry.h"
#include "entity/handles/entity_handle.h"
#include "entity/entity_image.h"
#include "entity/model/services/entity_world_services.h"
#include "entity/model/services/game_state.h"
#include "entity/model/services/entity_frame_steps.h"
#include "entity/searches/entity_search.h"
#include "fixtures/city/districts/district_graph_writer.h"
#include "fixtures/scripts/script_machine.h"
#include "fuzz_support.h"
#include "script_fuzz_support.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/script_data_interface.h"
#include "interfaces/standing_interface.h"
#include "natives/missions/script/game_natives.h"
#include "resources/classes/register_mash_classes.h"
#include "script/executable/script_executable_format.h"
#include "script/hooks/script_vm_hooks.h"
#include "script/library/script_core_natives.h"
#include "script/registry/script_native_registry.h"
#include "script/script_controller.h"
#include "script/script_manager.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/interpreter/vm_execute.h"
#include "script/vm/interpreter/vm_thread.h"
#include "script/vm/script_library.h"
#include "ui/hud/hud_senses.h"
#include "world/objects/triggers/trigger.h"
#include "world/streaming/regions/district_graph.h"
#include "world/streaming/regions/region.h"
#include "core/base/start_steps.h"
#include "entity/scene_entity_container.h"

namespace {

// The natives' start, as the game runs it.
start_runner natives_started;

constexpr uint32_t frames_run = 3;
constexpr uint32_t steps_a_frame = 4000;

// ---- the world of one input ----

std::vector<uint32_t> g_made;     // handles of what the world made
std::vector<entity*> g_searched;  // what entity searches find
// Each actor as it was made: the world's reset puts these back. Only the
// flags the world set are put back; the others keep what the entity's own
// code holds in them (its heap extension, its queues).
struct actor_as_made {
  actor* who;
  uint32_t visible;  // its flag_visible bit
  bool damaged;      // has a damage interface
};
std::vector<actor_as_made> g_actors;
district_graph* g_districts = nullptr;
region_table* g_regions = nullptr;
constexpr uint32_t inputs_between_purges = 64;
uint32_t g_inputs_since_purge = 0;

void visit_actors(const vector3d&, float, uint32_t (*visit)(entity*, void*), void* context) {
  for (entity* e : g_searched)
    if (visit(e, context)) return;
}

actor* make_actor(const char* name) {
  actor* a = new actor(string_hash(name), 0u);
  g_made.push_back(a->handle);
  g_searched.push_back(a);
  return a;
}

constexpr int32_t full_hit_points = 100;

void world_build() {
  actor* hero = make_actor("hero");
  interface_table_get_or_create(hero, interface_type_player,
                                []() -> generic_interface* { return new quellan_dvx_player_interface(); });
  g_game_state.hero = hero;
  for (const char* name : {"fuzz_actor0", "fuzz_actor1"}) {
    actor* a = make_actor(name);
    a->flags |= entity_base::flag_visible;
    create_damage_interface_on_demand(a)->hit_points.reset(full_hit_points, 0, full_hit_points);
    create_physical_interface_on_demand(a);
    create_standing_interface_on_demand(a);
    create_script_data_interface_on_demand(a);
  }
  trigger* t = new trigger(string_hash("fuzz_trigger0"));
  g_made.push_back(t->handle);
  for (entity* e : g_searched) {
    actor* a = static_cast<actor*>(e);
    g_actors.push_back({a, a->flags & entity_base::flag_visible, a != hero});
  }
  g_regions = new region_table(*g_districts);
  set_world_region_table(g_regions);
}

// Whether everything the world made is still there.
bool world_whole() {
  for (uint32_t handle : g_made)
    if (entity_from_handle(handle) == nullptr) return false;
  return true;
}

// The actors where they were made, seen or not as made, with full hit points;
// the region table forgets what scripts forced.
void world_reset() {
  matrix4x4 origin;
  origin.set_identity();
  for (const actor_as_made& made : g_actors) {
    made.who->flags = (made.who->flags & ~entity_base::flag_visible) | made.visible;
    made.who->set_abs_po(origin);
    if (made.damaged)
      create_damage_interface_on_demand(made.who)->hit_points.reset(full_hit_points, 0, full_hit_points);
  }
  region_table_unforce_all_regions(g_regions);
}

// What a script removed itself is gone from the handle table and is not
// deleted again.
void world_take_down() {
  set_world_region_table(nullptr);
  delete g_regions;
  g_regions = nullptr;
  g_game_state.hero = nullptr;
  g_searched.clear();
  g_actors.clear();
  for (uint32_t handle : g_made) delete entity_from_handle(handle);
  g_made.clear();
  moved_entity_list_process();
}

// After each input: what the bodies keep beside the world, which the game
// lets go with the front end and the session, goes; the world is put back.
void input_end() {
  moved_entity_list_process();
  quell_sense_clear_all();
  entity_search_statics_reset();
  if (world_whole()) {
    world_reset();
  } else {
    world_take_down();
    world_build();
  }
  // The event registry lets go of the dead entities' recipients as the
  // game's frames do, one event type a call: without it every entity a
  // script made and removed stays filed and a long run grows by their
  // records. Once in a while, not after every input: an emptied type is
  // deleted and made again by the next input, which costs more than the
  // records kept meanwhile.
  if (++g_inputs_since_purge == inputs_between_purges) {
    g_inputs_since_purge = 0;
    for (uint32_t i = event_registry_type_count() + 1; i > 0; --i) event_registry_frame_purge();
  }
}

// The entity layer as the game starts it, its world always there.
uint32_t g_frame = 0;
void entities_start() {
  entity_handle_table_init();
  event_registry_setup();
  register_entity_event_handlers();
  bind_entity_mash_classes();
  register_mash_classes();
  entity_world_services world{};
  world.world_exists = [] { return true; };
  entity_world.install(world);
}

void shut_down() {
  world_take_down();
  destroy_script_library();
  natives_started.stop();
  script_controller_destroy();
  remove_script_vm_hooks();
  g_game_state.frame_count = nullptr;
  actor_physics.reset(&actor_physics_services::visit_sphere);
  delete g_districts;
  g_districts = nullptr;
  moved_entity_list_process();
  entity_world.reset();
  entity_regions.reset();
  scene_entity_world.reset();
  event_registry_shutdown();
  entity_handle_table_free();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  entities_start();
  install_script_vm_hooks();
  install_script_core_natives();
  natives_started.start(game_natives_start);
  script_controller_create();
  register_script_library();
  g_game_state.frame_count = &g_frame;
  actor_physics_services searches = actor_physics();
  searches.visit_sphere = &visit_actors;
  actor_physics.install(searches);
  const std::vector<uint8_t> graph = district_grid(2, 2, 10, 10, "fuzz").build();
  g_districts = new district_graph();
  district_graph_read(graph.data(), static_cast<uint32_t>(graph.size()), *g_districts, "fuzz");
  world_build();
  std::atexit(shut_down);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_input in{data, size};
  const bool unchecked = (in.byte() & 1) != 0;
  const std::vector<uint8_t> image(in.data, in.data + in.size);
  {
    script_machine machine;
    machine.game_vars.num("gv_a", 1.0f);
    machine.game_vars.word("gv_b", 2);
    machine.shared_vars.num("sv_a", 1.0f);
    machine.load_master_vars();
    script_executable* exe = unchecked ? machine.add_unchecked("fuzz", image) : machine.add_image("fuzz", image);
    if (exe != nullptr && machine.load("fuzz")) {
      vm_set_steps_left(steps_a_frame);
      fuzz_start_every_function(exe);
      for (uint32_t i = 0; i < frames_run; ++i) {
        vm_set_steps_left(steps_a_frame);
        ++g_frame;
        script_machine::frames(1);
      }
    }
  }
  input_end();
  return 0;
}

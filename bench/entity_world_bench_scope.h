#pragma once
// The entity world a benchmark's generated entities live in: set up for the
// scope's life, torn down after.

#include <string>
#include <utility>
#include <vector>

#include "bench_ratio.h"
#include "entity/events/event_registry.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/handles/entity_handle.h"
#include "entity/entity_image.h"
#include "entity/model/services/entity_world_services.h"
#include "resources/classes/register_mash_classes.h"
#include "entity/scene_entity_container.h"

struct entity_world_scope {
  entity_world_scope() {
    entity_handle_table_init();
    event_registry_setup();
    register_entity_event_handlers();
    bind_entity_mash_classes();
    register_mash_classes();
    entity_world_services s = {};
    s.world_exists = [] { return true; };
    entity_world.install(s);
    moved_entity_list_process();
  }
  ~entity_world_scope() {
    moved_entity_list_process();
    entity_world.reset();
    entity_regions.reset();
    scene_entity_world.reset();
    event_registry_shutdown();
    entity_handle_table_free();
  }
};

// A benchmark program's main: the entity world, then the program's own scene
// (named through `current` while the benchmarks run), then the ratios
// against the references.
template <class Scene>
int entity_world_bench_main(int argc, char** argv, Scene*& current, std::vector<std::string> references) {
  entity_world_scope world;
  int result = 0;
  {
    Scene s;
    current = &s;
    result = bench_ratio_main(argc, argv, std::move(references));
    current = nullptr;
  }
  return result;
}

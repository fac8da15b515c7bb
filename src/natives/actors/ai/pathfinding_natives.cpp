/*
 * Lets scripts switch a region's connectors and create or destroy navmesh obstacles. The toggle
 * finds the region by its name hash and passes its graph on. The obstacle calls go to the manager
 * and mirror the handle in the calling instance's owned list, which the release hook walks when it
 * is handed over. Create, destroy and the hook have to use the same owned kind, or a record would
 * be missed.
 */
#include "natives/actors/ai/pathfinding_natives.h"

#include "ai/pathfinding/navmesh/navmesh_obstacle_manager.h"
#include "ai/pathfinding/navmesh/region_graph.h"
#include "script/library/script_native_frame.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/script_library.h"
#include "script/vm/interpreter/script_stack.h"
#include "world/streaming/regions/region.h"

namespace {

constexpr uint32_t n = script_slot_bytes;

// (region name hash, number): opens the region's switchable connectors when
// the number is not 0, closes them when it is. Only a loaded region that
// carries pathfinding data is touched.
class slf__toggle_switchable_connectors__uint__num__t final : public script_library_function {
 public:
  explicit slf__toggle_switchable_connectors__uint__num__t(script_library_class* owner)
      : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, 2 * n);
    if (at == nullptr) return true;
    region* r = region_table_find(world_region_table(), script_native_word(at, 0));
    // The order matters: the null test guards the two after it, and together they guard the data
    // fetched below, which is cast and passed on with no test of its own.
    if (r == nullptr || !r->is_loaded() || (r->flags & region_flag_has_pathfinding) == 0) return true;
    // Any number other than 0 opens, so 2 and -1 act like 1.
    set_switchable_connectors(static_cast<ai_pf_region_graph*>(r->get_pathfinding_data()),
                              script_native_num(at, n) != 0.0f);
    return true;
  }
};

// Four vectors and three numbers; the handle the manager hands back.
class slf__create_obstacle__vector3d__vector3d__vector3d__vector3d__num__num__num__t final
    : public script_library_function {
 public:
  explicit slf__create_obstacle__vector3d__vector3d__vector3d__vector3d__num__num__num__t(
      script_library_class* owner)
      : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    // 15 slots in all: the vectors start at slots 0, 3, 6 and 9, the numbers are slots 12, 13 and
    // 14.
    const uint8_t* at = script_native_pop_arguments(stack, 4 * 3 * n + 3 * n);
    if (at == nullptr) return true;
    const uint32_t handle = navmesh_obstacle_manager_create_obstacle(
        script_native_vector(at, 0), script_native_vector(at, 3 * n), script_native_vector(at, 6 * n),
        script_native_vector(at, 9 * n), script_native_num(at, 12 * n), script_native_num(at, 13 * n),
        script_native_num(at, 14 * n));
    // A call without an instance still creates the obstacle and returns its handle; there is just
    // no owner to record it under.
    if (script_instance* owner = script_native_caller(stack)) owner->add_owned(script_owned_kind_obstacles, handle);
    script_stack_push_word(stack, handle);
    return true;
  }
};

class slf__destroy_obstacle__obstacle__t final : public script_library_function {
 public:
  explicit slf__destroy_obstacle__obstacle__t(script_library_class* owner) : script_library_function(owner) {}
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, n);
    if (at == nullptr) return true;
    const uint32_t handle = script_native_word(at, 0);
    // The manager is told whether or not the script has a record of this handle.
    navmesh_obstacle_manager_destroy_obstacle(handle);
    // Every record of the value goes: the manager answers 1 for each
    // obstacle, so two made by one script are one value twice.
    if (script_instance* owner = script_native_caller(stack)) owner->remove_owned(script_owned_kind_obstacles, handle);
    return true;
  }
};

const script_core_native all[] = {
    script_native_entry<slf__toggle_switchable_connectors__uint__num__t>(
        {0, 654, "slf__toggle_switchable_connectors__uint__num__t"}),
    script_native_entry<slf__create_obstacle__vector3d__vector3d__vector3d__vector3d__num__num__num__t>(
        {0, 240, "slf__create_obstacle__vector3d__vector3d__vector3d__vector3d__num__num__num__t"}),
    script_native_entry<slf__destroy_obstacle__obstacle__t>({0, 472, "slf__destroy_obstacle__obstacle__t"}),
};

}  // namespace

std::span<const script_core_native> pathfinding_natives() { return all; }

// Walks the list without unlinking or freeing its nodes. A value recorded twice is passed to the
// manager twice, once for each creation. A null list means there is nothing to hand back.
void release_script_obstacles(script_instance*, script_owned_list* list) {
  if (list == nullptr) return;
  for (const script_owned_node* node = list->first; node != nullptr; node = node->next)
    navmesh_obstacle_manager_destroy_obstacle(node->object);
}

// Until this has run, obstacles left by an ending instance do not reach release_script_obstacles.
void install_obstacle_release_hook() {
  set_script_owned_release_hook(script_owned_kind_obstacles, &release_script_obstacles);
}
void remove_obstacle_release_hook() { set_script_owned_release_hook(script_owned_kind_obstacles, nullptr); }

#pragma once
// For tests and benchmarks that make the trigger manager alone: the manager
// with the triggers' answers to the entity model in force over the table in
// force (the game has them from the app's scene entity link), and after the
// manager's deletion those answers back at their defaults.

#include "entity/scene_entity_container.h"
#include "world/objects/triggers/trigger_manager.h"

inline void trigger_manager_create_with_answers() {
  trigger_manager_create();
  scene_entity_world_services s = scene_entity_world();
  trigger_entity_answers(s);
  scene_entity_world.install(s);
}

inline void trigger_manager_destroy_with_answers() {
  trigger_manager_destroy();
  using w = scene_entity_world_services;
  scene_entity_world.reset(&w::drop_triggers);
  scene_entity_world.reset(&w::member_box_trigger);
  scene_entity_world.reset(&w::make_water_trigger);
  scene_entity_world.reset(&w::delete_trigger);
  scene_entity_world.reset(&w::trigger_contains_point);
  scene_entity_world.reset(&w::trigger_contains_entity);
  scene_entity_world.reset(&w::surface_height_at);
  scene_entity_world.reset(&w::make_box_trigger);
  scene_entity_world.reset(&w::door_set_up);
  scene_entity_world.reset(&w::water_trigger_made);
}

/*
 * Lets scripts create beams, polytubes and web walls in the running world and swap the hero's
 * costume. Each script creator draws a new id from its own name family and goes through the
 * matching world_create function, which builds the object and files it in an entity list.
 * script_world_object_answers puts these functions into the natives' table, through which scripts
 * reach them.
 */
#include "app/world_frame/script_world_objects.h"


#include "app/game/game.h"
#include "app/world_frame/world.h"
#include "core/debug/debug.h"
#include "entity/handles/entity_id.h"
#include "entity/polytube/polytube.h"
#include "natives/natives_game.h"
#include "world/objects/beam.h"
#include "world/objects/web_wall.h"

namespace {

// The id is already a hash, so it is wrapped in string_hash as it stands. Without a list nothing
// is constructed, which leaves no object without an owner.
template <class T>
T* make_and_file(world_entity_list* list, region* r, uint32_t id, uint32_t flags) {
  if (list == nullptr) return nullptr;
  T* made = new T(string_hash(id), flags);
  if (made != nullptr) list->add_entity(r, made);
  return made;
}

// Finds the family by name, adding it on first use, and takes its next id.
uint32_t fresh_id(const char* family) {
  uint32_t id = 0;
  entity_id_family_next_id(&id, entity_id_family_find_or_add(mString(family)), "");
  return id;
}

// Looked up on each call, since the world can come and go while the table stays installed.
world_entity_list* world_list() { return g_world != nullptr ? &g_world->entity_list : nullptr; }

}  // namespace

beam* world_create_beam(world_entity_list* list, region* r, uint32_t id, uint32_t flags) {
  return make_and_file<beam>(list, r, id, flags);
}

polytube* world_create_polytube(world_entity_list* list, region* r, uint32_t id, uint32_t flags) {
  return make_and_file<polytube>(list, r, id, flags);
}

web_wall* world_create_web_wall(world_entity_list* list, region* r, uint32_t id, uint32_t flags) {
  return make_and_file<web_wall>(list, r, id, flags);
}

entity_base* script_create_beam() {
  // Tested before fresh_id runs, so a call without a world uses up no id of the family.
  if (world_list() == nullptr) return nullptr;
  return world_create_beam(world_list(), nullptr, fresh_id("tqs_beam"), script_world_object_flags);
}

entity_base* script_create_polytube() {
  if (world_list() == nullptr) return nullptr;
  polytube* tube = world_create_polytube(world_list(), nullptr, fresh_id("tqs_polytube"), script_world_object_flags);
  if (tube != nullptr) {
    // Set up first and switched on after, once the tube is already in the world's list.
    world_objects_setup_polytube(tube);
    world_objects_switch_on_polytube(tube);
  }
  return tube;
}

entity_base* script_create_web_wall() {
  if (world_list() == nullptr) return nullptr;
  web_wall* wall = world_create_web_wall(world_list(), nullptr, fresh_id("tqs_webwall"), script_world_object_flags);
  if (wall != nullptr) world_objects_setup_web_wall(wall);
  return wall;
}

namespace {

void script_swap_hero_costume(const char* character, bool keep_place) {
  if (g_game == nullptr) {
    debug_printf("swap_hero_costume: no game; the hero stays as he is\n");
    return;
  }
  g_game->swap_hero_costume(character, keep_place);
}

}  // namespace

// Fills in four entries and leaves the rest of the table as the caller had it.
void script_world_object_answers(natives_game_services& s) {
  s.create_beam = script_create_beam;
  s.create_polytube = script_create_polytube;
  s.create_web_wall = script_create_web_wall;
  s.swap_hero_costume = script_swap_hero_costume;
}

#pragma once
// The world objects that scripts make from nothing: beams, polytubes and web
// walls, made with an id and flags and filed in the world's entity list.

#include <cstdint>

class beam;
class entity_base;
class polytube;
class web_wall;
struct region;
struct world_entity_list;

// Each allocates the object with the id and flags, files it with
// add_entity (a beam has flag bit 13 cleared there) and returns it.
beam* world_create_beam(world_entity_list* list, region* r, uint32_t id, uint32_t flags);
polytube* world_create_polytube(world_entity_list* list, region* r, uint32_t id, uint32_t flags);
web_wall* world_create_web_wall(world_entity_list* list, region* r, uint32_t id, uint32_t flags);

// The script functions' objects: a fresh id of the family "tqs_beam",
// "tqs_polytube" or "tqs_webwall", flags 0x2000, the current region; the
// polytube set up and switched on, the web wall set up. Null without a world.
inline constexpr uint32_t script_world_object_flags = 0x2000;
entity_base* script_create_beam();
entity_base* script_create_polytube();
entity_base* script_create_web_wall();

// The natives' answers (these three and the hero's costume swap), set into
// the natives' game table the game installs.
struct natives_game_services;
void script_world_object_answers(natives_game_services& s);

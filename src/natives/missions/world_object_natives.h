#pragma once
// The natives that make world objects from nothing: "create_beam",
// "create_polytube" and "create_web_wall" answer the new entity's handle
// (0 when nothing was made); "swap_hero_costume(text, number)" makes the
// hero anew from the named character, in place when the number is not 0.
// The objects are the app's to make; it installs the answers.

#include <span>

#include "core/base/service_table.h"
#include "script/library/script_core_natives.h"

class entity_base;

struct natives_world_object_services {
  entity_base* (*create_beam)();
  entity_base* (*create_polytube)();
  entity_base* (*create_web_wall)();
  void (*swap_hero_costume)(const char* character, bool keep_place);
};
extern service_table<natives_world_object_services> natives_world_objects;

std::span<const script_core_native> world_object_natives();

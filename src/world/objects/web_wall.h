#pragma once
// A web wall: the sheet of web the hero and scripts stretch across a gap.
// Scripts make them from nothing; the world keeps them out of its own
// draw and collision passes (flavour WEB_WALL).
//
// TODO(world): the wall's mesh, its collision (web_wall_mesh), its drawing
// and its set-up, which the world-objects work brings; until then the set-up
// is the recording entry point below.

#include <cstdint>

#include "entity/model/entity.h"

class web_wall : public entity {
 public:
  web_wall(string_hash id, uint32_t initial_flags) : entity(id, initial_flags) {}
  uint32_t get_flavor() const override { return 26; }  // "WEB_WALL"
  uint32_t get_object_size() const override { return sizeof(web_wall); }
  uint32_t get_size() const override { return sizeof(web_wall); }
};

class polytube;

// The world objects' set-up steps that script-made objects go through.
// TODO(world): each only records its call ("world_objects" channel of the
// call log) until the world objects are built.
void world_objects_setup_polytube(polytube* tube);
void world_objects_switch_on_polytube(polytube* tube);
void world_objects_setup_web_wall(web_wall* wall);

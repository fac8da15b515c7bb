#pragma once
// What the entity model asks of the triggers (world objects, an area above
// it) is part of scene_entity_world (entity/scene_entity_container.h),
// which the app installs with the triggers' answers: an entity's tear-down
// undoes its trigger chain and destroys the triggers made from its own or
// its members' data; doors find their members' triggers and water boxes make
// and test theirs. Here: the water box's trigger request.

#include <cstdint>

#include "core/math/vector3d.h"

class door;
class entity_base;

// A box trigger's set-up as a water box asks for it.
struct water_trigger_request {
  uint32_t id;        // make_unique_entity_id of the kind's name
  uint32_t owner;     // the water box's handle
  vector3d axes[3];   // the box frame (A, B, C)
  vector3d offset;    // from the owner
  bool has_offset;
  uint32_t options;   // option bits to set
  bool surface;       // the surface trigger (its handlers are the surface ones)
};

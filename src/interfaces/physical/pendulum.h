// A pendulum of the physical interface (80 bytes): this is the part that
// anchors it at an entity. TODO(interfaces): the swing itself and the rest
// of the record belong to the physical interface.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/math/vector3d.h"

class entity_base;

struct pendulum {
  // Anchors at the entity (none for null): the local offset and the world
  // anchor start at zero, and for a live entity the anchor is the offset
  // through its world po, its position. Marks the anchor set either way.
  void set_anchor_entity(entity_base* e);

  uint32_t anchor_handle;  // first word
  vector3d local_offset;
  vector3d world_anchor;
  uint8_t anchor_set;
  uint8_t pad[3];
  uint32_t swing[12];  // TODO(interfaces)
};
static_assert(sizeof(pendulum) == 80);
static_assert(offsetof(pendulum, anchor_handle) == 0);

#pragma once
// What the entity model asks of the triggers (world objects, an area above
// it): an entity's tear-down undoes its trigger chain and destroys the
// triggers made from its own or its members' data; doors find their
// members' triggers and water boxes make and test theirs. The world installs
// it at start-up; the default only forgets the chain, and no other trigger
// exists (every trigger test answers false).

#include <cstdint>

#include "core/base/service_table.h"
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

struct entity_trigger_services {
  void (*drop_triggers)(entity_base* e);
  // TODO(world): the member's own box trigger (its handle), or 0.
  uint32_t (*member_box_trigger)(entity_base* member);
  // TODO(world): a new, enabled box trigger with the water box's "EXTENDED_ENTER"
  // and "EXTENDED_LEAVE" callbacks; its handle.
  uint32_t (*make_water_trigger)(const water_trigger_request& request);
  void (*delete_trigger)(uint32_t trigger);
  // The box-trigger tests of the four water-box operations.
  bool (*trigger_contains_point)(uint32_t trigger, const vector3d& point);
  bool (*trigger_contains_entity)(uint32_t trigger, entity_base* e);
  // surface_height_at (trigger, point).
  float (*surface_height_at)(uint32_t trigger, const vector3d& point);
  // A box trigger following `owner`, made from an image's 36-byte box record
  // (three half-axis vectors), with the trigger id `id`. A conglomerate
  // member's (`member`) is always enabled; an entity's own is enabled unless
  // its flag 0x80 is set. Its handle, or 0 when none was made.
  uint32_t (*make_box_trigger)(uint32_t id, entity_base* owner, const vector3d* frame, bool member);
  // A door's set-up pass: it subscribes to its enter and exit triggers (the
  // door logic's play, which lies above the entity model).
  void (*door_set_up)(door* d);
  // A water box's trigger was made: the volume (surface false) or the
  // surface band, handed to the water events (the entity interfaces), which
  // file their callbacks on it. Without an installer nothing listens.
  void (*water_trigger_made)(uint32_t trigger, uint32_t water_box, bool surface);
};

extern service_table<entity_trigger_services> entity_triggers;

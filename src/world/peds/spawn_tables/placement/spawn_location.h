#pragma once
// A spawn location: where the spawn tables and the region packs stand an
// entity of a definition, and the making of that entity.
//
// TODO(world): the spawn tables and the region pack manager make their
// locations' entities through it, but at which of their steps is not known,
// so nothing calls it yet.

#include <cstdint>

#include "core/math/vector3d.h"
#include "core/strings/mstring.h"

class resource_pack_slot;
struct spawn_location_record;

// What a spawn location's entity is made from and who hears of it.
// TODO(world): which classes of the spawn tables and region packs are
// location definitions is not known; only tests make one.
class spawn_location_definition {
 public:
  virtual ~spawn_location_definition() = default;
  // The class (template) the entity is made of.
  virtual const char* class_name() const = 0;
  // The pack the definition's entities come from, unless extra-pack.
  virtual resource_pack_slot* pack() const = 0;
  // The point the entity turns to face.
  virtual void facing_target(vector3d& out) const = 0;
  // Whether a script named by the location may be attached.
  virtual bool allows_script() const { return true; }
  // The location's entity was made (spawned true).
  virtual void on_spawned(spawn_location_record& record, bool spawned) = 0;
};

struct spawn_location_record {
  spawn_location_definition* definition;
  uint32_t entity;  // handle of the entity made for it; 0 while none
  mString entity_name;  // a trailing '*' names an id family
  uint8_t extra_pack;   // made from the first extra pack (partition 6)
  mString script_name;  // attached when not empty
  vector3d position;
};

// Makes the location's entity, in its pack's resource context: the id from
// its name, the definition's class, moved to the location and turned to face
// the definition's target, marked invulnerable (flags2 0x4000); the
// definition hears of it. An AI actor with a basic module follows and
// attends the hero as its buddy. Nothing without a definition; a class
// that cannot be made leaves the record's entity 0.
void spawn_location_create_entity(spawn_location_record& record);

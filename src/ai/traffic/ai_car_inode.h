#pragma once
// The behaviour module that lets an AI actor use a car (module kind 7): the
// car chosen for the actor, kept as an entity handle so that a car removed
// from the world simply stops resolving.
//
// TODO(ai): the rest of the module: the pending request and the car search
// over the traffic vehicles, the seat and in-car state as they change, the
// inode lock, the reset and frame, taking and releasing cars, and the stored
// layout of a loaded module.

#include <cstdint>

#include "ai/core/info_node.h"
#include "entity/handles/entity_handle.h"
#include "resources/classes/mash_name_hash.h"

class entity_base;
struct ai_core;

class ai_car_inode : public info_node {
 public:
  static constexpr uint32_t mash_class_hash = mash_name_hash("ai_car_inode");
  // Its kind among an ai_core's modules.
  static constexpr uint32_t module_kind = 7;
  uint32_t get_class_hash() const override { return mash_class_hash; }
  bool derives_from(uint32_t hash) const override { return mash_chain_has<info_node>(hash); }
  uint32_t get_size() const override { return sizeof(ai_car_inode); }

  ai_car_inode() = default;

  // The entity of the chosen car; null without one or when the handle is
  // stale. Weapons ask it so that they spare the car their owner sits in.
  entity_base* get_car_entity() const;

  uint32_t car_request = 0;           // 0 none, 1 enter, 2 drive, 3 leave
  entity_handle search_cursor = 0;    // the next traffic vehicle a search looks at
  entity_handle search_best = 0;      // the best usable car a search found
  entity_handle car = 0;              // the chosen car; 0 for none
  uint8_t in_car = 0;                 // the actor sits in the chosen car
  int32_t seat = -1;                  // its seat there (0: the driver's), -1 outside
};

// The car module of a core, or null (null core, none, or a module of another
// class in that kind).
ai_car_inode* ai_car_of(const ai_core* core);

#pragma once
// What the interfaces ask of the world above them: the effect system's
// containers (the effects runtime's Ise::Container), the weapons' guidance
// controllers and the weapons' vehicle frame. One table, answered by the
// world (world/interfaces_world_link.h). Until it is installed an entity
// has no effect container and spawns nothing (id 0), no guidance controller
// is made (a destroy and a step do nothing), and a vehicle's frame is its
// basic one (vehicle_basic_frame_advance).

#include <cstdint>

#include "core/base/service_table.h"

namespace Ise {
class Container;
class Listener;
}  // namespace Ise
class guidance_system;
class physical_interface;
class vehicle;
struct matrix4x4;

struct interfaces_world_services {
  // ---- the effect containers (world/effects/ise_container.h) ----
  // A container with the listener as its callbacks and room for `capacity`
  // instances.
  Ise::Container* (*ise_create_container)(Ise::Listener* callbacks, uint32_t capacity);
  void (*ise_destroy_container)(Ise::Container* container);
  // Every instance's owner link cleared, then taken out of the manager.
  void (*ise_kill_all)(Ise::Container* container);
  // Every instance asked to stop (the effect's stop with 0).
  void (*ise_stop_all)(Ise::Container* container);
  // Spawns the named effect under the id; 0 when the container is full or
  // no loaded library defines the name, else the id.
  uint32_t (*ise_spawn)(Ise::Container* container, uint32_t id, uint32_t name, const matrix4x4* offset_po,
                        uint32_t attach_value, uint32_t attach_member, Ise::Listener* listener_override);
  // Asks the effect of that id to stop; nothing when it is not held.
  void (*ise_stop)(Ise::Container* container, uint32_t id);

  // ---- the physical interface's guidance controllers (the weapons') ----
  guidance_system* (*guidance_create)(physical_interface* pi);
  // The tear-down's delete; the weapons know whether the interface owns it.
  void (*guidance_destroy)(guidance_system* g);
  void (*guidance_step)(guidance_system* g, float dt);

  // ---- the vehicle's frame ----
  // The vehicle's damage, burn and destruction belong to the weapons in the
  // world (world/weapons/frame/vehicle_frame.h).
  void (*vehicle_frame)(vehicle* v, float dt);
};
extern service_table<interfaces_world_services> interfaces_world;

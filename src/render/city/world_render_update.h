#pragma once
// The render data's per-frame steps that the world frame runs.

#include <cstdint>

#include "core/base/service_table.h"

class world;

// The interface managers that the interface step updates. They live above
// the renderer, so the app installs them; a manager not installed is not
// updated.
struct world_interface_services {
  // Runs up to `most` queued requests of the collision request ring.
  void (*run_collision_requests)(uint32_t most);
  // The weapon interfaces follow their holders before the guns aim.
  void (*weapons)(float dt);
  // Ages the guns' tracers before the guns fire again.
  void (*beam_pools)(float dt);
  void (*guns)(float dt);
  void (*grenades)(float dt);
  // TODO(world): the entity effect manager's and the vehicle interface
  // manager's frame work is not given (only where they run); neither is
  // installed.
  void (*entity_effects)(float dt);
  // Declared at their defaults: thrown weapons fly as grenades, and the
  // world frame advances the beam list in its render-data step.
  void (*thrown_weapons)(float dt);
  void (*vehicle_interfaces)(float dt);
  void (*beams)(float dt);
  // Ages the shown entries of the weapons' effect caches.
  void (*fx_caches)(float dt);
};
extern service_table<world_interface_services> world_interface_managers;

// The world frame's interface step, after the physics step: up to four
// queued collision requests, then the frame updates of the weapon, beam
// pool, gun, grenade, entity effect, thrown-weapon, vehicle interface and
// beam managers, in that order, each with the frame time, and last the
// effect caches.
void world_interface_frame_step(float dt);

// The render refresh of each moved entity that still exists: a collidable
// entity with regions has its sphere in its first region refreshed from its
// visual centre and radius (and is marked as filed there).
void moved_entities_render_update(world* w, float dt);

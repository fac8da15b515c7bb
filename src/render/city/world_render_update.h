#pragma once
// The render data's per-frame steps that the world frame runs.

#include <cstdint>

class world;

// The world frame's interface step, after the physics step: up to four
// queued collision requests, then the frame updates of the weapon, beam
// pool, gun, grenade, entity effect, thrown-weapon, vehicle interface and
// beam managers, in that order, each with the frame time, and last the
// effect caches. The managers live above the renderer: the app answers them
// in render_game_services, and one not installed is not updated.
void world_interface_frame_step(float dt);

// The render refresh of each moved entity that still exists: a collidable
// entity with regions has its sphere in its first region refreshed from its
// visual centre and radius (and is marked as filed there).
void moved_entities_render_update(world* w, float dt);

#pragma once
// The render data's per-frame steps that the world frame runs.
//
// TODO(render): the interface lists' frame updates.

class world;

// The frame updates of the world's interface lists, in this order: the
// collision-query helpers (4 of them), grenades, ise interfaces, weapon
// interfaces, thrown weapons, vehicle interfaces, beams and weapons.
void world_interfaces_frame_advance(world* w, float dt);

// The render refresh of each moved entity that still exists: a collidable
// entity with regions has its sphere in its first region refreshed from its
// visual centre and radius (and is marked as filed there).
void moved_entities_render_update(world* w, float dt);

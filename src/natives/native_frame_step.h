#pragma once
// The per-frame step of natives that move, fade or count over time for an
// entity: the script manager's frame time times the entity's time scale,
// which is its time interface's factor when it has one, else the product of
// the world's five time factors, and never below 0.01 (a stopped clock
// still lets a script's fade finish).

class entity_base;

inline constexpr float native_time_scale_floor = 0.01f;

// The entity's time scale as above; the world's for no entity.
float native_time_scale(const entity_base* e);
// The script frame's time in the entity's time.
float native_frame_step(const entity_base* e);

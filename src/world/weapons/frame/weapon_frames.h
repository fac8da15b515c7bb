#pragma once
// The weapons' steps of the world frame and their session start.
//
// The damage interfaces' step is the damage job (damage_job.h).
// The timed entries are the collision pair list (collision_pairs.h), aged
// once a frame before the physics step. The grenade job of the world's
// interface step is grenades_frame_update (grenade.h).
// The world frame's step after the damage job, grenades_frame_advance, is the
// morph interfaces' blink pass: each registered morph interface advanced by
// the unscaled dt. TODO(anim): the morph interface has no blink advance yet,
// so the pass walks nothing. TODO(world): the thrown weapons' pass of the
// frame runs after it, but what it advances is not known; it is traced and
// does nothing. Grenades and
// thrown weapons take their aim point from guidance_target_point
// (world/weapons/grenades/guidance_system.h).

void timed_entries_frame_advance(float dt);
void damage_interfaces_frame_advance(float dt);
void grenades_frame_advance(float dt);
void thrown_weapons_frame_advance(float dt);
// The grenade system's start of a session: under the thrown-weapon lock the
// live-grenade array is emptied.
void grenade_session_start();

// The switch objects' render step of the frame. TODO(world): what the switch
// objects draw in it is not known; the call is recorded.
void switch_objects_render();

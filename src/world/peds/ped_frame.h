#pragma once
// The peds' steps of the world frame, with the spawn searches that run from
// one frame into the next: a frame's searches are submitted late in the
// frame and waited for by the next frame's ped step (or, failing that, by
// the next search step before it submits new ones).
//
// TODO(world): the peds, vendors and fake peds with their jobs, the spawn
// searches' work and the spawner.

#include <cstdint>

class ped;
struct ped_activity_view;

// Waits for the previous frame's spawn searches, ages the spectacle points
// (handing their sphere queues to the lanes), rebuilds the sidewalk
// candidates after a region came or went, then advances the peds, vendors
// and fake peds.
void ped_frame_advance(float dt);

// The ped manager's share of the frame for its pooled peds: the frame's
// counts restart, one "ped_jqCallback" job per ped runs the activity step
// with the view (which must outlive the wait), and the jobs are waited for.
void ped_jobs_run(ped* const* peds, uint32_t count, const ped_activity_view& view);

// Waits for the previous searches, then submits this frame's.
void ped_spawn_search();

// Waits for the spawn searches submitted since the last wait, if any (they
// are queued through their job types, ped_job_types.h).
void ped_spawn_search_wait_once();

// The spawner's frame.
void spawn_frame_advance(float dt);

// The fake peds' textures: reset at a session end. TODO(world).
void fake_ped_textures_reset();

// Draws the fake (impostor) peds into the current scene. TODO(world).
void fake_peds_draw();

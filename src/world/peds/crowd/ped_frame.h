#pragma once
// The peds' steps of the world frame, with the spawn searches that run from
// one frame into the next: a frame's searches are submitted late in the
// frame and waited for by the next frame's ped step (or, failing that, by
// the next search step before it submits new ones).

#include <cstdint>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"

class ped;
struct ped_activity_view;

// The ped frame reads the camera that renders from the game's context: its
// position and forward (its z axis); without one the crowd moves as seen
// from nowhere and no spawn search runs. The impostors walk by the game's
// time scale (game_time_scale).

// Waits for the previous frame's spawn searches, ages the spectacle points
// (handing their sphere queues to the lanes), rebuilds the sidewalk
// candidates after a region came or went, then advances the pooled peds
// (one job each; with the ped system off they go back to the pool) and the
// vendors, and last the impostor crowd (fake_peds.h) once both batches are
// closed, so that its promotions meet no ped job.
void ped_frame_advance(float dt);

// The ped manager's share of the frame for its pooled peds: the frame's
// counts restart, one "ped_jqCallback" job per ped runs the activity step
// with the view (which must outlive the wait), and the jobs are waited for.
void ped_jobs_run(ped* const* peds, uint32_t count, const ped_activity_view& view);

// Waits for the previous searches, then submits this frame's: the far one,
// and one frame in four the near one.
void ped_spawn_search();

// Waits for the spawn searches submitted since the last wait, if any (they
// are queued through their job types, ped_job_types.h).
void ped_spawn_search_wait_once();

// The spawner's frame.
void spawn_frame_advance(float dt);

// The fake peds' textures: reset at a session end. TODO(world): what the
// textures keep that the reset clears is not known; the call is recorded.
void fake_ped_textures_reset();

// Draws the impostors the crowd's jobs marked this frame into the current
// scene (fake_peds.cpp).
void fake_peds_draw();

#pragma once
// The spawn-position searches that run from one frame into the next: each
// frame a far search (for the impostors) and, one frame in four, a near one
// (for the pooled peds) sweep four probes of the direction ring around the
// camera at a radius that ping-pongs between 60 and the maximum, take the
// nearest usable road segment of one sixteenth of the network per probe,
// and fill the older result of their pair with two sidewalk links a probe.
// The near and far jobs may run at once: the sweep state changes under a
// lock of its own, the ring counter atomically, and each job writes only
// its own pair's older result before publishing it.

#include <cstdint>

#include "core/math/vector3d.h"

struct ped_spawn_position_request {
  vector3d position;
  vector3d forward;
  float outer_distance;  // 100 near, 500 far; read by the consumer
  float start_radius;    // 20 near, 60 far: the sweep's first radius
  uint32_t pair;         // the result pair it fills
  uint8_t allow_visible;
  // The sweep's step and the spawn ring's directions for this search, taken
  // when it is submitted: the two pairs' searches share one sweep and one
  // ring counter, and taking their steps in the order the searches were
  // asked for, not the order their jobs run in, keeps each search's probes
  // the same however the jobs fall. A search run directly takes its steps
  // as it starts.
  uint8_t swept = 0;
  float sweep_radius = 0.0f;
  uint32_t sweep_phase = 0;
  int32_t ring_start = 0;
};

// Submits the job, or runs the search at once on the calling thread while
// jobs are off or the network is too small for a search to pay for a
// worker.
void ped_spawn_position_search_submit(ped_spawn_position_request& request);
// The search itself, on the calling thread.
void ped_spawn_position_search(const ped_spawn_position_request& request);
// The sweep starts again from the next request's start radius.
void ped_spawn_position_search_reset();

// ---- the spawn-cell (quad) search ----

struct navmesh_cell;

// A requester's position and the marked navmesh cell chosen for it.
struct ped_spawn_quad_request {
  vector3d position;
  navmesh_cell* cell;  // the answer; null without marked cells
  float answer_time;   // the game clock's time when answered
  uint8_t pending;     // cleared when answered
};
// Round robin over a copy of the marked cells from the shared cursor: the
// first cell whose centroid lies in the ring of the scaled inner (20) and
// spawn radii about the requester within the height limit, tried four
// times; the fifth cell taken is used untested.
void ped_spawn_quad_search(ped_spawn_quad_request& request);
// Runs the search at once: a few cells tested never pay for a worker.
void ped_spawn_quad_search_submit(ped_spawn_quad_request& request);
// Asks for a cell about the position through the frame's one request.
void ped_spawn_quad_search_request(const vector3d& position);
// The newest answer's cell for the ped spawn's navmesh source: null before
// any, and null once the cell's region went (the marked cells no longer
// hold it).
navmesh_cell* ped_spawn_quad_result_cell();

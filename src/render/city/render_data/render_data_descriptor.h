#pragma once
// The record the camera update fills for the frame's render-data job: the
// lists the job reads and thins, the camera, the job's view planes and the
// view pyramid. The job works on a private copy and writes all 320 bytes
// back when it ends.

#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/math/vector4.h"

struct render_data_list_in {
  void* data;
  uint32_t count;
};

struct render_data_list_out {
  void* data;
  uint32_t count;
  uint32_t capacity;
};

struct alignas(16) render_data_descriptor {
  render_data_list_in visible_regions;     // list 0 (visible_region_record)
  render_data_list_in occluder_boxes;      // list 4 (occluder_box_record)
  render_data_list_out sphere_legos;       // list 2, filled by the lego step
  render_data_list_out box_legos;          // list 3, filled by the lego step
  render_data_list_in region_meshes;       // list 7, thinned
  render_data_list_in lod_records;         // list 5, thinned
  render_data_list_in shadow_lod_records;  // list 6, passed on
  matrix4x4 camera;                        // rows: x, y, z (view direction), position
  vector4 view_planes[5];                  // near, two horizontal sides, two vertical sides
  float lego_reach;
  float height_above_ground;
  uint32_t reserved0[2];
  vector4 view_pyramid[5];  // the eye and the four far corners
  uint32_t view_pyramid_count;
  vector4* occluder_planes;  // the occluder tree's planes, for later readers
  vector4* occluder_quads;   // the occluder quads (four corners each)
  uint32_t reserved1;
};
static_assert(sizeof(render_data_descriptor) == 320);

// The process-wide record the camera update fills.
extern render_data_descriptor g_render_data_descriptor;

// The job's body ("render_data_async_render_module"): payload word 0 points
// to the descriptor.
struct jq_job;
void render_data_job(jq_job* job);
// The job's steps, in order: the occluders, the legos, then the thinning of
// the region mesh and LOD records. For tests and for running the job inline.
void render_data_job_run(render_data_descriptor& descriptor);

// The lego step of the job, installed at start-up by the lego code; null
// picks no legos.
extern void (*render_data_lego_step)(render_data_descriptor& descriptor);

#pragma once
// The frame's render data: eight lists that the camera update's visibility
// passes, the render-data job and the world render passes fill each frame.
// Their storage persists from frame to frame; clearing only drops the
// counts.

#include <cstdint>

#include "core/math/vector4.h"
#include "resources/mash/mash_vector.h"

struct region;

// List 0: a visible region and its render data (its lego map, or null).
struct visible_region_record {
  region* reg;
  const void* render_data;
  float unused[4];
};
static_assert(sizeof(visible_region_record) == 24);

// List 1: created and cleared with the others; nothing fills it yet.
struct frame_list1_record {
  uint32_t words[2];
};

// List 2: a sphere lego picked by the job's lego step.
struct sphere_lego_pick {
  uint32_t offset;  // of the record from the start of the lego block
  region* reg;
  float fade;       // (0, 1]
};
static_assert(sizeof(sphere_lego_pick) == 12);

// List 3: a box lego picked by the job's lego step.
struct box_lego_pick {
  uint32_t offset;
  region* reg;
};
static_assert(sizeof(box_lego_pick) == 8);

// List 4: an occluder box: centre (w 0) and three half-axes (w 0).
struct alignas(16) occluder_box_record {
  vector4 centre;
  vector4 axis_a;
  vector4 axis_b;
  vector4 axis_c;
};
static_assert(sizeof(occluder_box_record) == 64);

// List 5: a LOD record.
struct alignas(16) lod_record {
  uint32_t entry_index;
  uint32_t draw_kind;  // handed to the instance as its draw kind
  void* mesh;
  void* section;
  float x, y, z;
  uint32_t zero;
};
static_assert(sizeof(lod_record) == 32);

// List 6: a shadow LOD record.
struct alignas(16) shadow_lod_record {
  uint32_t entry_index;
  void* mesh;
  void* section;
  uint32_t unused;
  float x, y, z;
  uint32_t zero;
};
static_assert(sizeof(shadow_lod_record) == 32);

// List 7: a region mesh record.
struct region_mesh_record {
  uint32_t mesh_index;  // within its region's static mesh list
  void* mesh;
  void* section;
  region* reg;
};
static_assert(sizeof(region_mesh_record) == 16);

struct frame_render_data {
  // The lists with their start capacities (8, 256, 2024, 2048, 1024, 1024,
  // 64, 512); registers the render-data job type when it has no id yet.
  frame_render_data();
  ~frame_render_data();
  frame_render_data(const frame_render_data&) = delete;
  frame_render_data& operator=(const frame_render_data&) = delete;

  // Every count to 0; the storage stays.
  void clear();

  mash_vector<visible_region_record> visible_regions;  // 0
  mash_vector<frame_list1_record> list1;                // 1
  mash_vector<sphere_lego_pick> sphere_legos;           // 2
  mash_vector<box_lego_pick> box_legos;                 // 3
  mash_vector<occluder_box_record> occluder_boxes;      // 4
  mash_vector<lod_record> lod_records;                  // 5
  mash_vector<shadow_lod_record> shadow_lod_records;    // 6
  mash_vector<region_mesh_record> region_meshes;        // 7
};

// The one set of the process; made by the render set-up, null before.
extern frame_render_data* g_frame_render_data;

void visible_region_list_push(const visible_region_record& record);
// Appends an element to list 4 and returns it (null when it cannot grow).
occluder_box_record* occluder_list_push_slot();
// Appends an element to list 2 and returns it.
sphere_lego_pick* sphere_lego_list_push();

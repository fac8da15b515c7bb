#pragma once
// Compact records of static mesh instances (street furniture and other
// props) that a loaded region carries: drawn by camera distance with a
// cross-fade between two neighbouring levels of detail.

#include <cstdint>

struct nglMesh;
struct region;
struct mesh_instance_record;

// 32 bytes in the region's data block.
struct static_instance {
  uint32_t word_0;  // what it holds is not known; the draw does not read it
  float yaw;
  float position[3];
  nglMesh* mesh;
  int16_t light_point[3];
  uint8_t seed;
  uint8_t variant;

  // Draws into the current scene.
  void draw(float fade, region* r) const;
};
static_assert(sizeof(static_instance) == 32);

// An entry of a region's static-instance list.
struct static_instance_entry {
  uint32_t record_offset;  // from the region's data block
  region* r;
  float fade;
};
static_assert(sizeof(static_instance_entry) == 12);

// The shared record every static instance starts from (flag bit 8 set).
const mesh_instance_record& static_instance_shared_record();

// The renderer's region drawing: every entry's record drawn with its region
// and fade. TODO(render): where a loaded region's record keeps its
// static-instance list is not known (region_data_block answers null), so no
// job runs this over a region and nothing submits it.
void region_static_instance_job(const static_instance_entry* entries, uint32_t count);

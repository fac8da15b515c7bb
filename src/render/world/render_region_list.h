#pragma once
// The frame's list of render regions: one entry per region of the region
// table plus one, rebuilt for the camera's region each frame by the render
// data's list-building steps; the world render, its light pass and the
// shadow pass walk it. The renderer holds regions only as pointers here; the
// world's code reads them.
//
// TODO(render): the render data's visibility fills each entry (its lists,
// its portals, its shadow footprint); until then an entry names its region.

#include <cstdint>
#include <vector>

struct region;

struct render_region_entry {
  region* reg;     // null for an unused entry
  uint32_t flags;  // the render data's marks of the entry
};

class render_region_list {
 public:
  // Registers the render data's job type.
  render_region_list();
  render_region_list(const render_region_list&) = delete;
  render_region_list& operator=(const render_region_list&) = delete;

  // Grows the list to `count` entries; it never shrinks.
  void grow(uint32_t count);

  std::vector<render_region_entry> entries;
  // Entries in use this frame (from the front).
  uint32_t used = 0;
  // The three result counts of the render data's job of the frame.
  uint32_t result_counts[3] = {0, 0, 0};
};

// Created by render_setup; null before.
extern render_region_list* g_render_region_list;

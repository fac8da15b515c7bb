#include "render/world/render_region_list.h"

#include "render/world/render_data.h"

render_region_list* g_render_region_list = nullptr;

// The render data's job works on this list, so the list brings its type.
// A type that already has an id keeps it.
render_region_list::render_region_list() { render_data_job_type.register_type(); }

void render_region_list::grow(uint32_t count) {
  if (count > entries.size()) entries.resize(count, render_region_entry{nullptr, 0});
}

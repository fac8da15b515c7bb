#include "render/world/render_region_list.h"

render_region_list* g_render_region_list = nullptr;

// TODO(render): register the render data's job type.
render_region_list::render_region_list() {}

void render_region_list::grow(uint32_t count) {
  if (count > entries.size()) entries.resize(count, render_region_entry{nullptr, 0});
}

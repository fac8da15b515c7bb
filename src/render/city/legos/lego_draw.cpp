#include "render/city/legos/lego_draw.h"

#include <atomic>

#include "core/base/stub_log.h"
#include "render/scene_nodes/quad_set.h"

namespace {
std::atomic<uint32_t> sphere_draws{0};
std::atomic<uint32_t> building_draws{0};
}  // namespace

// TODO(entity): the entity render code's mesh add with the lego's fade (its
// instance data and lights); until then the draw is only counted.
void render_lego_draw(const void* record, float fade, uint32_t flags, region* r) {
  sphere_draws.fetch_add(1, std::memory_order_relaxed);
  frame_trace("render_lego_draw");
}

// TODO(shaders): the building's facade render (its faces, window cells and
// quad ranges over the shared grid); until then the draw is only counted.
void lod_node_render(const void* record, region* r) {
  // The styles' meshes are looked up once, on the first building drawn.
  if (g_building_quad_set == nullptr) building_quad_set_create();
  building_draws.fetch_add(1, std::memory_order_relaxed);
  frame_trace("lod_node_render");
}

uint32_t render_lego_draws_total() { return sphere_draws.load(std::memory_order_relaxed); }
uint32_t lod_node_draws_total() { return building_draws.load(std::memory_order_relaxed); }

#include "render/city/legos/lego_draw.h"

#include <atomic>

#include "core/base/stub_log.h"
#include "render/scene_nodes/facades.h"

namespace {
std::atomic<uint32_t> sphere_draws{0};
std::atomic<uint32_t> building_draws{0};
}  // namespace

// TODO(entity): drawing the sphere lego's render object with its fade (its
// instance data and lights); nothing says what the object is beyond its
// bounding radius or how it is added, so the draw is only counted.
void render_lego_draw(const void* record, float fade, uint32_t flags, region* r) {
  sphere_draws.fetch_add(1, std::memory_order_relaxed);
  frame_trace("render_lego_draw");
}

// The building's facades. The record lies in the region render data loaded
// in place, whose radius cache the draw fills on the first render.
void lod_node_render(const void* record, region* r) {
  building_lego_render(const_cast<void*>(record), r);
  building_draws.fetch_add(1, std::memory_order_relaxed);
  frame_trace("lod_node_render");
}

uint32_t render_lego_draws_total() { return sphere_draws.load(std::memory_order_relaxed); }
uint32_t lod_node_draws_total() { return building_draws.load(std::memory_order_relaxed); }

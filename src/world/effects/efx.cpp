/*
 * Keeps the sort callback, mesh-add hook and render target in file-wide variables, while the
 * capacity, start, shutdown and pending-draw calls are only recorded in a log. Shutdown therefore
 * leaves those three variables as they were.
 */
#include "world/effects/efx.h"

#include <string>

#include "common/call_log.h"
#include "render/ngl/frame/ngl_record.h"

namespace {
efx_sort_callback sort_callback = nullptr;
efx_mesh_add_fn mesh_add_hook = nullptr;
void* render_target = nullptr;
}  // namespace

void efx_set_capacities(uint32_t capacity) {
  platform::call_log_record("engine", "efx_set_capacities", std::to_string(capacity));
}
void efx_init() { platform::call_log_record("engine", "efx_init"); }
void efx_shutdown() { platform::call_log_record("engine", "efx_shutdown"); }

void efx_set_sort_callback(efx_sort_callback callback) { sort_callback = callback; }
efx_sort_callback efx_get_sort_callback() { return sort_callback; }
// Hands back the hook it replaces, so a caller can install its own and later restore the earlier
// one.
efx_mesh_add_fn efx_set_mesh_add_hook(efx_mesh_add_fn hook) {
  efx_mesh_add_fn previous = mesh_add_hook;
  mesh_add_hook = hook;
  return previous;
}
efx_mesh_add_fn efx_get_mesh_add_hook() { return mesh_add_hook; }
void efx_set_render_target(void* target) { render_target = target; }
void efx_draw_pending() { ngl_record_call("efx_draw_pending"); }

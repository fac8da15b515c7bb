#include "world/effects/efx.h"

#include <string>

#include "common/call_log.h"
#include "render/ngl/ngl_record.h"

namespace {
efx_sort_callback sort_callback = nullptr;
void* render_target = nullptr;
}  // namespace

void efx_set_capacities(uint32_t capacity) {
  platform::call_log_record("engine", "efx_set_capacities", std::to_string(capacity));
}
void efx_init() { platform::call_log_record("engine", "efx_init"); }
void efx_shutdown() { platform::call_log_record("engine", "efx_shutdown"); }

void efx_set_sort_callback(efx_sort_callback callback) { sort_callback = callback; }
efx_sort_callback efx_get_sort_callback() { return sort_callback; }
void efx_set_render_target(void* target) { render_target = target; }
void efx_draw_pending() { ngl_record_call("efx_draw_pending"); }

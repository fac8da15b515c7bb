#include "world/effects/particles/efx.h"

#include <cstring>
#include <string>

#include "common/call_log.h"
#include "core/memory/heap.h"
#include "resources/apk/apk_package.h"
#include "world/effects/particles/loading/efx_builtin_package.h"
#include "world/effects/particles/loading/efx_directory.h"
#include "world/effects/particles/draw/efx_draw.h"
#include "world/effects/particles/draw/efx_marks.h"
#include "world/effects/particles/loading/efx_section.h"
#include "world/effects/particles/efx_state.h"

namespace {
efx_sort_callback sort_callback = nullptr;

// The built-in package is used in place, so it lives in a block of its own
// (the compiled-in image is read-only).
uint8_t* builtin_block = nullptr;
apk_directory* builtin_directory = nullptr;

void open_builtin_package() {
  if (builtin_directory != nullptr) return;
  builtin_block = static_cast<uint8_t*>(aligned_alloc(efx_builtin_package_size, 4096, 0));
  if (builtin_block == nullptr) return;
  std::memcpy(builtin_block, efx_builtin_package_image, efx_builtin_package_size);
  builtin_directory = apk_open(builtin_block, efx_builtin_package_size);
  if (builtin_directory == nullptr) {
    aligned_free(builtin_block);
    builtin_block = nullptr;
  }
}

void close_builtin_package() {
  if (builtin_directory == nullptr) return;
  apk_close(builtin_directory);
  builtin_directory = nullptr;
  aligned_free(builtin_block);
  builtin_block = nullptr;
}
}  // namespace

apk_directory* efx_builtin_package() { return builtin_directory; }

// Called once, after the renderer's heaps. A second call while the state
// lives keeps the first state: the instances in it belong to someone.
void efx_init() {
  platform::call_log_record("engine", "efx_init");
  if (efx_get_state() != nullptr) return;
  efx_state* state = efx_state_create();
  if (state == nullptr) return;  // aligned_alloc has said why
  efx_critical_sections_init();
  efx_render_init();
  efx_directory_init();
  efx_register_section_handler();
  open_builtin_package();
  efx_resolve_fallback();
  efx_state_init_pools(state);
  state->time = 0.0;
  state->time_ms = 0;
  state->previous_time_ms = 0;
  state->current_view.valid = 1;
  state->frame_number = 1;
  efx_marks_init();
  state->initialised = 1;
  state->collision_plane_count = 0;
  state->collision_test = efx_plane_collision_test;
}

void efx_shutdown() {
  platform::call_log_record("engine", "efx_shutdown");
  efx_directory_shutdown();
  close_builtin_package();
  efx_unregister_section_handler();
  efx_render_release();
  efx_critical_sections_release();
  efx_state_destroy();
}

void efx_set_sort_callback(efx_sort_callback callback) { sort_callback = callback; }
efx_sort_callback efx_get_sort_callback() { return sort_callback; }

#include "app/pending_services.h"

#include <string>

#include "core/base/stub_log.h"

// ---- save-game storage and platform services ----

bool storage_request_is_pending(game_data* storage) { return false; }

void platform_services_frame(game_data* storage, bool with_achievement_tracker) {
  stub_call("platform_services_frame", std::to_string(with_achievement_tracker ? 1 : 0));
}

// ---- region table ----

void region_table_frame_update(region_table* table, float dt) { stub_call("region_table_frame_update", dt); }

void region_table_start_streaming(region_table* table, void (*district_loaded_hook)()) {
  stub_call("region_table::start_streaming");
  if (table == nullptr && district_loaded_hook != nullptr) district_loaded_hook();
}

void region_table_flush_and_release_streaming(region_table* table) {
  stub_call("region_table::flush_and_release_streaming");
}

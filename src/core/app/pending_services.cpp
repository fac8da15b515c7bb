#include "core/app/pending_services.h"

#include <string>

#include "core/base/stub_log.h"

// ---- save-game storage and platform services ----

bool storage_request_is_pending(game_data* storage) { return false; }

void platform_services_frame(game_data* storage, bool with_achievement_tracker) {
  stub_call("platform_services_frame", std::to_string(with_achievement_tracker ? 1 : 0));
}

// ---- packs ----

bool game_load_game_pack(void (*inside_context)()) {
  stub_call("load_game_pack");
  // No pack system yet: the boot packs' work runs without a context.
  inside_context();
  return true;
}

void boot_load_context_enter() { stub_call("boot_load_context_enter"); }
void boot_load_context_leave() { stub_call("boot_load_context_leave"); }

void* game_select_level_layout(const char* level_name) {
  stub_call("select_level_layout", std::string(level_name));
  return nullptr;
}

void partition_streamer_enable(uint32_t partition) {
  stub_call("pack_streamer::enable", std::to_string(partition));
}

bool toc_flag_bit0() { return false; }

void partition_streamer_wait_until_settled(uint32_t partition, bool second_wait_callback) {
  stub_call("pack_streamer::wait_until_settled", std::to_string(partition));
}

bool partition_streamer_is_settled(uint32_t partition) { return true; }

void partition_streamer_queue_request(uint32_t partition, const char* pack_name) {
  stub_call("pack_streamer::queue_request", std::to_string(partition) + " " + pack_name);
}

void level_context_enter() { stub_call("level_context_enter"); }

void level_context_leave_and_empty(uint32_t slot) {
  stub_call("level_context_leave_and_empty", std::to_string(slot));
}

void pack_slot_empty(uint32_t slot) { stub_call("pack_slot_empty", std::to_string(slot)); }

// ---- region table ----

void region_table_frame_update(region_table* table, float dt) { stub_call("region_table_frame_update", dt); }

void region_table_start_streaming(region_table* table, void (*district_loaded_hook)()) {
  stub_call("region_table::start_streaming");
  if (table == nullptr && district_loaded_hook != nullptr) district_loaded_hook();
}

void region_table_flush_and_release_streaming(region_table* table) {
  stub_call("region_table::flush_and_release_streaming");
}

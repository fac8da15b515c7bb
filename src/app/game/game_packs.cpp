#include "app/game/game_packs.h"

#include <strings.h>

#include <cstring>

#include "ai/slim/text/parse/symbol_table.h"
#include "app/game/game.h"
#include "app/game/game_data.h"
#include "app/game/game_flow.h"
#include "app/world_frame/world.h"
#include "audio/game_sound.h"
#include "core/locks/recursive_lock.h"
#include "core/strings/mstring.h"
#include "render/city/render_callbacks.h"
#include "render/postprocess/post_process.h"
#include "render/trees/tree_forest.h"
#include "resources/handlers/level_descriptor_set.h"
#include "resources/packs/pack_format.h"
#include "resources/packs/streaming/pack_streaming.h"
#include "resources/packs/resource_context.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "resources/packs/partitions/resource_partition.h"
#include "resources/packs/resource_system.h"
#include "ui/register_ui.h"
#include "world/peds/mission_memory_manager.h"
#include "world/streaming/pack_entity_list.h"

namespace {

constexpr float settle_step = 0.02f;

// The boot load's context and locks are held from its first frame to the
// world load's.
bool boot_context_held = false;

bool world_has_started() { return world_started; }
bool game_quit_requested() { return g_game != nullptr && g_game->quit_requested; }
// The world load's requests wait with the second callback while asked to.
bool world_load_waits() {
  return g_game != nullptr && game_flow_current_state(g_game) == flow_state_world_load && game::is_load_wait_mode();
}

// The waits run no frame, so nothing else lets go of the device's bindings:
// a pass unbinds what is still bound, so that what the slots load or free
// may replace textures and buffers the last frame drew with.
bool wait_unbinding_device() {
  render_unbind_twice_if_bound();
  return true;
}
// The world load's wait also puts the frame lights' scene callbacks in
// place, which the first frame after the load needs.
bool world_load_wait_unbinding_device() {
  render_wait_scene_callbacks_set();
  return true;
}

// The save data keeps the last level pack that was asked for and waited on.
void remember_level_pack_in_save(const char* name) {
  if (g_game == nullptr || g_game->storage == nullptr) return;
  char* kept = g_game->storage->state.last_level_pack;
  std::memset(kept, 0, sizeof(g_game->storage->state.last_level_pack));
  if (name != nullptr) std::strncpy(kept, name, sizeof(g_game->storage->state.last_level_pack) - 1);
}

}  // namespace

void game_packs_install_services() {
  pack_streaming_services streaming = pack_streaming();
  streaming.world_started = world_has_started;
  streaming.quit_requested = game_quit_requested;
  streaming.use_loading_wait = world_load_waits;
  streaming.load_completed = post_process_pack_load_completed;
  streaming.wait_callback = wait_unbinding_device;
  streaming.loading_wait_callback = world_load_wait_unbinding_device;
  streaming.remember_level_pack = remember_level_pack_in_save;
  streaming.entity_list_step = pack_entity_list_step;
  streaming.take_entity_list = pack_entity_list_take;
  front_end_pack_streaming_answers(streaming);
  streaming.mission_memory_advance = mission_memory_advance;
  streaming.sound_advance = game_sound_wait_advance;
  pack_streaming.install(streaming);
}

void game_packs_remove_services() { pack_streaming.reset(); }

game_pack_outcome game_load_game_pack(void (*inside_context)(resource_pack_slot* slot)) {
  game_pack_load_steps steps = {};
  // Every behaviour text of the main package is parsed into this table
  // while the pack loads; the inside step destroys it.
  steps.before_request = [] { symbol_table::create(); };
  steps.slot_callback = forest_setup_slot_callback;
  steps.wait_callback = pack_streaming().wait_callback;
  steps.inside_context = inside_context;
  // Without partition 0 the load reports it and runs nothing.
  if (resource_partition_get(game_partition) == nullptr) {
    load_game_pack(steps);
    return game_pack_outcome::no_partition;
  }
  return load_game_pack(steps) ? game_pack_outcome::loaded : game_pack_outcome::failed;
}

bool partition_pack_loaded(uint32_t partition, const char* pack_name) {
  const worldly_pack_slot* slot = resource_partition_first_slot(partition);
  return slot != nullptr && pack_name != nullptr && slot->state == pack_slot_loaded &&
         strcasecmp(slot->name.c_str(), pack_name) == 0;
}

void boot_load_context_enter() {
  recursive_lock_enter(&resource_system_lock);
  recursive_lock_enter(&resource_context_lock);
  resource_context_push(resource_partition_first_slot(game_partition));
  boot_context_held = true;
}

void boot_load_context_leave() {
  if (!boot_context_held) return;
  boot_context_held = false;
  resource_context_pop();
  recursive_lock_release(&resource_context_lock);
  recursive_lock_release(&resource_system_lock);
}

const void* game_select_level_layout(const char* level_name) {
  if (!select_level_layout(level_name)) return nullptr;
  return selected_level;
}

const char* level_record_pack_name(const void* level) {
  // A level's name is also the name of its pack.
  return level != nullptr ? static_cast<const level_descriptor*>(level)->name.c_str() : "";
}

void partition_streamer_enable(uint32_t partition) {
  resource_partition* p = resource_partition_get(partition);
  if (p != nullptr) p->streamer.enabled = 1;
}

bool toc_flag_bit0() { return g_ruvade_toc != nullptr && (g_ruvade_toc->flags & 1u) != 0; }

void partition_streamer_wait_until_settled(uint32_t partition, bool (*callback)()) {
  resource_partition* p = resource_partition_get(partition);
  if (p != nullptr) p->streamer.wait_until_settled(callback, settle_step);
}

bool partition_streamer_is_settled(uint32_t partition) {
  resource_partition* p = resource_partition_get(partition);
  return p == nullptr || p->streamer.is_settled();
}

void partition_streamer_queue_request(uint32_t partition, const char* pack_name) {
  resource_partition* p = resource_partition_get(partition);
  if (p != nullptr) p->streamer.queue_request(pack_name, 0);
}

void level_context_enter() {
  recursive_lock_enter(&resource_system_lock);
  recursive_lock_enter(&resource_context_lock);
  resource_context_push(resource_partition_first_slot(level_partition));
  recursive_lock_release(&resource_context_lock);
  recursive_lock_release(&resource_system_lock);
}

void level_context_leave_and_empty() {
  resource_context_pop();
  pack_partition_empty(level_partition);
}

void pack_partition_empty(uint32_t partition) { reload_partition(partition); }

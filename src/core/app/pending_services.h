#pragma once
// The calls the game makes into services that are still being built beside
// it: the pack streamer and the region table, the save-game storage and the
// platform services. Each entry records its
// call and answers as a game without that service would; each forwards to
// its service once the service's header is in.

#include <cstdint>

#include "core/strings/mstring.h"

class game_data;
struct region_table;

// ---- save-game storage and platform services (TODO(core)) ----
// A request of the storage is under way (a save blocks mission changes).
bool storage_request_is_pending(game_data* storage);
// The platform service layer's frame, the profile, storage and online
// services' updates and the save-game dialog's frame; the achievement
// tracker is created when it does not exist yet, unless told otherwise.
void platform_services_frame(game_data* storage, bool with_achievement_tracker);

// ---- packs (TODO(resources)) ----
// The global load of the "game" pack into partition 0; inside its slot's
// context (with the pack system's locks held) `inside_context` runs. True
// when the load ran `inside_context`.
bool game_load_game_pack(void (*inside_context)());
// The boot load's first frame pushes the context of partition 0's first slot
// and takes the pack system's list and load locks; the world load's first
// frame pops and releases them.
void boot_load_context_enter();
void boot_load_context_leave();
// Finds the level record of the name and applies its memory layout.
void* game_select_level_layout(const char* level_name);
// Enables the streamer of a partition.
void partition_streamer_enable(uint32_t partition);
// Bit 0 of the table of contents' flag word.
bool toc_flag_bit0();
// Runs the partition's streamer until it has settled (the second wait
// callback when asked).
void partition_streamer_wait_until_settled(uint32_t partition, bool second_wait_callback);
bool partition_streamer_is_settled(uint32_t partition);
// Queues the pack of that name for the partition's streamer.
void partition_streamer_queue_request(uint32_t partition, const char* pack_name);
// The session start's context: partition 6's first slot pushed.
void level_context_enter();
// The session end: the context popped, the slot emptied (streamer settled,
// slot unloaded, streamer settled again).
void level_context_leave_and_empty(uint32_t slot);
// The game's destruction empties the slots 1, 2 and 0 in this order.
void pack_slot_empty(uint32_t slot);

// ---- region table (TODO(resources)) ----
void region_table_frame_update(region_table* table, float dt);
// Starts district streaming with the hook to run when districts load while
// the hero has not been placed. Without a region table nothing is streamed
// and the hook runs at once.
void region_table_start_streaming(region_table* table, void (*district_loaded_hook)());
void region_table_flush_and_release_streaming(region_table* table);

#pragma once
// The calls the game makes into services that are still being built beside
// it (the region table's district streaming: each entry records its call and
// answers as a game without that service would), and the game's frame of the
// platform services and the save storage's pending question.

#include <cstdint>

#include "core/strings/mstring.h"

class game_data;
struct region_table;

// ---- save-game storage and platform services ----
// A save, load or slot scan is under way: one the user interface started
// through the game's storage, or a request the storage service still holds
// (a save blocks mission changes). False without a storage.
bool storage_request_is_pending(game_data* storage);
// The platform service layer's frame (soap_update), then the profile,
// storage and online services' updates; the achievement tracker is created
// when it does not exist yet, unless told otherwise.
void platform_services_frame(game_data* storage, bool with_achievement_tracker);

// ---- region table (TODO(resources)) ----
void region_table_frame_update(region_table* table, float dt);
// Starts district streaming with the hook to run when districts load while
// the hero has not been placed. Without a region table nothing is streamed
// and the hook runs at once.
void region_table_start_streaming(region_table* table, void (*district_loaded_hook)());
void region_table_flush_and_release_streaming(region_table* table);

#pragma once
// The calls the game makes into services that are still being built beside
// it: the region table's district streaming, the save-game storage and the
// platform services. Each entry records its call and answers as a game
// without that service would; each forwards to its service once the
// service's header is in.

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

// ---- region table (TODO(resources)) ----
void region_table_frame_update(region_table* table, float dt);
// Starts district streaming with the hook to run when districts load while
// the hero has not been placed. Without a region table nothing is streamed
// and the hook runs at once.
void region_table_start_streaming(region_table* table, void (*district_loaded_hook)());
void region_table_flush_and_release_streaming(region_table* table);

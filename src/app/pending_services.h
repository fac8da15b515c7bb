#pragma once
// The game's frame of the platform services and the save storage's pending
// question.

#include <cstdint>

#include "core/strings/mstring.h"

class game_data;

// ---- save-game storage and platform services ----
// A save, load or slot scan is under way: one the user interface started
// through the game's storage, or a request the storage service still holds
// (a save blocks mission changes). False without a storage.
bool storage_request_is_pending(game_data* storage);
// The platform service layer's frame (soap_update), then the profile,
// storage and online services' updates; the achievement tracker is created
// when it does not exist yet, unless told otherwise.
void platform_services_frame(game_data* storage, bool with_achievement_tracker);

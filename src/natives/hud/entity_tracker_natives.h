#pragma once
// The script functions of the entity trackers: a script marks an entity on
// the HUD (radar marker, point of interest and life bar, target ring, fog
// column, stealth widget, lock-on) through a tracker handle that the UI
// root's tracker table hands out. A second tracker on one entity replaces
// the first; a full table (192 trackers) answers 0. Every member function
// looks its handle up first: an unknown or stale handle drives nothing and
// reads as the neutral value (-1 for the life bar and the egg timer, 0 for
// the flags).
//
// Trackers a script makes are recorded for its instance; when the instance
// ends, those still in the table are removed.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> entity_tracker_natives();

// The release of an ending instance's trackers (the entity-tracker kind).
void install_entity_tracker_release_hook();
void remove_entity_tracker_release_hook();

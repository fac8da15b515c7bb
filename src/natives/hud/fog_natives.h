#pragma once
// The script functions of the fog markers (finger_of_god): scripts make one
// at a place with a radius, move, resize, show and hide it, dress up its
// tracker's target ring, and wait for "REACHED_FOG", raised when the hero
// walks into its sphere or when the script says it arrived. A marker is
// addressed by its handle; one that is gone is left alone. Without the
// radar nothing is made and the handle is 0.
//
// Markers a script makes are recorded for its instance; when the instance
// ends, those the radar still holds are removed.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> fog_natives();

// The release of an ending instance's fog markers.
void install_fog_release_hook();
void remove_fog_release_hook();

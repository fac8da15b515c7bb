#pragma once
// The script functions of the screen: the black screen and the letterbox,
// tips over entities, the zoom map's points, safe zones, help and meta texts
// and its switches, the mini map's switch, movies, the mission information
// screen's clears, the instructional and hint texts' clears, the cut-scene
// overlay's hide, and the fog marker made without a place. Without a UI
// root, or without the member a function reaches, it does nothing and an
// answer is its neutral value (-1 for a tip or map slot, 0 otherwise).
//
// The texts with values (the zoom map's help and meta texts, the mission
// text) take a text id and any number of values, with the count of the id
// and the values on top (the meta text's slot comes before them, uncounted).

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> screen_natives();

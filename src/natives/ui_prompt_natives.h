#pragma once
// The script functions of the HUD's prompts and notices: the button glyphs
// (show, remove, place, scale, fade and animate by id), the mission timer
// (the timer class's functions, which take the timer as their first value,
// and the function that hands it out), and the pedestrian warning, whose
// script holder has nothing to show. Each does nothing without a front end
// or without the member it drives; the reads then answer -1 or 0.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> ui_prompt_natives();

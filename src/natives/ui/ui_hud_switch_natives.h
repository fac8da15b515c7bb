#pragma once
// The script functions that switch HUD parts on and off: the hero's health
// meters, the radar, and the crossed-out mark over a button glyph (with its
// query). Each does nothing without a front end or the member it drives;
// the query then answers 0.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> ui_hud_switch_natives();

#pragma once
// The script functions of the HUD's script-driven parts: the mission meter
// (create, delete, show, value, label), the boss meters (add for an entity
// or for a script value, enable, remove, read and set their health), the
// boss health bar (slide in and out, its boss and icon, the grunt bar's
// switch), the ally health bar (the root holds none: they change nothing)
// and the summon strip's power mode, the radar's minimap lock and its two
// street-view switches, and the zoom map's point table, snap and help text.
// Each does nothing without a front end
// or without the member it drives; the reads then answer -1.

#include <span>

#include "script/library/script_core_natives.h"

std::span<const script_core_native> ui_hud_natives();

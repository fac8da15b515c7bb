#pragma once
// The development options of this program. Each is a static object,
// constructed before the entry function runs and linked into the option list.
//
// TODO(areas): each module that reads one of these keeps it beside its own
// code once that code exists (saves, RPG, audio, camera,
// mission manager); until then they live together here. The game flow keeps
// its own, "RESTART_SKIP_THE_TITLE" of "StorageOnline".

#include <cstdint>

#include "core/options/development_option.h"

extern development_option<bool> option_enable_auto_save;             // StorageOnline
extern development_option<int32_t> option_rpg_debug_stat_index;      // RPG
extern development_option<bool> option_reload_current_upgrade_settings;  // RPGTuning
extern development_option<float> option_volume_master;               // Audio
extern development_option<float> option_volume_music;                // Audio
extern development_option<float> option_volume_sfx;                  // Audio
extern development_option<float> option_volume_voice;                // Audio
extern development_option<bool> option_lookaround_camera_invert_lr;  // Camera
extern development_option<bool> option_lookaround_camera_invert_ud;  // Camera
extern development_option<int32_t> option_starting_act;              // MissionManager

// Does nothing; calling it keeps these options in a program that reads
// options (a static library's object is only linked when something in it
// is named).
void program_options_link();

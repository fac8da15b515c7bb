/*
 * Defines development options as global objects, each with the section and key it is looked up by
 * and the value it starts with.
 */
#include "core/options/program_options.h"

// Starts at true, so it takes a setting to turn it off. The ini tests do that with the bare key
// before any section header.
development_option<bool> option_enable_auto_save("StorageOnline", "", "ENABLE_AUTO_SAVE", "", true);
development_option<int32_t> option_rpg_debug_stat_index("RPG", "", "RPG_DEBUG_STAT_INDEX",
                                                         "The index of the stat to view from debug.", 0);
// Found under "RPGTuning" only; the same key looked up under "RPG" gives null.
development_option<bool> option_reload_current_upgrade_settings("RPGTuning", "", "RELOAD_CURRENT_UPGRADE_SETTINGS",
                                                                "", false);
development_option<float> option_volume_master("Audio", "", "VOLUME_MASTER", "master volume", 100.0f);
development_option<float> option_volume_music("Audio", "", "VOLUME_MUSIC", "music volume", 100.0f);
development_option<float> option_volume_sfx("Audio", "", "VOLUME_SFX", "sfx volume", 100.0f);
development_option<float> option_volume_voice("Audio", "", "VOLUME_VOICE", "voice volume", 100.0f);
development_option<bool> option_lookaround_camera_invert_lr("Camera", "", "LOOKAROUND_CAMERA_INVERT_LR", "", false);
development_option<bool> option_lookaround_camera_invert_ud("Camera", "", "LOOKAROUND_CAMERA_INVERT_UD", "", false);
development_option<int32_t> option_starting_act("MissionManager", "", "STARTING_ACT", "Act to start the game in.", 2);

void program_options_link() {}

#pragma once
// A cut scene's sound: its own soundtrack on the "CUT_SCENE" object through
// one process-wide sound response, whose play position the cut-scene player
// follows to keep pictures and sound together; or, for a cut scene that
// plays over the game's sound, only the mix's "cutscene_comp_on" and
// "cutscene_comp_off". The cut-scene player calls these on the main thread.

#include <cstdint>

#include "audio/sound_response.h"

void cut_scene_sound_start(bool own_soundtrack, uint32_t event_hash);
void cut_scene_sound_stop();
// The soundtrack's response still plays.
bool cut_scene_sound_is_playing();
// Seconds into the soundtrack; 0 when the kit cannot tell.
float cut_scene_sound_get_position();
// The soundtrack's event, also after it has ended.
uint32_t cut_scene_sound_get_event();
// The process-wide response (made by game_sound_init, released by
// game_sound_term).
sound_response& cut_scene_sound_response();
void cut_scene_sound_reset();
void cut_scene_sound_release();

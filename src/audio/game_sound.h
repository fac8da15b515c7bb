#pragma once
// The game's sound layer as the process start-up, the tick and the shut-down
// use it.
//
// TODO(audio): the sound kit's start and end, banks, the sound job and its
// frame work. For now the layer keeps its pause state and does no work.

#include <cstdint>

#include "core/jobs/job_type.h"

class memory_heap;

// Starts the sound layer: its "audio" heap (growing, no small-block pools,
// 0x2A00000 bytes to begin with) is made on the first start.
void game_sound_init();
// Ends the sound layer; the audio heap gives its memory back.
void game_sound_term();
inline constexpr uint32_t audio_heap_capacity = 0x2A00000;
// The sound layer's heap, null before the first start.
memory_heap* audio_heap();

// 1 pauses the game sound, 0 resumes it.
void pause_sound(int pause);
bool game_sound_is_paused();

// Waits for the sound job submitted since the last wait, if any.
void game_sound_wait_jobs_once(int a, int b);

// The game frame's sound work: the current act's sound banks are streamed,
// the previous frame's sound job is waited for and this frame's submitted.
void stream_act_sound_banks(float dt);
void game_sound_wait_job(float dt);
void game_sound_submit_job();

// Posts a sound event on the global sound object ("PAUSE_GAME",
// "UNPAUSE_GAME").
void sound_post_event(const char* name);
// The sound layer's start and end of a game session.
void sound_start_session();
void sound_end_session();
// True while a cut scene's sound plays.
extern bool sound_cut_scene_playing;

// The music mode the scripts choose; 0 (the default) lets the hero's suit
// change post its gain sound. TODO(audio): the script function that sets
// it, with the music it selects.
int32_t sound_music_mode();
void sound_set_music_mode(int32_t mode);

extern job_type game_sound_job_type;

#pragma once
// The game's sound layer as the process start-up, the tick and the shut-down
// use it.
//
// TODO(audio): the sound kit's start and end, banks, the sound job and its
// frame work. For now the layer keeps its pause state and does no work.

#include <cstdint>

#include "core/jobs/job_queue.h"

void game_sound_init();
void game_sound_term();

// 1 pauses the game sound, 0 resumes it.
void pause_sound(int pause);
bool game_sound_is_paused();

// Waits for the sound job submitted since the last wait, if any.
void game_sound_wait_jobs_once(int a, int b);

extern jq_job_descriptor game_sound_jqCallback;
extern int32_t game_sound_job_type;  // -1 when not registered
void register_game_sound_job_type();
void unregister_game_sound_job_type();

// Test control of the sound engine stand-in. Inert unless used.
#pragma once

#include <cstddef>
#include <thread>
#include <vector>

#include "wwise/wwise.h"

// Terminates the engine and forgets objects, banks, states and counts.
void wwise_control_reset();
// Registered game objects, ascending.
std::vector<AkGameObjectID> wwise_control_game_objects();
// StopAll calls so far, with their object argument.
std::vector<AkGameObjectID> wwise_control_stop_all_calls();
size_t wwise_control_render_calls();
// PostEvent of this event id answers AK_INVALID_PLAYING_ID from now on.
void wwise_control_refuse_event(AkUniqueID event);
// Bank operations wait for the next RenderAudio however long it takes
// (until reset), so a test can see them in flight; by default the bank
// thread finishes one that no RenderAudio took within a short grace.
void wwise_control_complete_banks_at_render(bool at_render);
// Waits until the callback thread has run everything handed to it and no
// bank operation waits for the bank thread; false on timeout.
bool wwise_control_wait_callbacks_done(int timeout_ms);
// Banks load by id alone, without reading a file (tests of the game's bank
// bookkeeping); until reset. By default a load reads the bank's file.
void wwise_control_keep_banks_by_id(bool by_id);
// Loads of this bank complete with AK_Fail from now on.
void wwise_control_fail_bank_load(AkBankID bank);
// Banks whose load completed and that no unload has taken away, ascending.
std::vector<AkBankID> wwise_control_loaded_banks();
// The value last set for a state group, 0 when none.
AkStateID wwise_control_state(AkStateGroupID group);
AkListenerPosition wwise_control_listener();
bool wwise_control_memory_initialized();
bool wwise_control_music_initialized();
int wwise_control_stream_managers();
// While held, the callback thread stops before each end-of-event callback
// (its playing id already counts as running) until released.
void wwise_control_hold_callbacks(bool hold);
// Waits until the callback thread holds a callback; false on timeout.
bool wwise_control_wait_callback_held(int timeout_ms);
// A tracked playing id's play position from now on (nothing for others).
void wwise_control_set_play_position(AkPlayingID playing_id, AkTimeMs position);
// The callback thread's id (default before the first callback).
std::thread::id wwise_control_callback_thread();
// Since the last reset: banks loaded from their files and the sounds they
// brought, and loads whose file was missing or bad.
struct wwise_control_bank_totals {
  size_t loaded_from_files;
  size_t sounds;
  size_t failed;
};
wwise_control_bank_totals wwise_control_banks();
// Since the last reset: the voices banks' sounds started, the most playing
// at one render, those playing now, the renders at which a music loop
// played, and whether one plays now.
struct wwise_control_voice_totals {
  size_t started;
  size_t most_at_once;
  size_t playing;
  size_t music_renders;
  bool music_playing;
};
wwise_control_voice_totals wwise_control_voices();

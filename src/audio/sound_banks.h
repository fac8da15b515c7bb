#pragma once
// Sound banks per act and on request: the layer keeps its own list of bank
// requests so that the kit loads and unloads one bank at a time, unloads
// first, loads in request order, and so that game code and scripts can ask
// whether a bank is there.
//
// A request takes the sound lock (game_sound.h) and then the bank lock; the
// kit's completion callbacks take the bank lock alone; nothing takes the
// bank lock and then the sound lock.

#include <cstdint>
#include <vector>

#include "core/locks/recursive_lock.h"

class hires_timer;

enum sound_bank_state : uint32_t {
  sound_bank_none = 0,
  sound_bank_load_queued = 1,
  sound_bank_unload_queued = 2,
  sound_bank_loading = 3,
  sound_bank_loaded = 4,
  sound_bank_unloading = 5,
};

struct sound_bank_request {
  uint32_t name;   // string_hash of the bank's name
  uint32_t id;     // the kit's bank id: the same hash
  uint32_t state;  // sound_bank_state
};
static_assert(sizeof(sound_bank_request) == 12);

recursive_lock& sound_bank_lock();

// A name has at most two records: the one the kit works on and, behind it,
// the opposite request asked meanwhile (an unload behind a load in flight,
// a load behind an unload in flight). Asking the opposite again takes that
// second record back, so the last request always wins, and a load that
// completes with an unload behind it becomes an unload queued (state 2): the
// records always say what the kit holds.
void sound_bank_request_load(uint32_t bank_name);
void sound_bank_request_unload(uint32_t bank_name);
bool sound_bank_is_loaded(uint32_t bank_name);
// False while a kit operation is in flight or a load waits.
bool sound_bank_loader_is_idle();
// The state of the name's first request, sound_bank_none when there is none.
uint32_t sound_bank_request_state(uint32_t bank_name);
// Starts at most one kit operation: the first unload asked for, else the
// first load.
void sound_bank_process_queue();

// The groups of the "standard" sound map ("common", "act1" ...).
void sound_load_bank_group(const char* group);
void sound_unload_bank_group(const char* group);
// True when every bank of the group is loaded, or the map or group is absent.
bool sound_bank_group_is_loaded(const char* group);

// The mission manager's act (0 first): state "act" becomes "act<n+1>", the
// old act's group unloads, the new one loads.
void sound_set_act(int32_t act);
int32_t sound_current_act();
// Loads the "common" group and drives the queue until it is loaded or 30
// seconds have passed, running the idle step between passes. The seconds are
// the timer's, except under a driven game clock with real sleeps (a headless
// run), where they are real. False, with a report, when it gave up.
inline constexpr float sound_common_bank_wait_seconds = 30.0f;
bool sound_load_common_banks_and_wait(const hires_timer& timer, float seconds = sound_common_bank_wait_seconds);
// The renderer's idle step between passes of the wait; installed above the
// layer, null: nothing.
extern void (*sound_bank_idle_step)();

// Tests: while set, the bank groups read this map as the "standard" one.
struct sound_map;
void sound_map_set_for_test(const sound_map* map);
// The list as it stands (tests, reports).
std::vector<sound_bank_request> sound_bank_requests();
// Forgets every request and the act (start-up).
void sound_banks_reset();

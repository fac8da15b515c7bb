// The clock the game reads as time: the performance counter, clock(),
// _time32(), the renderer's timer, movie and sound time. Real (monotonic) by
// default; a test can switch it to driven mode and advance it by hand so
// frame-time caps, the inactive sleep and timed confirmations run without
// waiting and N frames replay identically. Worker-thread waits and sleeps use
// real time and never this clock.
#pragma once

#include <cstdint>

namespace platform {

// Ticks per second of the performance counter (QueryPerformanceFrequency).
constexpr int64_t game_clock_frequency = 10000000;

// Current time in counter ticks since an arbitrary start (monotonic).
int64_t game_clock_now();

// Driven mode: the clock stands still until advanced. `start_ticks` is the
// value it reads at once.
void game_clock_set_driven(bool driven, int64_t start_ticks = 0);
bool game_clock_is_driven();

// Advances a driven clock (no effect in real mode). Wakes threads that wait on
// the game clock (game_clock_sleep_ms), then tells the observer.
void game_clock_advance_ticks(int64_t ticks);
void game_clock_advance_ms(double milliseconds);

// One observer of the clock's changes (the multimedia timers): called after
// a driven clock was advanced (`moved` ticks, `mode_switch` false) and after
// set_driven changed what the clock reads (`moved` = new value - old value,
// which may be negative, `mode_switch` true). Called outside the clock's lock
// on the thread that made the change, which may block in it until work due
// by then is done. Null removes it.
typedef void (*game_clock_observer)(int64_t moved, bool mode_switch);
void game_clock_set_observer(game_clock_observer observer);

// Sleeps on the game clock: in real mode a real sleep; in driven mode the
// caller blocks until the clock has been advanced past the deadline (used by
// _beginthread threads such as the 15 s confirmation wait). Returns early if
// game_clock_release_sleepers() is called.
void game_clock_sleep_ms(uint32_t milliseconds);
void game_clock_release_sleepers();

// A headless run steps the game clock a fixed amount each frame, yet a
// confirmation time-out must still mean real seconds to whoever watches it:
// with real sleeps on, game_clock_sleep_ms waits on real time in driven mode
// too. Off by default (tests drive such waits by hand).
void game_clock_set_real_sleeps(bool real);
bool game_clock_real_sleeps();

// Threads blocked in game_clock_sleep_ms right now, so a test can wait until
// a thread has started its timed wait before it advances the clock.
int game_clock_sleeper_count();

// Main-thread sleeps of n > 0 ms advance a driven clock by n instead of
// blocking (the 250 ms inactive pass). Set once by the process entry.
void game_clock_set_main_thread();
bool game_clock_is_main_thread();

// Wall-clock seconds since 1970 as the game sees them (base for _time32):
// real time in real mode; a fixed base (settable) plus the driven ticks in
// driven mode, so seeds are reproducible under tests.
int64_t game_clock_unix_seconds();
void game_clock_set_unix_base(int64_t seconds);

}  // namespace platform

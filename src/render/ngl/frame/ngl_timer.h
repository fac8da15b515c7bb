#pragma once
// The renderer's clock: a periodic 17 ms multimedia timer whose callback,
// on the timer's own thread, only counts a tick and stamps the performance
// counter. The frame reads the count once (a 32-bit read, no lock) and turns
// it into scene time.

#include <cstdint>

// Starts the timer, stopping one already running. False when the timer
// cannot be made (the count then stands still).
bool ngl_timer_start();
// Stops the timer; its callback has finished and never runs again after.
void ngl_timer_stop();
bool ngl_timer_running();

// Ticks counted since the process started (never reset: a restarted timer
// goes on from where the last one stopped).
uint32_t ngl_timer_ticks();
// The performance counter when the last tick was counted (0 before any).
int64_t ngl_timer_last_tick_time();

// Scene time of a tick count in seconds: 16.666666 ms a tick, or 20 ms
// with the video mode's 50-hertz flag.
float ngl_renderer_clock_seconds(uint32_t ticks, bool fifty_hertz);

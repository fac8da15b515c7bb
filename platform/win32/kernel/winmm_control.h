// Test control of the multimedia timers. Inert unless used.
#pragma once

#include <cstddef>
#include <cstdint>

// Timers started and not yet killed (one-shot timers that fired are gone).
size_t winmm_control_live_timers();
// Callbacks run since the process started, every timer together.
uint64_t winmm_control_callbacks_run();

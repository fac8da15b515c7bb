#pragma once
// Process-wide settings that the entry sets up and every area reads.

#include <cstdint>

// Set by the command line words "pack" and "repack": the services start
// without the video mode, the renderer and the effects runtime, and no frame
// loop runs.
extern bool pack_mode;

// max(1, processors reported by the system).
extern uint8_t processor_count;

// Set when the job types are registered and at the start of every tick.
// Modules that submit per-frame jobs run their work inline while it is false.
extern bool jobs_enabled;

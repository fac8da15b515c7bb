#pragma once
// The behaviour-script system's process-wide state: the slim manager, made
// once the main package's behaviour texts are built and their symbol table
// is gone, and released with the app.

// Prepares every loaded machine once and opens the delayed-command queue;
// nothing when that was done already.
void slim_system_start();
// The behaviour system's frame step, once per AI frame: the delayed
// commands. The AI flag timers run in each core's pre-frame job.
void slim_system_frame(float dt);
// Releases the behaviour system's statics when the app is destroyed.
void slim_system_term();

#pragma once
// What the world's objects did over a run, for the headless run's summary:
//
//   world objects: 3 triggers entered (2 of them), door demo_gate opened 1 time
//
// An entry is a trigger that is occupied at a sample and was not at the
// previous one (the trigger manager raises ENTER once per such entry); the
// triggers are those distinct ones entered at least once. The door is the
// demo city's gate; an opening is its state turning to opening or open from
// neither.

#include <cstddef>
#include <cstdint>

struct world_objects_totals {
  uint32_t trigger_entries = 0;
  uint32_t triggers_entered = 0;  // distinct
  uint32_t door_openings = 0;
  bool door_seen = false;  // the gate existed at some sample
};

// One world frame, after the triggers.
void world_objects_report_sample();
world_objects_totals world_objects_report_get();
// Forgets the run's totals (a new run, or a test).
void world_objects_report_reset();
// The summary line (no newline) into out; the characters written.
int world_objects_report_line(char* out, size_t size);

// What the engine's objects did over the run (no newline):
//
//   engine objects: clone members drawn 840 (2 member meshes readied), water entered 1 time (0 drowned), flicker meshes drawn 0 (0 in a region)
//
// Counted where each happens: a clone's member mesh added to the render
// lists, an entity entering a water volume, a mesh a light's flicker drew.
int world_objects_engine_line(char* out, size_t size);

#pragma once
// What the cut scenes did over a run, for the headless run's summary:
//
//   cut scenes: 1 played, 2 fades, HUD off 1 time, 1 sound posted
//
// "played" counts the scenes the cut-scene player started, "fades" the
// black screen's fades to black they asked of the interface, "HUD off" the
// times they hid the HUD, and "sounds posted" the soundtracks the sound kit
// took for them.

#include <cstddef>

// The summary line (no newline) into out; the characters written.
int cut_scene_report_line(char* out, size_t size);

#pragma once
// What the sound kit loaded and played over a run, for the headless run's
// summary:
//
//   sound banks: 2 loaded from files (64 sounds), 0 failed; 120 tones played,
//   at most 5 at once; music playing in 290 sound frames
//
// (one line)
//
// "loaded from files" counts the bank loads the kit read from their files
// (through the game's sound file input) and the sounds they brought,
// "failed" the loads whose file was missing or bad; "tones played" the
// voices the banks' sounds started for posted events and the most that
// played at one render; "music playing" the sound frames rendered while a
// music loop of a loaded bank played.

#include <cstddef>

// The summary line (no newline) into out; the characters written.
int sound_bank_report_line(char* out, size_t size);

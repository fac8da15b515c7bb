#pragma once
// What the AI actors' weapons did over a run, for the headless run's
// summary:
//
//   weapons: 8 shots fired, 0 hit, 8 grenades thrown, 8 blasts (8 hit)
//
// Sampled once a world frame after the AI. A shot is a step of the shot
// counter of a gun an AI actor's weapon module holds; it hit when the
// gun's last shot met an entity. A grenade is thrown when one of the
// grenade pools' grenades leaves the pool and blasts when it is detonated;
// a blast hit is a step of the hit counter of an AI actor's damage
// interface in a frame a blast went off.

#include <cstddef>
#include <cstdint>

struct weapon_report_totals {
  uint32_t shots = 0;
  uint32_t shot_hits = 0;
  uint32_t grenades = 0;
  uint32_t blasts = 0;
  uint32_t blast_hits = 0;
};

void weapon_report_sample();
void weapon_report_reset();
weapon_report_totals weapon_report_get();
// The summary line (no newline) into out; the characters written.
int weapon_report_line(char* out, size_t size);

#pragma once
// What the AI actors' weapons did over a run, for the headless run's
// summary:
//
//   weapons: 8 shots fired, 6 hit, 8 grenades thrown, 8 blasts (9 hit), 12 hits on the hero, fired at most
//   5.2 m from the hero (who went 160.3 m from the armed)
//
// Sampled once a world frame after the AI. A shot is a step of the shot
// counter of a gun an AI actor's weapon module holds. A grenade is thrown
// when one of the grenade pools' grenades leaves the pool and blasts when
// it is detonated. The hits are steps of the hit counters of the AI
// actors' and the hero's damage interfaces: a shot hit when the last hit's
// source is a gun, a blast hit when it is a thrown weapon or a blast went
// off in that frame; the hero's share of both is counted apart. "Fired at
// most" is the farthest the hero stood from a gun that shot or a grenade as
// it left its pool; "who went" the farthest he stood from an AI actor with
// a weapon module at any sample: an actor that fights at the hero where he
// is fires no farther than its reach, however far the hero goes.

#include <cstddef>
#include <cstdint>

struct weapon_report_totals {
  uint32_t shots = 0;
  uint32_t shot_hits = 0;
  uint32_t grenades = 0;
  uint32_t blasts = 0;
  uint32_t blast_hits = 0;
  uint32_t hero_hits = 0;
  float farthest_fire = 0.0f;
  float farthest_armed = 0.0f;
};

void weapon_report_sample();
void weapon_report_reset();
weapon_report_totals weapon_report_get();
// The summary line (no newline) into out; the characters written.
int weapon_report_line(char* out, size_t size);

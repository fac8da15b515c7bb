#pragma once
// What the hero's fight with the first district's guard came to over a run,
// for the headless run's summary:
//
//   hero fight: locked on for 310 frames (300 on demo_guard), 2 hits by the hero on the guard,
//   1 other hit on the guard, 3 hit reactions of the guard, 3 hits on the hero noted (last by demo_guard)
//
// A frame counts as locked on while the hero's lock-on target is set; a hit
// is a step of the guard's damage hit counter, the hero's when the hit's
// record names him as the attacker (the others are the guard's own blasts
// and whatever else struck it); a reaction is the guard's AI entering its
// wounded or its death state, whoever struck it; a hit on the hero is one his
// wounded reaction told his interface of, with its attacker, the last of
// whom the interface still names at the end (demo_guard, another or none).

#include <cstddef>
#include <cstdint>

struct fight_report_totals {
  uint32_t locked_frames = 0;
  uint32_t locked_on_guard = 0;
  uint32_t hero_hits = 0;
  uint32_t other_hits = 0;
  uint32_t reactions = 0;
  uint32_t hero_hits_noted = 0;
  bool last_attacker_is_guard = false;
  bool last_attacker_set = false;
};

// One world frame, after the AI.
void fight_report_sample();
fight_report_totals fight_report_get();
// The summary line (no newline) into out; the characters written.
int fight_report_line(char* out, size_t size);

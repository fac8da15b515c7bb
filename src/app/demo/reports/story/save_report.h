#pragma once
// What the save flow did over a run, for the headless run's summary:
//
//   saves: 1 written, 0 loaded, 0 refused; 1 of 1 collectibles picked up; saved state: 1 of 1 collectibles, ...
//   saves: 0 written, 1 loaded, 0 refused; 1 of 1 collectibles picked up; loaded state: 1 of 1 collectibles, ...
//
// Written counts the saves the storage took, loaded the loaded saves the
// game applied and refused those it turned away as damaged; the
// collectibles picked up are those the quests' store held taken in the last
// world frame. The saved state
// is what the game held as its last save was written; the loaded state what
// it held in the first world frame with the hero after its last load. Both
// are what a save carries (the quests' collectibles and progress and the
// hero's experience), so a run that loads another's save must show the
// other's saved state as its loaded state.

#include <cstddef>
#include <cstdint>
#include <string>

struct save_report_state {
  uint32_t collected = 0;
  uint32_t collectibles = 0;
  uint32_t quests_completed = 0;
  float experience = 0.0f;
};
// The state's words as the summary writes them.
std::string save_report_state_text(const save_report_state& s);

// Called once a world frame.
void save_report_sample();
// The summary line (no newline) into out; the characters written.
int save_report_line(char* out, size_t size);

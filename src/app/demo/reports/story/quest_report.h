#pragma once
// What the side quests did over a run, for the headless run's summary:
//
//   quests: 1 giver spawned, 1 conversation, 1 accepted, 1 completed, 1 reward, 1 autosave
//
// Givers spawned counts the giver entities that took their sphere trigger;
// conversations those the menu opened; accepted the quests that ever left
// their offer (active or further on); completed those that ever reached
// completion; rewards the experience rewards handed to the hero; autosaves
// the times the autosave's slot took a save.

#include <cstddef>

// Called once a world frame.
void quest_report_sample();
// The summary line (no newline) into out; the characters written.
int quest_report_line(char* out, size_t size);

#pragma once
// What the side quests did over a run, for the headless run's summary:
//
//   quests: 1 giver spawned, 1 conversation, 1 accepted, 1 completed, 1 reward, 1 autosave
//
// What this run did, never the state a loaded save brought: givers spawned
// counts the giver entities that took their sphere trigger; conversations
// those the menu opened; accepted the quests that left their offer (active
// or further on) in this run; completed those that reached completion in
// it (a load that puts quests where its save had them adds to neither: the
// saves line gives that state); rewards the experience rewards handed to
// the hero; autosaves the autosaves the save flow wrote.

#include <cstddef>

// Called once a world frame.
void quest_report_sample();
// The summary line (no newline) into out; the characters written.
int quest_report_line(char* out, size_t size);
// What the quests told the player and the world over the run:
//
//   quest notices: 0 objective lines shown, 1 completion sound posted, 0 swing-kick or momentum events at victims
//
// objective lines are those a load showed on the message box for the
// active quests; completion sounds those posted when a notified quest was
// done; the events those a damage record's swing-kick or momentum bit
// raised at the victim.
int quest_report_notices_line(char* out, size_t size);

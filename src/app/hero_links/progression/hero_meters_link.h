#pragma once
// The hero's meters and reflexes reach the game clock and the summon manager
// through the services installed here.

#include <cstddef>

void install_hero_meter_services();
void remove_hero_meter_services();

struct mission_game_services;
// The summon manager's questions of the hero's meters, controls and
// traversal and of the front end, filled into the missions' game table that
// the mission link installs.
void summon_meter_answers(mission_game_services& summons);

// The headless run's summary line (no newline) into out; the characters
// written:
//   hero meters: 3 registered, advanced in 295 frames with the hero
int hero_meters_report_line(char* out, size_t size);
// The same for the combo tracker: the table its start found and its frames.
int combo_tracker_report_line(char* out, size_t size);

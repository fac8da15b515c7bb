#pragma once
// The hero's meters and reflexes reach the game clock and the summon manager
// through the services installed here.

#include <cstddef>

struct hero_world_services;

// The game clock and the summon check, filled into hero_world's install
// (hero_block_link.cpp); the summon manager's view of the hero is installed
// on its own.
void hero_meter_answers(hero_world_services& world);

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

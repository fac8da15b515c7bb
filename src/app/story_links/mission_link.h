#pragma once
// The game's answers to the mission manager: its pause and flow, the save
// system's requests, the hero's holds, what he carries, his hit points and
// his busy hands, the camera placed for a restart, the world's streaming and
// forced districts, the world entity's effects, the animated camera's
// inhibit, and the screen the game ends on after its last mission.

void install_mission_game_services();
void remove_mission_game_services();

#pragma once
// The hero's upgrade services over the world's upgrade manager; while there
// is no manager the store is empty.

void install_hero_upgrade_services();
void remove_hero_upgrade_services();

struct mission_game_services;
// The upgrade store's questions of the hero and the HUD, filled into the
// missions' game table that the mission link installs.
void upgrade_store_answers(mission_game_services& store);

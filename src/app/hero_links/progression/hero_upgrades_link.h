#pragma once
// The hero's upgrade services over the world's upgrade manager; while there
// is no manager the store is empty.

struct hero_world_services;

// The upgrade store's answers, filled into hero_world's install
// (hero_block_link.cpp); the store's own table is installed on its own.
void hero_upgrade_answers(hero_world_services& s);

struct mission_game_services;
// The upgrade store's questions of the hero and the HUD, filled into the
// missions' game table that the mission link installs.
void upgrade_store_answers(mission_game_services& store);

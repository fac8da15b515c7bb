#pragma once
// What the cameras ask of the game and its world (hero_world's camera
// members, hero/interface/hero_world.h): the fields the camera switch reads
// and writes, the hero teleport and the hero's resets; filled into the hero
// block's one install of hero_world.

struct hero_world_services;
void camera_game_answers(hero_world_services& services);

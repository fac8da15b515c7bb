#pragma once
// What the hero's frame asks of the game (hero/interface/hero_world.h): the
// hero teleport on the game's world. Filled into hero_world's install
// (hero_block_link.cpp).

struct hero_world_services;

void hero_frame_answers(hero_world_services& services);

#pragma once
// What the hero's obstacle hop asks of a vehicle: the name of the variant it
// was made as, which its animations join to the skeleton's name.

// Filled into hero_world's install (hero_block_link.cpp).

struct hero_world_services;

void hop_obstacle_answers(hero_world_services& s);

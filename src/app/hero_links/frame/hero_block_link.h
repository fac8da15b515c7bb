#pragma once
// The hero guard's services over the world: the world clock's time that a
// counter slows, and the damage a blocked gun or thrown weapon carries.

void install_hero_block_services();
void remove_hero_block_services();

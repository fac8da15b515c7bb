#pragma once
// The hero guard's services over the world: the world clock's time that a
// counter slows, the damage a blocked gun or thrown weapon carries, and the
// launcher of a caught grenade that decides how it goes back.

void install_hero_block_services();
void remove_hero_block_services();

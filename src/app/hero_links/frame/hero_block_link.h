#pragma once
// What the hero asks of the world above him (hero/interface/hero_world.h),
// in one install: the guard's (the world clock's time that a counter slows,
// the damage a blocked gun or thrown weapon carries, the launcher of a
// caught grenade that decides how it goes back), the quest events, and the
// answers the frame, challenge, hop, screen effect, meters and upgrades
// links fill in.

void install_hero_block_services();
void remove_hero_block_services();

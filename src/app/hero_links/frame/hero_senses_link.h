#pragma once
// The game's hero's reflexes mode ends, unless a script holds it on (the
// mission manager's retry); nothing without a hero or its player interface.
void end_world_hero_reflexes();

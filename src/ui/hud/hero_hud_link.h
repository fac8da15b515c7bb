#pragma once
// The HUD's answers to the hero (hero/interface/hero_hud.h), installed at
// once: the agility gauge, the combo tracker, the sense view, the entity
// trackers, the front end's dialog and the letterbox bars. Remove
// puts the whole table back to its defaults.

void install_hero_hud_services();
void remove_hero_hud_services();

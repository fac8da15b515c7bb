#pragma once
// Lends the combat states what lies above the AI: the game-wide
// strength-test flag of the hero's challenges, a floor probe through the
// physics area's line check for the states' ground test, the hero's
// swing and jump requests for a move's early exits, what a move start leaves
// in the hero's interface (its classes, first target and recovery time), and
// the hero's guard as the damage path's block answer for him.
// A slow-time move holds the stun timers for its length, and the quest
// manager counts the combat moves (these and the floor probe are ai_world's,
// which the AI world link installs).

struct ai_world_services;

void install_combat_state_services();
// What the combat state asks of the world (its slow-down, floor probe,
// quest note and time interface): set in `s`, which the AI world link
// installs with the rest of ai_world.
void combat_state_world_answers(ai_world_services& s);
void remove_combat_state_services();

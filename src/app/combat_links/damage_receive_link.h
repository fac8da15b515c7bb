#pragma once
// What the damage path asks of the areas above it, answered at start-up by
// the areas that exist: the summon manager's presence, a weapon's holder,
// the AI basic module's flags, the vehicles' mode, parts, last attacker and
// hated occupants. The rest keep the damage code's defaults until their
// areas can answer.

// Set into the interfaces' game table (entity_links/interfaces_game_link.h).
struct interfaces_game_services;
void damage_receive_answers(interfaces_game_services& s);
// Frees the damage queries' victim list (shut-down, once no entity is left
// to be found).
void remove_damage_receive_services();

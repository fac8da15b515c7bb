#pragma once
// Impact damage joined to its callers and to what it asks of the areas
// above the damage interface: the jump flight's and the wounded state's
// landings and wall hits go to the damage interface's one fall and one wall
// operation; the roof throw kill reaches the quest manager;
// the trigger tells which entity entered it; the world destroys the entity
// behind a handle. The trigger and the destroy are set into the interfaces'
// game table (entity_links/interfaces_game_link.h).

void install_impact_damage_services();
void remove_impact_damage_services();
struct interfaces_game_services;
void impact_damage_answers(interfaces_game_services& d);

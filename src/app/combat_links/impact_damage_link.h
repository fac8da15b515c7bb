#pragma once
// Impact damage joined to its callers and to what it asks of the areas
// above the damage interface: the jump flight's and the wounded state's
// landings and wall hits go to the damage interface's one fall and one wall
// operation; the roof throw kill reaches the quest manager;
// the trigger tells which entity entered it; the world destroys the entity
// behind a handle. It installs the whole damage_services table.

void install_impact_damage_services();
void remove_impact_damage_services();

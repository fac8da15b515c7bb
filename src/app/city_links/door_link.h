#pragma once
// Doors know the world's hero: he walks them open, unlocking reopens for
// him, and scripts ask whether he stands in a door's triggers.

void install_door_services();
void remove_door_services();

#pragma once
// The manipulable objects' ties to the game: the world's entity list, where
// a pick-up makes its thrower and throwee spawns (the entity model's
// visibility change, which files an owner's object in the hidden-owner set
// for the next frame pass to sort, is the actor answers'); and the weapons'
// collision pair list,
// where a thrown object's contacts are counted once; and the bits of an
// owner's AI core flag word, which the pick-up prompt reads.

void install_manip_services();
void remove_manip_services();

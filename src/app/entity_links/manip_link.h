#pragma once
// The manipulable objects' tie to the entity model: its visibility change,
// which files an owner's object in the hidden-owner set for the next frame
// pass to sort. (The manip table itself, the static world's line check and
// the weapons' collision pair list, is installed with the AI's world answers,
// app/ai_links/ai_world_link.h.)

void install_manip_services();
void remove_manip_services();

#pragma once
// Who the trigger manager tests beside the hero: the AI system's actors and
// the traffic's vehicles; and the hero's previous position, which his
// player interface records each frame, so that a fast hero sweeps through
// a trigger instead of jumping over it.

void install_trigger_character_services();
void remove_trigger_character_services();

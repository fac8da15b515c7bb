#pragma once
// The progression messages' condition trees are the world's state
// conditions: read where they lie when the list loads, their strings
// counted and released with it, and tested as the tracker walks the list.

void install_progression_condition_services();
void remove_progression_condition_services();

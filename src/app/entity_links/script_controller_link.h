#pragma once
// The script controller keeps its controls' bytes below the hero's input
// code; these make and unmake them as real game controls.

void install_script_controller_input();
void remove_script_controller_input();

#pragma once
// The script controller keeps its controls' bytes below the hero's input
// code; these make and unmake them as real game controls. The install puts
// them in force with the debug camera's answers (script_debug_camera_link.h).

void install_script_hero_services();
void remove_script_hero_services();

#pragma once
// The natives' check of who holds the free debug camera reads the world's
// camera and the priority the request that enabled it recorded: a script
// enables it with its thread's camera stamp as that priority.

void install_script_debug_camera();
void remove_script_debug_camera();

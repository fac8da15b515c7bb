#pragma once
// The natives' check of who holds the free debug camera reads the world's
// camera and the priority the request that enabled it recorded: a script
// enables it with its thread's camera stamp as that priority.

// Its members of the script library's hero services, which the script
// controller link installs.
struct script_hero_services;
void script_debug_camera_answers(script_hero_services& s);

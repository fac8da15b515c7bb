#pragma once
// Meta animations read the state machine that plays them: its named
// parameters and stored variables, and the logic system's computed
// variables through its cache. The machine's reads are the logic system's
// own; the app hands them to the meta animations, which sit below it.

#include <cstdint>

struct als_game_source_services;

// Fills in the meta animations' members of the game's table (installed
// with it by install_als_game_services).
void meta_anim_answers(als_game_source_services& s);

// Parameter and variable reads the meta animations made of their machines
// since start-up (a read of a machine that has the parameter or variable).
uint32_t meta_anim_parameter_reads();

#pragma once
// The demo city's effects: the particle effects in the level's renderer
// package and the effect library (type 101) in the level's pack whose
// effects play them by the names the game starts effects with.
//
//   demo_step_dust         a puff of dust at each of the hero's steps
//   demo_run_trail         sparks with a trail behind the running hero (his
//                          run names it as its first trail slot)
//   demo_explosion         a large burst where he jumps off and lands
//   red_hit_effect, black_hit_effect, hit_effect
//                          sparks where a blow lands (the names the combat
//                          hits play on the attacker)

#include <cstdint>
#include <vector>

#include "fixtures/effects/efxb_writer.h"

class apk_writer;
class pack_writer;
struct als_definition_desc;

inline constexpr const char* demo_step_effect = "demo_step_dust";
inline constexpr const char* demo_run_trail_effect = "demo_run_trail";
inline constexpr const char* demo_explosion_effect = "demo_explosion";

// The particle definitions, with `more` after them, into the level's merged
// renderer package as its one block of them.
void add_demo_particle_effects(apk_writer& level_renderer, const std::vector<efxb_writer::effect>& more = {});
// The effect library's image, and the library in the level's pack.
std::vector<uint8_t> demo_effect_library_image();
void add_demo_effect_library(pack_writer& level_pack);

// The hero's animation logic names the effects: his run ("Idle_Walk_Run")
// a step on each foot (the step cue and the dust) and the run trail in his
// first trail slot, his jump ("jump") and landing ("Fall_Land") the
// explosion.
void add_demo_hero_effect_events(als_definition_desc& logic);

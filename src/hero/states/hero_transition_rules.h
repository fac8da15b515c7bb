#pragma once
// The hero's rules of two default transitions of his states: into a swim
// when he reaches deep water, and into car combat when he stands on an
// enemy's car. The AI's transitions ask them through hero_transitions
// (ai/core/default_state_transitions.h); bind_hero_state_classes installs
// them.

#include <cstdint>

class enhanced_state;
class actor;
class entity_base;
struct ai_core;

// How deep water has to be under the surface at the hero to swim in.
inline constexpr float hero_swim_depth = 1.48f;

// The surface height of the first water box the core is inside, at the
// hero; his own height when he is in none.
float hero_water_height(const ai_core* core, const actor* a);

// In a water box, nothing within hero_swim_depth below its surface, and by
// the hero's state id: crawling only outside a surface transition (the
// crawl told to drop off, his crawl surface made level water), jumping only
// while falling back down, wounded with his standing managed again and
// settled once; every other state as soon as its graph routes the swim.
// *exit is EXIT_WITH_SWIM when it fires, else 106.
bool hero_swim_rule(enhanced_state* state, uint32_t* exit);

// Standing on an upright vehicle (its up axis above 0.7 vertical) with
// occupants and not in mode 1, the hero in a team, and an occupant in seat
// order whose team the hero's team hates: that vehicle becomes his car
// combat vehicle (false when the interface does not keep it). Otherwise
// false, and the vehicle kept is left as it was.
bool hero_car_combat_rule(enhanced_state* state);

// An entity whose up axis has a vertical part above 0.7 (false for null).
bool hero_entity_upright(const entity_base* e);

void install_hero_transition_rules();

/*
 * Each call runs the simple orientation's part first, then the AI source's flight service, with
 * the cached layer cleared before flight_bound.
 */
#include "anim/mocomp/movement/flight_mocomp.h"

#include "anim/als/computed/als_computed_sources.h"

void flight_mocomp::initialize(als::animation_logic_system* system, uint32_t layer_id) {
  simple_orientation::initialize(system, layer_id);
  flight_layer = nullptr;
  als_ai_source().flight_bound(*this);
}

void flight_mocomp::update(float dt) {
  simple_orientation::update(dt);
  als_ai_source().flight_step(*this, dt);
}

#pragma once
// The meter changes and rider registration the hero's combat states share.
//
// The quest manager lives in the world, above the hero, so the combat state
// reaches it through hero_world (hero/interface/hero_world.h), which the app
// installs (hero_block_link.cpp); the default, which hears nothing, serves
// tests. Everything else the combat states ask is a direct call.

#include <cstdint>

class entity_base;

// Meter changes: the meter manager's, which changes on the main thread
// only; a change asked for on a job worker is kept until the next change
// asked for on the main thread (or apply_queued_meter_changes).
void hero_add_to_meter(uint32_t type, float amount);
void hero_subtract_from_meter(uint32_t type, float amount);

// What the hero's combat added to his meters over the run, for the headless
// run's summary: the additions applied and what the meters took of them.
struct hero_combat_meter_tally {
  uint32_t gains;
  float gained;
};
const hero_combat_meter_tally& hero_combat_meter_tally_get();

// Applies the meter changes kept off the main thread, in their order
// (main thread only): the hero's frame calls it first thing each frame.
void apply_queued_meter_changes();

// The vehicle's rider taken off (attach false) or set: the car's occupant
// record's car combat target, which tells the old and the new rider.
void hero_set_car_rider(entity_base* vehicle, entity_base* rider, bool attach);

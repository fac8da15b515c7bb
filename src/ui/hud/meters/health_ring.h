#pragma once
// The health ring a damaged entity shows around itself: a ring entity (a
// model with the members "BASE" and "METER", or a plain entity) placed on
// its owner, shown while the owner is hurt but alive, coloured, sized and
// pulsed by whether it is one of the hero's targets, with the meter at the
// owner's share of its hit points.
//
// The owner's damage interface drives it each frame from its job (through
// interfaces_ui.health_ring_update, interfaces/base), often on a worker thread: the ring
// touches only its own entity, and the rings and the target records are
// read under the UI lock.

#include <cstdint>

#include "entity/handles/entity_handle.h"

class entity_base;

// What the hero tells the rings this frame.
struct health_ring_view {
  // The hero's player interface is in the targeting mode that names a
  // target; without it no ring is coloured or resized.
  bool targeting = false;
  entity_handle target = 0;         // the current target
  entity_handle state_target = 0;   // the entity of the hero's state 18
  entity_handle second_target = 0;  // the entity of the second target flag
  float pulse_clock = 0.0f;         // seconds
};
// The view from the world's hero; an empty view without one.
health_ring_view health_ring_view_now();

class health_ring {
 public:
  health_ring(entity_handle ring_entity, entity_handle owner) : ring_entity(ring_entity), owner(owner) {}

  // The frame's ring for those hit points (current, lower and upper bound).
  void update(int32_t current, int32_t low, int32_t high, const health_ring_view& v);
  // 0..255 each: the base member's colour and the meter member's; a plain
  // entity takes the base colour.
  void set_colours(int32_t base_r, int32_t base_g, int32_t base_b, int32_t base_a, int32_t meter_r, int32_t meter_g,
                   int32_t meter_b, int32_t meter_a);

  entity_handle ring_entity;
  entity_handle owner;
  float scale = 1.0f;
  // The percentage the meter shows, truncated.
  int32_t meter_value = 0;
  // The ring entity was made for the owner (health_ring_follow_target) and
  // is destroyed with the ring.
  bool made = false;
};

// The rings by owner, under the UI lock. A second ring for an owner
// replaces the first.
void health_ring_attach(entity_handle owner, entity_handle ring_entity);
void health_ring_detach(entity_handle owner);
// The owner's ring updated for the hit points with the hero's view of this
// frame; nothing without a ring.
void health_ring_update_owner(entity_base* owner, int32_t current, int32_t low, int32_t high,
                              const health_ring_view& v);
// A copy of the owner's ring; false without one.
bool health_ring_find(entity_handle owner, health_ring* out);
// The rings go; their entities stay the world's.
void health_ring_clear();

// The world entity a ring is made of.
inline constexpr const char* health_ring_entity_name = "health_ring";
// Each frame, from the enemy-health display with the enemy the hero is
// engaged with (0 for none): the rings of owners that no longer exist go
// with their entities, and that enemy, when he has a damage interface and
// no ring yet, gets one made from the world's "health_ring" entity
// (nothing when the world has none).
// TODO(ui): which entities carry a ring, and when it is made and freed, is
// not known beyond its being kept by a damage interface: the engaged enemy
// is the one the HUD follows.
void health_ring_follow_target(entity_handle target);
// The rings made for their owners go, their entities destroyed through the
// world; the rings attached with entities of their own are kept.
void health_ring_release_made();
// The ring updates that found their ring entity, since start-up.
uint32_t health_ring_frames();
// Those of them in which a ring on one of the hero's targets changed its
// size: the pulse.
uint32_t health_ring_pulse_frames();

// The damage frame's ring update of interfaces_ui (installed by
// ui/interfaces_ui_link.h).
struct interfaces_ui_services;
void health_ring_answers(interfaces_ui_services& s);

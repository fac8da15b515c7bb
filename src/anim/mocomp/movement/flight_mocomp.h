// The flying actors' motion compensator: an orientation mocomp that, after
// the orientation's own step, moves the actor by the displacement its flight
// layer wants this frame. The flight step belongs to the AI's locomotion,
// which answers it (als_ai_source.flight_bound and flight_step,
// anim/als/computed/als_computed_sources.h); without it a flying state turns
// its owner as the simple orientation does and moves nothing.
#pragma once

#include "anim/mocomp/orientation/simple_orientation.h"
#include "core/base/service_table.h"

class flight_layer_inode;

class flight_mocomp : public als::simple_orientation {
  MASH_CLASS(flight_mocomp, "flight_mocomp", als::simple_orientation)

 public:
  flight_mocomp() : flight_layer(nullptr) {}
  // The orientation's binding; the cached layer is looked up again.
  void initialize(als::animation_logic_system* system, uint32_t layer_id) override;
  void update(float dt) override;

  // The owner's flight layer, found on first use after each binding (not
  // owned).
  flight_layer_inode* flight_layer;
};
static_assert(sizeof(flight_mocomp) == 72);
static_assert(offsetof(flight_mocomp, flight_layer) == 68);

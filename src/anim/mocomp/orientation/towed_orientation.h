// Two small orientations. The towed orientation ignores the animation's root
// motion and keeps the actor hanging behind a tow point on another entity,
// facing it, as if pulled on a rope. The unsynched grapple is a plain simple
// orientation that switches the actor's own physics and standing management
// off while it is the current motion compensator, so neither moves the actor
// during a grapple without a synchronised partner.
#pragma once

#include "anim/mocomp/orientation/simple_orientation.h"

namespace als {

// The tow point of an owner: the attach point of the entity its towing
// interface names, in the world; the owner's own position when it has no
// towing interface, the towing entity is gone or has none. The owner's tow
// offset in *offset ((0, 0, 0) without a towing interface).
vector3d tow_point(actor* owner, vector3d* offset);

class towed_orientation : public simple_orientation {
  MASH_CLASS(towed_orientation, "als::towed_orientation", simple_orientation)

 public:
  towed_orientation() {}
  // Hangs the owner behind the tow point by its tow offset, facing the
  // point; nothing while the point is (nearly) straight above or below.
  void update(float dt) override;
};
static_assert(sizeof(towed_orientation) == 68);

class momentum_grapple_unsynched : public simple_orientation {
  MASH_CLASS(momentum_grapple_unsynched, "als::momentum_grapple_unsynched", simple_orientation)

 public:
  momentum_grapple_unsynched() {}
  // The simple orientation's, then standing management and physics off.
  void initialize(animation_logic_system* system, uint32_t layer_id) override;
  // The simple orientation's, then both back on (whatever they were before).
  void deactivate() override;
};
static_assert(sizeof(momentum_grapple_unsynched) == 68);

}  // namespace als

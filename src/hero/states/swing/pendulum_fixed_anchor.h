#pragma once
// A pendulum fixed at a world point: no anchor entity, the anchor position
// and the anchor offset both the point. The hero's swing re-anchors its web
// this way where the rope catches on an obstruction.

#include "interfaces/physical/pendulum.h"

inline void pendulum_set_fixed_anchor(pendulum* p, const vector3d& point) {
  p->anchor_handle = 0;
  p->anchor_position = point;
  p->anchor_offset = point;
}

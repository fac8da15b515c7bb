#pragma once
// Two states that put a swift actor onto a wall in their first frame,
// without an animation of their own: onto the wall of the path's current
// point, or onto the first wall that line probes from the actor find. On
// the way out the standing manager learns that the actor stands on the
// wall, gravity goes off and the layer takes the wall's normal as its
// surface normal; after a failure gravity and an upright surface return.

#include <cstdint>
#include <vector>

#include "ai/framework/states/enhanced_state.h"
#include "core/math/vector3d.h"

// Onto the wall of the current path point: the swift layer's point surface
// normal, at the path request's current point.
class swift_attach_to_wall_state : public enhanced_state {
  MASH_CLASS(swift_attach_to_wall_state, "swift_attach_to_wall_state", enhanced_state)

 public:
  swift_attach_to_wall_state() : valid(0), pad_attach_{}, wall_normal(), attach_point() {}

  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  void deactivate(const state_graph_node* next) override;
  // EXIT_WITH_SUCCESS with the actor placed on the wall half the normal's
  // length off it, heading kept where the wall allows (world up when he
  // faces straight into or away from it); EXIT_WITH_FAILURE without a wall.
  uint32_t frame_advance(float dt) override;
  // The swift actor's modules: animation, behaviour, path and swift layer.
  void collect_required_inodes(std::vector<uint32_t>& list) override;

  uint8_t valid;  // a wall to attach to is known
  uint8_t pad_attach_[3];
  vector3d wall_normal;  // as found: the layer's is not made unit length
  vector3d attach_point;
};
static_assert(sizeof(swift_attach_to_wall_state) == 92);

// Looks for the wall itself: one probe toward the behaviour's target
// position when it has one, else probes along +X, -X, +Z and -Z in that
// order; the first hit wins, not the nearest.
class swift_find_and_attach_to_wall_state : public swift_attach_to_wall_state {
  MASH_CLASS(swift_find_and_attach_to_wall_state, "swift_find_and_attach_to_wall_state",
             swift_attach_to_wall_state)

 public:
  swift_find_and_attach_to_wall_state() {}

  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
};

// Binds both classes to the class registry and the state factory.
void bind_swift_attach_state_classes();

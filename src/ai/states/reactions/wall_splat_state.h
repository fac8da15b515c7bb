#pragma once
// A hit that pushes an upright actor against a wall: one probe along the
// push finds the wall (or, when it finds none that faces the push, makes
// one half a unit behind him), and the single splat animation is steered
// against it, the actor turned along its normal and held half a unit out.

#include <cstdint>

#include "ai/framework/states/bases/anim_play_states.h"
#include "core/math/vector3d.h"
#include "physics/collision/queries/line_info.h"

class als_inode;

class wall_splat_state : public play_single_anim_state {
  MASH_CLASS(wall_splat_state, "wall_splat_state", play_single_anim_state)

 public:
  wall_splat_state() : splat_direction(0.0f, 0.0f, 0.0f) {}

  // The base's step and the probe back at its start.
  void post_unmash() override;
  // The probe out of the pending checks, then the base's.
  void release_members() override;

  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  uint32_t frame_advance(float dt) override;
  // The facing (the wall's normal) and the destination half a unit out
  // from the wall at the actor's height.
  virtual void update_als_variables(als_inode* module);

  vector3d splat_direction;
  line_info wall_probe;
};

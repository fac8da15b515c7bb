#pragma once
// The blast reaction: the actor is thrown (the explosion's impulse, or a
// push along the blast and up) and played as a fall with its own animation
// categories, "Exploded" in the air, "Exploded_Land" and
// "Exploded_Hit_Surface" at the end. An actor that comes down dead leaves
// with the death exit instead of the fall's own.

#include <cstdint>

#include "ai/locomotion/jump/fall_state.h"

class als_inode;

class exploded_state : public fall_state {
  MASH_CLASS(exploded_state, "exploded_state", fall_state)

 public:
  exploded_state() {}

  // The fall's activation, the actor out of any car and thrown.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // The fall's step; a dead actor leaving it dies instead (when the graph
  // routes EXIT_WITH_DEATH).
  uint32_t frame_advance(float dt) override;
  // The hit's variables, then the fall's air animation.
  void request_air_animation() override;

  // The blast's direction against the actor, its levels and its push
  // (nothing without a damage interface holding a kept damage).
  virtual void set_hit_react_variables(als_inode* module);

  string_hash* get_fall_anim_state(string_hash* out) const override;
  string_hash* get_land_anim_state(string_hash* out) const override;
  string_hash* get_hit_surface_anim_state(string_hash* out) const override;

  // The velocity a blast gives: the impulse of an explosion (kind 4), or 8
  // along its horizontal push with 13 up when the impulse is (almost) zero;
  // straight up at 1 for any other hit.
  static vector3d launch_velocity(const struct damage_info& hit);
};

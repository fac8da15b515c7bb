#pragma once
// The goto of flying actors. It follows the ground path that the actor's
// path module finds, raised by the avoidance radius so that the flyer passes
// above the path's corners (but never pulled below the straight line to the
// destination), steers around obstacles through the flight layer, and each
// frame writes the layer's wanted displacement, from which the flight motion
// compensator moves the actor. Arrival and exit codes are the goto engine's.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ai/locomotion/walking/goto_states.h"
#include "core/math/vector3d.h"

class flight_layer_inode;

class fly_goto_state : public loco_goto_state {
  MASH_CLASS(fly_goto_state, "fly_goto_state", loco_goto_state)

 public:
  fly_goto_state() : flight_layer(nullptr), goal(0.0f, 0.0f, 0.0f), following_path_point(0), pad_fly_{} {}

  // The goto's activation with the flight layer bound; the goal starts at
  // the final destination and, unless the request is direct, a path is
  // asked for.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // The flyer stops: no wanted displacement is left behind.
  void deactivate(const state_graph_node* next) override;
  // The goal of the frame, the goto frame, then the wanted displacement
  // toward the goal while the goto goes on.
  uint32_t frame_advance(float dt) override;
  void collect_required_inodes(std::vector<uint32_t>& list) override;
  // The core's flight layer (kind 21), null without one.
  loco_inode* get_loco_inode() override;
  // A reached path point advances the path; a reached route point of a
  // longer route is dropped; the last one ends the goto.
  uint32_t evaluate_arrival(const vector3d& target, float distance, float horizontal, float vertical,
                            float dt) override;
  vector3d get_current_target() override { return goal; }
  // Unless direct: the goal back at the final destination and a new path
  // toward it.
  void on_repath_request() override;

  // The frame's goal: the final destination, or the path's current point
  // lifted by "avoidance_radius" (not below the straight line's height
  // there), then steered around obstacles.
  void update_goal(float dt);

  flight_layer_inode* flight_layer;  // found at activation, not owned
  vector3d goal;                     // the point flown at this frame
  uint8_t following_path_point;      // the goal came from the path this frame
  uint8_t pad_fly_[3];
};
static_assert(sizeof(fly_goto_state) == 372);
static_assert(offsetof(fly_goto_state, flight_layer) == 352);

void bind_fly_goto_state_class();

#pragma once
// The states of the hybrid layer machine ("hybrid_layer"), which moves an
// actor leg by leg. The calculation plans when the layer asks for it, turns
// the actor toward its next target and leaves at once with the code of the
// next leg: EXIT_WITH_PATHED_GOTO or EXIT_WITH_NON_PATHED_GOTO (walk),
// EXIT_WITH_JUMP (a jump, an edge or a wall jump: launch, then flight) or
// EXIT_WITH_ZIP (the zip fall). A leg that ends short of the final
// destination returns EXIT_WITH_RESET_GOTO, and so does the layer's reset
// transition once the route moved on or must be planned again, so the
// machine comes back to the calculation.
//
// Every class binds the layer of the kind its node's "loco_inode" names,
// else the hybrid layer (kind 33).

#include <cstdint>
#include <vector>

#include "ai/framework/states/bases/state_bases.h"
#include "ai/locomotion/walking/goto_states.h"

class hybrid_layer_inode;

class hybrid_loco_state : public generic_loco_state {
  MASH_CLASS(hybrid_loco_state, "hybrid_loco_state", generic_loco_state)

 public:
  hybrid_loco_state() : hybrid_layer(nullptr) {}

  void post_unmash() override;
  // The attack-enabled activation, then the layer bound.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  void collect_required_inodes(std::vector<uint32_t>& list) override;
  loco_inode* get_loco_inode() override;

  hybrid_layer_inode* hybrid_layer;
};
static_assert(sizeof(hybrid_loco_state) == 340);

class hybrid_calculate_path_state : public hybrid_loco_state {
  MASH_CLASS(hybrid_calculate_path_state, "hybrid_calculate_path_state", hybrid_loco_state)

 public:
  hybrid_calculate_path_state() {}

  // The layer bound; "Idle_Walk_Run" asked for when the actor stands on a
  // floor; and when the layer wants a plan: the navigation mesh tried first
  // (unless "use_only_nodes"), a graph route only where it fails.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // The layer's waypoint and plan requests cleared; while a goto runs, the
  // next leg's code, with the facing toward the next target published (and
  // for a jump its kind, for a zip also the up vector across the zip line).
  uint32_t frame_advance(float dt) override;
  void collect_required_inodes(std::vector<uint32_t>& list) override;
};
static_assert(sizeof(hybrid_calculate_path_state) == 340);

// The take-off of a jump leg: the launch that lands on the current target
// (on the ground within 2 below it for a jump or a zip) after the layer's
// goto speed in seconds. The actor hangs without gravity until take-off.
class hybrid_jump_launch_state : public jump_launch_state {
  MASH_CLASS(hybrid_jump_launch_state, "hybrid_jump_launch_state", jump_launch_state)

 public:
  hybrid_jump_launch_state() : reserved{0, 0}, hybrid_layer(nullptr) {}

  void post_unmash() override;
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // Not airborne any more; gravity back on.
  void deactivate(const state_graph_node* next) override;
  loco_inode* get_loco_inode() override;

  uint32_t reserved[2];  // nothing reads it
  hybrid_layer_inode* hybrid_layer;
};
static_assert(sizeof(hybrid_jump_launch_state) == 348);

// The flight of a jump leg. A wall jump whose waypoint is reached in flight
// becomes a landing on the wall, which ends with EXIT_WITH_LAND once its
// animation does.
class hybrid_jump_fly_state : public jump_fly_state {
  MASH_CLASS(hybrid_jump_fly_state, "hybrid_jump_fly_state", jump_fly_state)

 public:
  hybrid_jump_fly_state() : hybrid_layer(nullptr), wall_landing(0), pad_{} {}

  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // Gravity back on; not airborne any more.
  void deactivate(const state_graph_node* next) override;
  uint32_t frame_advance(float dt) override;
  loco_inode* get_loco_inode() override;

  // Facing the wall (away from its normal; the actor's forward, then up,
  // when that is vertical), "Wall_Land" at once, the actor stopped and held
  // there without gravity.
  virtual void start_wall_land();

  hybrid_layer_inode* hybrid_layer;
  uint8_t wall_landing;
  uint8_t pad_[3];
};
static_assert(sizeof(hybrid_jump_fly_state) == 344);

// The straight walk of a leg toward the layer's current target.
class hybrid_nonpathed_goto_state : public nonpathed_goto_state {
  MASH_CLASS(hybrid_nonpathed_goto_state, "hybrid_nonpathed_goto_state", nonpathed_goto_state)

 public:
  hybrid_nonpathed_goto_state() : hybrid_layer(nullptr) {}

  void post_unmash() override;
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // The straight goto's frame; an arrival short of the final destination
  // is EXIT_WITH_RESET_GOTO.
  uint32_t frame_advance(float dt) override;
  vector3d get_current_target() override;
  vector3d get_final_target() override;
  loco_inode* get_loco_inode() override;

  hybrid_layer_inode* hybrid_layer;
};
static_assert(sizeof(hybrid_nonpathed_goto_state) == 372);

// The walk of a leg along the navigation-mesh path the calculation
// computed on the actor's path module; it computes none of its own.
class hybrid_pathed_goto_state : public pathed_goto_state {
  MASH_CLASS(hybrid_pathed_goto_state, "hybrid_pathed_goto_state", pathed_goto_state)

 public:
  hybrid_pathed_goto_state() : hybrid_layer(nullptr) {}

  void post_unmash() override;
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // The pathed goto's frame; an arrival short of the final destination is
  // EXIT_WITH_RESET_GOTO.
  uint32_t frame_advance(float dt) override;
  // The layer's current target on the final leg, else the path's point.
  vector3d get_current_target() override;
  vector3d get_final_target() override;
  // The path module's request, as the calculation left it.
  void on_repath_request() override;
  loco_inode* get_loco_inode() override;

  hybrid_layer_inode* hybrid_layer;
};
static_assert(sizeof(hybrid_pathed_goto_state) == 376);

// The up vector of a zip along `dir` (unit): the forward row of the frame
// whose up is dir, taking world up as its facing unless the zip runs nearly
// vertically, then the actor's up when its forward lies along the zip, else
// its negated forward. World up for a level zip; leaning back across a
// climbing one. World up when no frame can be built.
vector3d hybrid_zip_up_vector(const vector3d& dir, const vector3d& actor_forward, const vector3d& actor_up);

// Binds the six state classes to the class registry and the state factory.
void bind_hybrid_state_classes();

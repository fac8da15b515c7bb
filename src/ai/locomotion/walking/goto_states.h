#pragma once
// The goto states: how an AI actor walks to the route its active layer
// holds. loco_goto_state is the engine of the family: each frame it picks
// the point to head for, measures the actor against it, lets the avoidance
// module bend the direction, decides arrival (by the segment the actor swept
// since the last frame, so a fast actor cannot step over its point) and
// writes the movement parameters of the animation's base layer.
// nonpathed_goto_state walks straight and gives up when the actor stalls;
// pathed_goto_state follows the path request of the actor's path module,
// retries once and may fall back to the straight goto. The two hand over to
// each other through exit codes (3: to the pathed goto, 4: to the straight
// one) wherever the layer's graph names a follow-up.

#include <cstdint>
#include <vector>

#include "ai/framework/states/bases/state_bases.h"
#include "core/math/vector3d.h"
#include "resources/mash/mash_vector.h"

class loco_inode;
struct ai_path;

class loco_goto_state : public generic_loco_state {
  MASH_CLASS(loco_goto_state, "loco_goto_state", generic_loco_state)

 public:
  loco_goto_state() : layer(nullptr), previous_position(0.0f, 0.0f, 0.0f) {}

  // Binds the layer, clears its repath request and asks the animation for
  // the layer's locomotion state (unless the layer forbids it or the base
  // layer plays "Wounded").
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // The goto frame: reached points of a longer route are consumed within
  // the same frame; 1 on arrival at the last one, 2 on a stall, else 106.
  uint32_t frame_advance(float dt) override;
  void collect_required_inodes(std::vector<uint32_t>& list) override;

  // The direction to move in this frame: the avoidance module's steering
  // when it steers, else `direction` (a detour it offers becomes the
  // layer's path points and the frame's direction is zero).
  virtual vector3d steer(const vector3d& target, const vector3d& direction, float distance, float horizontal,
                         float vertical, float dt, bool strafe);
  // Writes DESIRED_SPEED, DESIRED_MOVEMENT_DIR, DESIRED_FORWARD_VECTOR,
  // TURN_RATE_MULTIPLIER and DESIRED_UP_VECTOR once the base layer's machine
  // is ready.
  virtual void move(const vector3d& direction, float speed, const vector3d& target, const vector3d& reference,
                    float distance, float horizontal, float vertical, float dt);
  // Within the layer's radius (else 0.5): in the ground plane when
  // `flatten`, else in space, or anywhere on the segment swept since the
  // last frame.
  virtual bool has_arrived(const vector3d& target, float distance, float horizontal, float vertical,
                           bool use_layer_radius, bool flatten);
  virtual bool has_stalled(float dt) { return false; }
  virtual uint32_t evaluate_arrival(const vector3d& target, float distance, float horizontal, float vertical,
                                    float dt);
  virtual vector3d get_current_target();
  virtual vector3d get_final_target();
  virtual bool is_on_final_leg() { return true; }
  virtual void on_repath_request();

  // The list the goto walks: the layer's path points when it has any, else
  // its goal points (null without a layer).
  mash_vector<vector3d>* active_points() const;

  loco_inode* layer;           // bound on activation
  vector3d previous_position;  // the actor's position at the end of the last frame
};

class nonpathed_goto_state : public loco_goto_state {
  MASH_CLASS(nonpathed_goto_state, "nonpathed_goto_state", loco_goto_state)

 public:
  nonpathed_goto_state() : stall_timer(0.0f), stall_reference(0.0f, 0.0f, 0.0f) {}

  // Without a "loco_inode" parameter the biped layer (kind 12).
  loco_inode* get_loco_inode() override;
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // A new request turns the straight goto into a pathed one (exit 3) when
  // the layer does not allow straight gotos by default and the graph names
  // a follow-up; else the goto frame.
  uint32_t frame_advance(float dt) override;
  void collect_required_inodes(std::vector<uint32_t>& list) override;
  // Staying within 1 m of one spot longer than 2 m would take at the goto
  // speed; never at speed 0.
  bool has_stalled(float dt) override;
  void on_repath_request() override;

  float stall_timer;
  vector3d stall_reference;
};

class pathed_goto_state : public nonpathed_goto_state {
  MASH_CLASS(pathed_goto_state, "pathed_goto_state", nonpathed_goto_state)

 public:
  pathed_goto_state() : path(nullptr) {}

  // Marks the layer's pathed goto and computes the first path.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // A direct request hands over to the straight goto (exit 4); a moved goal
  // plans again; a failed path falls back (4) or fails (2).
  uint32_t frame_advance(float dt) override;
  void collect_required_inodes(std::vector<uint32_t>& list) override;
  // 1 leaves the machine with success; 2 retries, falls back or fails by the
  // biped layer's failure count; anything else as the node says.
  void resolve_exit(state_exit_record& out, float dt, uint32_t code) override;
  // Intermediate path points are reached within 0.5; only the last uses the
  // layer's radius.
  uint32_t evaluate_arrival(const vector3d& target, float distance, float horizontal, float vertical,
                            float dt) override;
  vector3d get_current_target() override;
  bool is_on_final_leg() override;
  // Unless the request is direct: a new path from the actor to the final
  // target on the path module's request.
  void on_repath_request() override;

  ai_path* path;  // the path module's request once planned, else null
};

// Binds the three classes to the class registry and the state factory (at
// world start-up, with the other AI state classes).
void bind_goto_state_classes();

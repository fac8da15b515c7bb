#pragma once
// The locomotion state of fast flyers (actors whose layer is the swift
// flight layer). It flies a straight route when the line to the destination
// is free and a searched path otherwise, follows it point by point, climbs
// away from obstacles its physics touches (or leaves to break through
// them), writes the layer's wanted displacement for the flight motion
// compensator and hands the animation its speed, movement and facing. An
// alternate frame, chosen by "force_alternate_flight_pathing", plans
// nothing: it flies straight at the destination and climbs away from a
// blocked line of sight.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ai/framework/states/enhanced_state.h"
#include "core/math/vector3d.h"

class swift_flight_layer_inode;

class swift_fly_locomotion_state : public enhanced_state {
  MASH_CLASS(swift_fly_locomotion_state, "swift_fly_locomotion_state", enhanced_state)

 public:
  swift_fly_locomotion_state() : start_position(0.0f, 0.0f, 0.0f) {}

  // Marks the layer as swift-driven, clears its timers, and plans a route
  // unless it resumes (argument non-zero) without a re-path request.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // The flyer stops at once.
  void deactivate(const state_graph_node* next) override;
  // The standard frame, or the alternate one; 97 to break through an
  // obstacle, else 106.
  uint32_t frame_advance(float dt) override;
  void collect_required_inodes(std::vector<uint32_t>& list) override;

  // The path's current point while the route goes on, else the final
  // destination.
  virtual vector3d get_current_target();
  // The layer's last path point, else its last goal point, else zero.
  virtual vector3d get_final_destination();
  // True without a path or when it has no points left.
  virtual bool is_route_finished();
  // While the repath wait has been restarted: a straight route when the
  // line is free, else a path search.
  virtual void plan_route();
  // Hands the animation's base layer the speed, movement, facing, turn rate
  // multiplier and up vector (once its machine is ready).
  virtual void move(const vector3d& direction, float speed, const vector3d& target, const vector3d& reference,
                    float distance, float horizontal, float vertical, float dt);

  // Straight at the destination, climbing 20 up for "obstacle_avoidance_
  // duration" whenever the line of sight (tested once per
  // "alternate_flight_raycast_duration") is blocked or an obstacle is met.
  uint32_t alternate_frame(float dt);

  swift_flight_layer_inode* get_layer() const;
  struct frame_motion;
  // Held still by "flag_stop_movement", or climbing away from an obstacle
  // while "obstacle_avoidance_timer" runs: true when the frame's motion is
  // settled so.
  bool hold_or_climb(swift_flight_layer_inode& layer, frame_motion& m, float dt);
  // The motion handed to the layer and the animation; 106.
  uint32_t finish(swift_flight_layer_inode& layer, const frame_motion& m, float dt);

  vector3d start_position;  // where the actor was at activation
};
static_assert(sizeof(swift_fly_locomotion_state) == 76);

// The line between the points hits neither static geometry nor a solid
// entity other than a capsule.
bool flight_line_clear(const vector3d& from, const vector3d& to);
// Never stuck: clears "last_frame_tried_to_move" for the next frame.
bool swift_fly_is_stuck(swift_flight_layer_inode& layer, const vector3d& position, const vector3d& previous);

void bind_swift_fly_locomotion_state_class();

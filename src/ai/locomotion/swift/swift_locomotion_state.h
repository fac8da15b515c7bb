#pragma once
// The running state of the swift surface layer: the actor follows its path
// request (or heads straight for its destination) over floors, walls and
// ceilings at the layer's goto speed. It moves nothing itself: each frame it
// writes the wanted speed, movement direction, forward and up vectors and a
// turn-rate multiplier into the animation's base layer. Special path points
// end it: a leap point with EXIT_WITH_JUMP, a change of surface with
// EXIT_WITH_TRANSITION, a stuck report or an obstacle ahead with
// EXIT_WITH_OBSTACLE_HOP or EXIT_WITH_OBSTACLE_BREAK; the layer's graph
// names what follows. Now and then it starts a random leap toward its
// target on its own, and a stuck actor escapes with a leap away.
//
// It keeps no memory of its own: flags, timers and point fields live in the
// swift layer and its parameters, and the leap landing and point kind in
// the path request, where the jump, transition and attach states that take
// over after an exit find them.

#include <cstdint>
#include <vector>

#include "ai/framework/states/enhanced_state.h"
#include "core/math/vector3d.h"

class swift_surface_layer_inode;
struct ai_path;

// The layer's flag bit while the actor turns to face a leap landing.
namespace swift_flags {
inline constexpr uint32_t facing_leap = 0x80;
}  // namespace swift_flags

class swift_locomotion_state : public enhanced_state {
  MASH_CLASS(swift_locomotion_state, "swift_locomotion_state", enhanced_state)

 public:
  swift_locomotion_state() {}

  // Asks the base layer for "Idle_Walk_Run" when the actor stands on
  // something, marks the layer as swift-driven, arms the periodic snap and
  // the random-leap check, refreshes the surface normal and plans the path
  // when no argument was handed over or a re-path is requested.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  void deactivate(const state_graph_node* next) override;
  uint32_t frame_advance(float dt) override;
  void collect_required_inodes(std::vector<uint32_t>& list) override;

  // The path request's current point while the path goes on, else the
  // layer's final destination.
  virtual vector3d get_current_target();
  virtual vector3d get_final_destination();
  // True without a path request, else when it has no more points.
  virtual bool is_path_finished();
  // The surface normal follows the actor's up when the path's current cell
  // or the layer's old normal disagrees with it (a re-path is asked for).
  virtual bool refresh_surface_normal();
  // Computes a new path to the final destination while a re-plan is
  // pending.
  virtual void replan_path();
  // Writes the movement into the base layer once its machine is ready.
  // target, horizontal, vertical and dt are not used here.
  virtual void move(const vector3d& direction, float speed, const vector3d& target, const vector3d& turn_reference,
                    float distance, float horizontal, float vertical, float dt);

  // The reach of path points ("loco_reached_waypoint_distance", 5 while a
  // fresh leg of a path not being followed starts) into *reach; whether the
  // point lies within it horizontally.
  bool is_within_reach(float distance, float vertical, float horizontal, uint32_t kind, float* reach);
  // Perhaps turns the current path point into a leap point one unit ahead,
  // landing up to "loco_leap_floor_max_distance" toward the target.
  void consider_leap(const vector3d& position, const vector3d& target, const vector3d& direction, float distance,
                     float vertical, float horizontal, uint32_t kind);

  swift_surface_layer_inode* get_layer() const;
  struct frame_work;
  // The frame's path-point handling: leap facing, random leaps, the escape
  // leap, reached points and the advance past them.
  void follow_path(frame_work& f, float dt);
  // A reached leap or transition point recorded on the layer; false when
  // the frame goes no further along the route.
  bool point_reached(frame_work& f, uint32_t kind, vector3d& from);
  void escape_leap(frame_work& f);
  // The jump forced, the re-path asked for, the surface change mark cleared.
  uint32_t end_frame(frame_work& f);
  // The point the path request heads for: a point placed on it (kind
  // valid) wins over the route's own.
  static vector3d path_point(ai_path& path, const vector3d& position);
};
static_assert(sizeof(swift_locomotion_state) == 64);

// The modules every swift state needs: animation, behaviour, path and the
// swift layer, added to the list once each.
void swift_required_inodes(std::vector<uint32_t>& list);

void bind_swift_locomotion_state_class();

#pragma once
// tavik_camera: the free debug camera that scripts and development tools
// place and aim by hand. It flies toward goal positions, orbits points,
// looks at a target with a roll, can keep out of geometry and turns its aim
// by the active camera shakes. Its owner at any time is the request of the
// highest priority (the camera switch's set_tavik_camera_enabled and
// camera_blend_request decide; the camera only keeps the priority).

#include <cstdint>

#include "core/math/vector3d.h"
#include "hero/cameras/camera.h"

// The point at radius from centre in the direction that starts along world
// +x, is turned by yaw about world +y and then raised by pitch about the
// side axis (direction x world up), both right-handed: pitch > 0 lifts it.
// The script functions that orbit entities and lights use the same point.
vector3d orbit_point(const vector3d& centre, float radius, float yaw, float pitch);

class tavik_camera : public game_camera {
 public:
  static constexpr float no_owner = -1001.0f;
  // The clearance the camera keeps from geometry while it collides.
  static constexpr float collision_radius = 0.3f;
  // move_toward never creeps: a step covers at least this much of the way.
  static constexpr float shortest_step = 0.7f;

  explicit tavik_camera(string_hash name);

  bool is_tavik_camera() const override { return true; }
  uint32_t get_flavor() const override { return 17; }  // "TAVIK_CAMERA"

  // Takes the source's view (ignored while held) and looks one unit ahead
  // of it, so that a following collision sweep starts in front of the
  // copied view.
  void apply_view(const entity_base* source) override;
  // Collision sweep, cut count, placement, orientation and shake aim; the
  // whole step is skipped while held.
  void frame_advance(float dt) override;

  // The look target is in the parent's frame while the camera is linked.
  virtual vector3d set_look_target(const vector3d& point);
  virtual void get_look_target(vector3d* out) const;
  virtual void set_roll(float radians);
  virtual bool set_collide(bool on);
  // One step of 1/steps of the remaining way (but at least shortest_step,
  // never past the goal) toward goal, goal_look and goal_roll, all in the
  // parent's frame; true once all three are reached. A steps below 1 (or
  // not a number) lands on the goals at once.
  virtual bool move_toward(const vector3d& goal, const vector3d& goal_look, float goal_roll, float steps);
  // move_toward the orbit point about centre, looking at centre, keeping the
  // roll. With a parent the centre is taken relative to the parent's
  // position only: the orbit does not turn with the parent.
  virtual bool orbit_toward(const vector3d& centre, float radius, float yaw, float pitch, float steps);
  // Jumps to the orbit point (relative to the parent as orbit_toward) and
  // looks at centre.
  virtual void orbit_set(const vector3d& centre, float radius, float yaw, float pitch);
  // Called when a blend request takes or gives up the camera: a new owner
  // starts without roll.
  virtual void reset_blend(int32_t mode);

  // Side-axis mode aims at the look target with the given vector as the
  // camera's x axis instead of the standard look-at (the city map uses it).
  void set_side_axis_mode(bool on, float x, float y, float z);
  // While locked the orientation is left alone.
  void set_orientation_locked(bool on) { orientation_locked = on; }
  void set_speed_factor(float factor) { speed_factor = factor; }
  // The override vector and its switch (the zoom map sets them while it
  // shows the city map): the switch is always set, the vector only when on.
  void set_override(bool on, const vector3d& vector);

  // Turns the camera, in place and keeping its up axis, to look along its
  // z axis plus the offset; offsets of squared length 0.0001 or less leave
  // it alone. The shake step of frame_advance.
  void aim_with_offset(const vector3d& offset);

  vector3d look_target;
  float roll;  // radians about the view axis
  bool collide;
  bool side_axis_mode;
  bool orientation_locked;
  vector3d side_axis;  // the x axis in side-axis mode, stored normalised after use
  vector3d last_safe_position;  // world position after collision in the last frame
  // The priority of the request that owns the camera; no_owner when none.
  float control_priority;
  // The value the enabling request gave as its target.
  float target_value;
  float speed_factor;
  bool override_on;
  vector3d override_vector;

 private:
  // Steps 2a to 2c of the collision: prev and P in world space.
  vector3d collide_from(const vector3d& prev, const vector3d& position) const;
  void orient();
};

// This frame's offset of the camera's active shakes, applied as
// aim_with_offset does: the debug camera's eye stays put and its aim turns,
// so that shakes never add up into a drift of the position frame_advance
// reads back next frame.
void game_camera_apply_effect_offset(tavik_camera& camera, float dt);

#pragma once
// The leap of a swift actor across a gap: the take-off toward the landing
// that the swift locomotion state left in the path request's current point,
// the ballistic flight to the first contact, and the landing animation. The
// three states share the leap's values through the layer's parameter list
// ("launch_force_vector", "is_state_flight_based", "jump_start_pos",
// "jump_peak_pos" ...). They move the actor only through its physics, and
// at a wall landing by placing it on the wall.

#include <cstdint>

#include "ai/framework/states/bases/state_bases.h"
#include "core/math/vector3d.h"

class loco_inode;
class ai_root_inode;

// How the take-off is aimed, given the leap's values. Kept apart from the
// state so that the numbers can be checked without an actor.
struct swift_launch_inputs {
  vector3d start;
  vector3d destination;
  vector3d gravity_direction{0.0f, -1.0f, 0.0f};  // normalised
  float drag = 0.0f;
  int32_t current_leap_is_superleap = 0;
  int32_t force_non_height_jump = 1;
  int32_t dest_is_ground = 0;
  float superleap_speed = 28.0f;
  // The behaviour inode's values; without one the apex is the highest.
  bool has_behaviour = false;
  float min_height = 5.0f;       // "height_based_jump_min_height"
  float height_per_range = 0.0f; // the behaviour float 0x14A204E8
};

// The launch velocity: the speed-based throw (flight time distance / speed,
// 28 s without a positive speed) unless the leap asks for the height-based
// arc or the throw would point downward; the height-based arc rises 10 to
// 20 above the start (less for a lower landing, never below 10).
vector3d swift_launch_velocity(const swift_launch_inputs& in);
// The apex height of the height-based arc.
float swift_launch_apex(const swift_launch_inputs& in);

// The take-off: "jump" plays, and at its action moment the actor leaves the
// ground with the launch velocity that activation computed.
class swift_jump_launch_state : public generic_loco_state {
  MASH_CLASS(swift_jump_launch_state, "swift_jump_launch_state", generic_loco_state)

 public:
  swift_jump_launch_state() : layer(nullptr), jump_layer(nullptr) {}

  // The attack-enabled activation, the take-off animation, the leap's start
  // recorded with no peak yet, the launch computed toward the path
  // request's current point, and gravity off until the take-off.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // The flight flag cleared and gravity on again.
  void deactivate(const state_graph_node* next) override;
  // EXIT_WITH_SUCCESS at the action moment of "jump" (the actor launched),
  // NO_EXIT while "jump" plays, EXIT_WITH_FAILURE once it does not.
  uint32_t frame_advance(float dt) override;
  // "jump" on layer 0; a standing actor also gets the immediate animation
  // update and his standing managed, so the take-off shows this frame.
  virtual void start_animation();

  // Writes "launch_force_vector" (and resets the superleap flags) on the
  // layer.
  void compute_launch(const vector3d& start, const vector3d& destination);

  loco_inode* layer;       // the layer the node names, bound at activation
  loco_inode* jump_layer;  // the same layer, kept for the jump calls
};

// The flight: gravity filtered per animation, the apex recorded once, and
// the first contact decides: a floor or a ceiling lands, a wall the actor
// may hold lands with the actor stuck to it, any other wall falls.
class swift_jump_fly_state : public generic_loco_state {
  MASH_CLASS(swift_jump_fly_state, "swift_jump_fly_state", generic_loco_state)

 public:
  swift_jump_fly_state() : layer(nullptr), jump_layer(nullptr), landed_on_wall(0), pad_fly_{} {}

  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // A re-path asked for, the flight flag cleared; a wall landing attaches
  // the actor, anything else leaves him under gravity.
  void deactivate(const state_graph_node* next) override;
  uint32_t frame_advance(float dt) override;
  // "jump" on layer 0.
  virtual void start_animation();
  // The base gravity factor 1.5, scaled by the playing state's filter.
  virtual void update_gravity_filter(float dt);
  // The actor clings to the contact's wall, head toward the sky, in
  // "Idle_Walk_Run", still and without gravity, standing on the wall.
  virtual void attach_at_contact();

  loco_inode* layer;
  loco_inode* jump_layer;
  uint8_t landed_on_wall;  // the flight ended on a wall the actor now holds
  uint8_t pad_fly_[3];
};

// The landing: "Jump_Land" plays until its action moment.
class swift_jump_land_state : public generic_loco_state {
  MASH_CLASS(swift_jump_land_state, "swift_jump_land_state", generic_loco_state)

 public:
  swift_jump_land_state() : layer(nullptr) {}

  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  void deactivate(const state_graph_node* next) override;
  // EXIT_WITH_SUCCESS at the action moment of "Jump_Land", NO_EXIT while it
  // plays, EXIT_WITH_FAILURE once it does not.
  uint32_t frame_advance(float dt) override;

  loco_inode* layer;
};

// Binds the three classes to the class registry and the state factory.
void bind_swift_jump_state_classes();

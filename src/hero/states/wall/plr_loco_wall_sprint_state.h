#pragma once
// The hero's sprint along, up or down a building face. It starts on the
// surface the player interface found, with a speed by how he came at it,
// sets the speed and heading every frame, keeps him on the face probe by
// probe, and ends by a transition round a corner or over an edge (the
// module's transition record, played by the transition state), by landing
// on a top, dropping off, crawling, jumping, zipping, swinging, dodging,
// attacking, evading or blocking. Hero state id 7.

#include <cstdint>

#include "core/math/vector3d.h"
#include "hero/states/wall/plr_loco_wall_sprint_base_state.h"
#include "physics/collision/queries/line_info.h"

class plr_loco_wall_sprint_state : public plr_loco_wall_sprint_base_state {
  MASH_CLASS(plr_loco_wall_sprint_state, "plr_loco_wall_sprint_state", plr_loco_wall_sprint_base_state)

 public:
  plr_loco_wall_sprint_state();

  // The base's, then the wall contact reset.
  void post_unmash() override;
  // The wall contact off the pending line checks, then the base's.
  void release_members() override;

  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  void deactivate(const state_graph_node* next) override;
  uint32_t frame_advance(float dt) override;

  // The start velocity for the smoothed velocity v; stores the start speed
  // in the module.
  vector3d compute_start_velocity(const vector3d& v);
  void update_speed(float dt);
  // The play rate, the extra velocity beyond the animation's fastest rate,
  // DESIRED_SPEED (the speed as it stood) and then the module's speed.
  void apply_speed(float s);
  void update_heading(float dt);
  // A floor-like top just ahead with floor on one side of it too.
  bool can_top_out();
  // Keeps the hero on the face; true when the sprint ends (the module's
  // transition kind says why).
  bool follow_surface(float dt);
  // The face ended (ahead, or under him with surface_lost): looks round the
  // corner from the end of `probe` for the next face. True when the sprint
  // ends.
  bool handle_surface_end(const line_info& probe, bool surface_lost);

  // "sprint_line" is the loading side's name of the wall contact.
  line_info& sprint_line() { return wall_contact; }

  vector3d previous_forward;
  vector3d previous_up;
  line_info wall_contact;  // hit position W and hit normal N of the face he runs on
  float grace_timer;       // seconds; over-cap braking waits for it
  float time_on_wall;      // seconds since activation
};
static_assert(sizeof(plr_loco_wall_sprint_state) == 192);

// What the sprint's start does with a start velocity, pure of the world:
// `d` the smoothed velocity, `facing` and `hero_up` the hero's Z and Y,
// `n` the attach surface's normal, `camera_forward` the game camera's
// forward; `from_standing` the previous hero state was standing and
// `special` the module's previous transition kind was 7 as well. Answers
// the start velocity and its speed.
struct wall_sprint_start {
  vector3d velocity;
  float speed;
};
wall_sprint_start wall_sprint_start_velocity(const vector3d& v, const vector3d& facing, const vector3d& hero_up,
                                             const vector3d& n, const vector3d& camera_forward, bool from_standing,
                                             bool special);

// The current game camera's forward axis; without a camera the hero's own
// facing stands in for its view.
vector3d wall_sprint_camera_forward(const actor* hero);

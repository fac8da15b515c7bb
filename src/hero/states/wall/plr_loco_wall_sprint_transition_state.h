#pragma once
// The sprinting hero carried from one surface onto the next: onto a wall,
// over an edge or round a corner. The sprint (or a set-up of the player
// interface) leaves the transition in the wall-sprint module; this state
// plays "Wall_Sprint_Trans", moves the hero along a spline through the
// recorded points while his orientation blends from the start frame to the
// end frame, shoots web lines from the hands when the animation asks, and
// ends by the kind of transition it played.

#include <cstdint>

#include "core/math/vector3d.h"
#include "entity/events/event_registry.h"
#include "hero/states/wall/plr_loco_wall_sprint_base_state.h"

class quellan_dvx_player_interface;
struct spline_path;

class plr_loco_wall_sprint_transition_state : public plr_loco_wall_sprint_base_state {
  MASH_CLASS(plr_loco_wall_sprint_transition_state, "plr_loco_wall_sprint_transition_state",
             plr_loco_wall_sprint_base_state)

 public:
  plr_loco_wall_sprint_transition_state();
  // A state dropped in the middle of a transition (its machine going) gives
  // back its path and its listeners.
  ~plr_loco_wall_sprint_transition_state() override;

  // The listener holders hold plain words: nothing to fix beyond the base.
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  // The base's, then both listener holders zeroed.
  void post_unmash() override;
  // The base's: the holders own nothing.
  void release_members() override;

  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  void deactivate(const state_graph_node* next) override;
  uint32_t frame_advance(float dt) override;

  // Builds the path through the module's points and starts the animation;
  // once, from activate.
  virtual void begin_transition();
  // Shoots or lets go the web lines the animation's events asked for.
  virtual void update_web_lines();
  virtual void release_web_lines();

  // The kinds whose path runs straight from the start point to the end
  // point (and whose animation plays no crawl turn); the others pass
  // through the middle point.
  static bool is_two_point_kind(int32_t kind) { return kind == 8 || kind == 9 || kind == 10 || kind == 12; }

  vector3d frame_start_position;  // the hero's position before this frame's move
  vector3d saved_velocity;        // the smoothed velocity at activation
  float move_end_time;            // on the transition timer: the end of the path reached
  float exit_time;                // on the transition timer: the state ends
  spline_path* path;              // built at activation, freed at deactivation
  event_callback_ref web_shoot_events;    // counts "WEB_SHOOT"
  event_callback_ref web_release_events;  // counts "WEB_RELEASE"
  uint32_t web_line_ids[2];       // lines shot from the hands; 0 none
};
static_assert(sizeof(plr_loco_wall_sprint_transition_state) == 128);

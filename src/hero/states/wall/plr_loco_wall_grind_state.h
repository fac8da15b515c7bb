#pragma once
// The hero sliding along a wall he met in the air: up it, down it or along
// it, with "WALL_GRIND" playing and a grinding sound. Each frame the whole
// jump flight frame runs first, so every way out of a flight (swing, zip,
// wall sprint, crawl, attack, landing ...) stays open; then a probe checks
// the wall is still there and the grind step holds the hero to it, shapes
// his speed inside bands by direction and looks ahead for the top of the
// wall. Hero state id 6.
//
// Directions (the grind phase, kept by the hero interface too):
//   0 down the wall, 1 up it, 2 and 3 the two ways along it, 4 a nearly
//   flat surface.

#include <cstdint>

#include "audio/sound_response.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "hero/states/air/plr_loco_jump_fly_state.h"
#include "physics/collision/queries/line_info.h"

class actor;
class als_inode;
class quellan_dvx_player_interface;

class plr_loco_wall_grind_state : public plr_loco_jump_fly_state {
  MASH_CLASS(plr_loco_wall_grind_state, "plr_loco_wall_grind_state", plr_loco_jump_fly_state)

 public:
  plr_loco_wall_grind_state();

  // The flight's fix-up, then the sound record starts empty.
  void post_unmash() override;
  // The sound record goes first, then the flight's release.
  void release_members() override;
  // The flight's members, then the sound record (nothing of its own to fix).
  void unmash(mash_info& info, void* owner, uint32_t section) override;

  // The flight's activation; no drag; the wall angles; "WALL_GRIND"; the
  // direction chosen and the hero launched along it; the sound's speeds 0.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // "stop_grind", then the flight's deactivation.
  void deactivate(const state_graph_node* next) override;
  // The flight's frame, then the wall probe and the grind step; a carried
  // load, the wall's end and a stick pushed away from it fall.
  uint32_t frame_advance(float dt) override;

  // The shared flight step's own handler: a wall met on the wall is no hit.
  uint32_t on_surface_hit(const vector3d& normal, const vector3d& velocity, uint32_t code) override;
  // Routed, and the CRAWL_ATTACH control's analog value is 0 or more (or
  // the grind clock negative).
  bool can_crawl() override;
  // Routed, and the jump control's analog value is at least 0.15.
  bool wants_wallplant() override;
  // Neither a double jump nor a second grind from a grind.
  bool can_double_jump() override { return false; }
  bool find_wall_grind() override { return false; }
  // Grinding up the wall.
  bool is_wall_grind_attached() override { return grind_phase == 1; }
  // Wall grind: hero state id 6.
  void set_player_state(actor* hero) override;

  // One frame on the wall found this frame: the wall distance, the speed
  // bands, the sound and animation, the desired frame, then the ledge
  // probe's exit (or the crawl the end of a run up gives).
  virtual uint32_t grind_step(float dt, const line_info& wall);
  // Looks along the transform's forward axis |velocity| x 0.6 (5..25) ahead:
  // a floor (the top of the wall) sets up the ledge transition and gives
  // EXIT_WITH_TRANSITION, anything else met falls, nothing met goes on. The
  // two leading words are not read.
  virtual uint32_t probe_grind_ledge(float ignored_dt, const line_info* ignored_wall, const vector3d& velocity,
                                     const matrix4x4& transform);
  // Picks the direction from the stick (or the facing) along the wall, turns
  // the hero to it and launches him at least at the direction's speed.
  void start_grind();
  // TO_WALL_ANGLE and META_LINEAR_BLEND_AMOUNT from the hero's frame.
  void update_grind_angles(als_inode* als);

  // Names the motion step goes by.
  uint32_t update_grind(float dt, const line_info& wall) { return grind_step(dt, wall); }
  void choose_direction() { start_grind(); }
  void update_wall_angle(als_inode* als) { update_grind_angles(als); }
  uint32_t check_exits(float dt, const line_info& wall, const vector3d& velocity, const matrix4x4& transform) {
    return probe_grind_ledge(dt, &wall, velocity, transform);
  }

  // The band rule on one speed: at or below low (+0.001) it rises toward
  // low, at or above high (-0.001) it falls toward high, between it stays.
  // `rose` (when given) says whether the first case applied.
  static float band(float x, float low, float high, float rise, float fall, float dt, bool* rose = nullptr);
  // The speed the grind starts at least at, by direction and whether the
  // hero came from a wall sprint.
  static float start_speed(int32_t phase, bool from_wall_sprint);

  sound_response grind_sound;
  float grind_time;
  int32_t grind_phase;
};
static_assert(sizeof(plr_loco_wall_grind_state) == sizeof(plr_loco_jump_fly_state) + 24);

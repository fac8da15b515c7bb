#pragma once
// The fall of an actor that lost the floor under its feet: a flight without
// a launch. The actor is stood upright, the physics takes over gravity and
// the floor, and the state plays the fall's three animations ("Falling",
// "Fall_Land", "Fall_Hit_Surface") until the actor lands, recovers, zips
// away, dies, or someone else takes it over. Whatever ends it, the actor
// leaves with the gravity and the standing management it came with.
//
// The thrown, falling pedestrian and saved-civilian states build on it and
// answer their own animation names and tests.

#include <cstdint>
#include <vector>

#include "ai/framework/states/bases/state_bases.h"
#include "core/math/vector3d.h"
#include "core/strings/string_hash.h"
#include "core/time/countdown_timer.h"

class fall_state : public jump_fly_state {
  MASH_CLASS(fall_state, "fall_state", jump_fly_state)

 public:
  fall_state();

  // The timers start again; nothing else of a fall outlives its run.
  void post_unmash() override;
  // The flight's activation (which stands the actor upright and asks for
  // the falling animation); standing management switched on and gravity on
  // (at the hero's gravity scale unless the core's "fall_with_player_gravity"
  // is 0), each remembered first; outside the locomotion machine the
  // actor's goto is stopped; the fall starts and peaks where the actor is.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // Gravity and standing management as they were before the fall.
  void deactivate(const state_graph_node* next) override;
  // The landing, the recovery, the zip, the surface hits and the take-overs
  // of a falling actor; see fall_state.cpp for their order.
  uint32_t frame_advance(float dt) override;
  // The animation module and the jump layer.
  void collect_required_inodes(std::vector<uint32_t>& list) override;
  // Upright, keeping the facing, then the falling animation with one
  // immediate update so it shows this frame.
  void request_air_animation() override;

  virtual string_hash* get_fall_anim_state(string_hash* out) const;
  virtual string_hash* get_land_anim_state(string_hash* out) const;
  virtual string_hash* get_hit_surface_anim_state(string_hash* out) const;
  // A slim actor told to land at once, or a floor under the actor that the
  // biped physics (when it runs) agrees with.
  virtual bool has_landed(float dt);
  // A contact faster than 2 units per second, at most every half second.
  virtual bool has_hit_surface(float dt);
  // The landing animation ends, 3 s pass, or the biped physics comes to
  // rest on something.
  virtual bool is_landing_done(float dt);
  // On a flight-based layer: 3 s without rising.
  virtual bool should_recover(float dt);
  // The node routes EXIT_WITH_ZIP and the base layer plays "Zip_Fly".
  virtual bool wants_zip(float dt);

  // Where a recovering player-driven actor is sent (the hero's thrown state
  // marks the wall he was thrown off).
  void set_recovery_aim(const vector3d& point) {
    recovery_aim_point = point;
    recovery_aim_set = 1;
  }

  countdown_timer surface_hit_cooldown;  // no surface hit counts while it runs
  countdown_timer land_timer;            // the longest the landing may take
  float saved_gravity_scale;             // 1.0 without a physical interface
  countdown_timer recovery_timer;        // runs while the actor does not rise
  uint8_t landing;                       // the landing animation has started
  uint8_t saved_gravity_enabled;
  uint8_t saved_manage_standing;
  uint8_t recovery_aim_set;
  uint8_t manage_standing_watched;  // standing management was on after activation
  uint8_t pad_fall_[3];
  vector3d recovery_aim_point;
};
static_assert(sizeof(fall_state) == 372);

// A fall along a zip line: "Zip_Fly" plays, the landing point (at most 95
// units off, or the first hit on the way) is chosen and published to the
// slim actor, and at the animation's action moment the actor is thrown on
// an arc towards the core's zip target, its gravity scaled by the filters
// the playing animation state carries. Any ending of a fall ends it too; it
// succeeds as soon as the animation leaves "Zip_Fly".
class zip_fall_state : public fall_state {
  MASH_CLASS(zip_fall_state, "zip_fall_state", fall_state)

 public:
  zip_fall_state()
      : landing_chosen(0), pad_zip_a_{}, landing_point(0.0f, 0.0f, 0.0f), launched(0), pad_zip_b_{},
        zip_gravity(1.0f) {}

  // The fall's activation, then standing cleared, upright with the facing
  // kept, the velocity cut to a quarter, "Zip_Fly" asked for and the
  // landing point chosen.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // Gravity at the zip's scale and switched on, then the fall's restore.
  void deactivate(const state_graph_node* next) override;
  // The fall's frame; while it goes on, the launch (once) and the gravity
  // filter, and success once the animation left "Zip_Fly".
  uint32_t frame_advance(float dt) override;
  // "Zip_Fly", not forced.
  void request_air_animation() override;
  // A zip does not start another zip.
  bool wants_zip(float) override { return false; }

  virtual string_hash* get_zip_state_name(string_hash* out) const;
  // The playing state's "gravity_filter_down_only" (falling),
  // "gravity_filter_up_only" (rising) or "gravity_filter" scales the zip
  // gravity; without any of them the scale stays as it is.
  virtual void apply_gravity_filter(float dt);
  // Once the action moment of "Zip_Fly" lies within dt: the throw.
  virtual void launch_zip(float dt);
  // Once, for a slim actor: the landing point, published to it.
  virtual void choose_landing_point();

  uint8_t landing_chosen;
  uint8_t pad_zip_a_[3];
  vector3d landing_point;
  uint8_t launched;
  uint8_t pad_zip_b_[3];
  float zip_gravity;  // the actor's gravity at activation; 1.0 without physics
};
static_assert(sizeof(zip_fall_state) == 396);

class als_inode;
// The gravity filter of the state that animation layer 0 plays, for an
// actor moving up or down at vertical_speed: "gravity_filter_down_only"
// while not rising, "gravity_filter_up_only" while rising, else
// "gravity_filter". False (factor untouched) when the state has none.
bool als_gravity_filter(const als_inode* als, float vertical_speed, float* factor);

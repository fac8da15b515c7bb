#pragma once
// The falls of a civilian the hero has saved (thrown or let go): a common
// base that scales gravity by the playing animation's filters and halves
// the landing damage; a free fall with air drag, the body leaning against
// its motion, that turns into a wall grind when it touches a wall; and the
// grind down the wall at held speeds, which ends when the wall is lost.
// Leaving any of them restores the gravity the fall found; leaving the free
// fall also takes its air drag away.

#include <cstdint>

#include "ai/locomotion/jump/fall_state.h"
#include "core/math/vector3d.h"
#include "entity/handles/entity_handle.h"
#include "physics/collision/queries/line_info.h"

class saved_civ_state : public fall_state {
  MASH_CLASS(saved_civ_state, "saved_civ_state", fall_state)

 public:
  saved_civ_state() : saved_gravity(1.0f) {}

  // The fall's activation; the gravity it leaves becomes the one to restore
  // (1.0 without a physical interface).
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // That gravity back, then the fall's deactivation.
  void deactivate(const state_graph_node* next) override;
  // The fall's frame; while it goes on, the gravity filter.
  uint32_t frame_advance(float dt) override;
  // The fall's landing with half the damage (the animation learns the
  // whole fall speed).
  uint32_t on_landed(float fall_speed, uint32_t code) override;

  // The saved gravity times the playing state's "gravity_filter_down_only"
  // (not rising), "gravity_filter_up_only" (rising) or "gravity_filter";
  // without one that applies, gravity stays as it is.
  virtual void apply_gravity_filter(float dt);

  float saved_gravity;
};
static_assert(sizeof(saved_civ_state) == 376);

class saved_fall_state : public saved_civ_state {
  MASH_CLASS(saved_fall_state, "saved_fall_state", saved_civ_state)

 public:
  saved_fall_state() : recovering(0), pad_saved_fall_{}, tilt_up(0.0f, 1.0f, 0.0f) {}

  // The base activation, upright tilt, no recovery; "SAVED_FALLING" asked
  // for on layer 0.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // The base deactivation, then the air drag reset.
  void deactivate(const state_graph_node* next) override;
  // The fall's frame; while it goes on the gravity filter, the tilt, the air
  // drag and the wall test, whose answer is the frame's. A frame that ends
  // the state stands the actor upright.
  uint32_t frame_advance(float dt) override;
  // The layer's facing is the actor's forward axis leaning with the tilt,
  // its up the tilt; then the base feedback.
  void update_recovery_vectors(als_inode& layer) override;

  virtual void apply_air_drag();
  // Up leaning against the horizontal motion: unit((0, 1, 0) - 0.01 V.xz).
  virtual void update_tilt();
  // EXIT_WITH_WALL_GRIND when, not recovering and not standing, a contact
  // whose normal lies within 0.7 of level is confirmed by a probe 2.0 into
  // it that hits a surface neither facing down nor up; else 106. A recovery
  // the layer announces stops the test for the rest of the state.
  virtual uint32_t check_wall();

  uint8_t recovering;
  uint8_t pad_saved_fall_[3];
  vector3d tilt_up;
};
static_assert(sizeof(saved_fall_state) == 392);

class saved_wall_grind_state : public saved_civ_state {
  MASH_CLASS(saved_wall_grind_state, "saved_wall_grind_state", saved_civ_state)

 public:
  saved_wall_grind_state();
  ~saved_wall_grind_state() override;

  // The fall's, and the wall probe starts again.
  void post_unmash() override;
  // The probe leaves the pending line checks.
  void release_members() override;
  // The base activation; the wall looked for, and when found the angle to
  // it told and "SAVED_WALL_GRIND" asked for on layer 0.
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override;
  // The fall's frame; while it goes on the gravity filter, the wall and the
  // grind, whose answer is the frame's.
  uint32_t frame_advance(float dt) override;
  // The base feedback, then the angle to the wall.
  void update_recovery_vectors(als_inode& layer) override;

  // A wall already found is probed 2.0 into it; otherwise (or when the probe
  // misses) the static world within 3.0 gives the nearest contact, a wall
  // when its normal's y is at most 0.7.
  virtual void find_wall();
  // Numbered layer parameters 92 (the signed angle in degrees from the
  // forward axis to the reversed wall normal) and 106 (the angle in [0,
  // 360) as a fraction of a turn).
  virtual void set_wall_angle();
  // EXIT_WITH_SKYDIVE without physics or a wall. Otherwise the speeds held
  // (horizontal down to 5.0 at 10 per second; falling at least 5.0, sped up
  // at 10 per second, at most 10.0), the velocity bent off the wall, the
  // actor kept 0.5 from the wall facing it; 106.
  virtual uint32_t grind(float dt);

  uint8_t wall_found;
  uint8_t pad_grind_a_[3];
  line_info probe;
  vector3d probe_start;
  vector3d probe_end;
  vector3d wall_point;
  vector3d wall_normal;
  entity_handle wall_entity;
  entity_handle probe_entity;
  uint8_t contact;
  uint8_t pad_grind_b_[3];
};
static_assert(sizeof(saved_wall_grind_state) == 376 + 4 + 92 + 4 * 12 + 8 + 4);

// The three classes for the state factory (the AI's state binding).
void bind_saved_civ_state_classes();

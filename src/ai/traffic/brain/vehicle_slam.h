#pragma once
// Slams: side impacts a brain drives on its own account. The vehicle pulls
// alongside another along an approach line beside it, then turns into it
// along the target's own line. The chase slam is asked for by the chase
// against its target, from the side the pursuit roles leave free; the slam
// by lane following (vehicles that may slam) against the nearest vehicle in
// front, from the side the slamming vehicle is already on. Both end on
// their own (done, or a phase timeout) and uncover the state below.

#include <cstdint>

#include "ai/traffic/brain/ai_vehicle_brain.h"
#include "core/math/vector3d.h"

class entity_base;

// Phases of both slams.
inline constexpr uint32_t slam_phase_new = 0;
inline constexpr uint32_t slam_phase_approach = 1;
inline constexpr uint32_t slam_phase_slam = 2;
inline constexpr uint32_t slam_phase_done = 3;

// What both slams share: the target, the approach line A-B beside it, the
// slam line C-D, and the phases run along them.
class ai_vehicle_state_slam_phases : public ai_vehicle_state {
 public:
  using ai_vehicle_state::ai_vehicle_state;
  virtual bool slam_line_crossed() const = 0;

  entity_base* target = nullptr;
  vector3d approach_start{0.0f, 0.0f, 0.0f};
  vector3d approach_end{0.0f, 0.0f, 0.0f};
  vector3d slam_start{0.0f, 0.0f, 0.0f};
  vector3d slam_end{0.0f, 0.0f, 0.0f};
  uint32_t phase = slam_phase_new;
  float phase_time = 0.0f;
  float side = 0.0f;  // +1: the approach line lies on the target's +x side

 protected:
  // One frame once the target resolved: the guards queried, the phase
  // clock, the approach along A-B (placed anew each frame) and, alongside,
  // the turn into C-D in the same frame.
  void advance_phases(float dt);
  virtual void place_approach() = 0;
  // When the slam phase begins.
  virtual void begin_slam() {}
};

class ai_vehicle_state_chase_slam : public ai_vehicle_state_slam_phases {
 public:
  // Takes the chase target and picks the side.
  explicit ai_vehicle_state_chase_slam(ai_vehicle_record* r);
  uint32_t get_kind() const override { return ai_vehicle_state_kind_chase_slam; }
  void frame_advance(float dt) override;
  // Takes the purpose argument's entity again; ends when none resolves.
  void on_purpose_changed() override;

  // From d behind the target (d = speed / 10 + 2.5) to 1 m ahead of it,
  // 3.5 m to its side.
  void place_approach_line();
  // 2 m to the side, along the target.
  void place_slam_line();
  bool slam_line_crossed() const override;

 protected:
  void place_approach() override { place_approach_line(); }
  void begin_slam() override { place_slam_line(); }
};

class ai_vehicle_state_slam : public ai_vehicle_state_slam_phases {
 public:
  // Takes the record's slam target.
  explicit ai_vehicle_state_slam(ai_vehicle_record* r);
  uint32_t get_kind() const override { return ai_vehicle_state_kind_slam; }
  void frame_advance(float dt) override;
  // A slam ignores purpose changes; its timeout ends it.

  // Side and direction from where the vehicle is, then the approach line
  // (from d behind, d = speed / 5 + 4) and the slam line on the target's axis.
  void place_lines();
  bool slam_line_crossed() const override;

  uint32_t target_handle = 0;
  float direction = 1.0f;  // -1 when the vehicle is in front of its target

 protected:
  void place_approach() override { place_lines(); }
};

// The nearest full traffic vehicle in front of this one within 20 m (its
// handle), or 0.
uint32_t find_slam_target(const ai_vehicle_record& record);

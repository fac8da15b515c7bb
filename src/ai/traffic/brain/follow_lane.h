#pragma once
// Lane following, the default state of the wander and go-to purposes: it
// drives the current lane of the record toward the route's next lane,
// holds the target speed, slows for turns, stops at signals, changes lanes
// now and then, and hands over to back-up when stuck, stop on arrival,
// dodge when a guard is blocked and slam when the vehicle may ram.

#include "ai/traffic/brain/ai_vehicle_brain.h"
#include "ai/traffic/brain/ai_vehicle_guard.h"

struct traffic_lane;

class ai_vehicle_state_follow_lane : public ai_vehicle_state {
 public:
  // Registers, places and queries both guards.
  explicit ai_vehicle_state_follow_lane(ai_vehicle_record* r);
  ~ai_vehicle_state_follow_lane() override;
  uint32_t get_kind() const override { return ai_vehicle_state_kind_follow_lane; }
  void frame_advance(float dt) override;
  void on_purpose_changed() override;
  // To a free neighbour lane of the same road and direction, once past the
  // lane's end.
  void try_lane_change();

  float lane_change_time = 0.0f;
  float cruise_time = 0.0f;  // time spent at 2 m/s or more
  float age = 0.0f;          // since the state began or last handed over
  ai_vehicle_guard_sphere near_guard;
  ai_vehicle_guard_sphere far_guard;  // active only for aggressive vehicles

 private:
  void request(uint32_t kind);
  void lane_controls(float dt, float steering, bool turning, bool spectacle, bool stop_line, float stop_brake);
};

struct traffic_lane;

// How many lanes the road of `lane` has in its direction (sibling_lane
// below gives each of them).
int32_t lane_sibling_count(const traffic_lane& lane);

// Whether a capsule of radius 1.5 along `lane` beside the vehicle, from
// `from` to `to` metres along m past the vehicle's projection on the lane's
// line, finds nothing that blocks.
bool lane_guard_clear(ai_vehicle_record& record, const traffic_lane& lane, const vector3d& m, float from, float to,
                      uint32_t flags);

// Whether the vehicle holds its guard-query turn this frame (the traffic
// frame hands it to a few vehicles each frame).
bool vehicle_has_query_turn(const ai_vehicle_record& record);

// The lane table index of the lane with that index among the lanes of the
// same segment and direction, or -1.
int32_t sibling_lane(const traffic_lane& lane, int32_t index);

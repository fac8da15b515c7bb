#pragma once
// The chase, the default state of the chase purpose: the vehicle pursues
// the vehicle named by the purpose argument as a member of that target's
// pursuit group. On the target's road it takes the lane of its role; else
// it drives a route toward the target, re-planned from time to time. The
// lead of each role keeps the "chase_distance", the others 12 m more per
// place, and an aggressive lead may hand over to a chase slam.

#include "ai/traffic/brain/ai_vehicle_brain.h"
#include "ai/traffic/brain/ai_vehicle_guard.h"

class entity_base;
struct traffic_lane;

class ai_vehicle_state_chase : public ai_vehicle_state {
 public:
  // Registers the four guards.
  explicit ai_vehicle_state_chase(ai_vehicle_record* r);
  ~ai_vehicle_state_chase() override;
  uint32_t get_kind() const override { return ai_vehicle_state_kind_chase; }
  void frame_advance(float dt) override;
  void on_purpose_changed() override;

  void place_guards();
  // The lane table index of the target's current lane, or -1.
  int32_t update_target_lane();
  void update_role();
  void replan();
  // The lane of the member's role beside the target's lane (the target's
  // own when there is none on that side).
  int32_t lane_for_role() const;

  float age = 0.0f;
  entity_base* target = nullptr;
  traffic_lane* target_lane = nullptr;
  float gap = 0.0f;         // bumper to bumper
  float route_time = 0.0f;  // with a route since the last full re-plan
  int32_t last_target_lane_index = -1;
  int32_t target_lane_index = -1;
  float aggression_time = 0.0f;  // at 2 m/s or more since the last slam check
  ai_vehicle_guard_sphere near_guard;
  ai_vehicle_guard_sphere far_guard;      // active only for aggressive vehicles
  ai_vehicle_guard_capsule side_guard_1;  // along the -x flank; aggressive only
  ai_vehicle_guard_capsule side_guard_0;  // along the +x flank; aggressive only

 private:
  void request(uint32_t kind);
  void set_speed_controls(float dt, float e, bool stop_line, float stop_brake);
};

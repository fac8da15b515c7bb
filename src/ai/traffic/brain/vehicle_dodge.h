#pragma once
// Dodging: pushed by lane following when a guard ahead is blocked. It
// watches the lane ahead and a neighbour lane; while the way ahead is
// blocked it steers onto the neighbour (taking it as the current lane once
// there) or, with no free neighbour, along a line 3 m to the chosen side;
// once the way is free it steers back onto its lane and ends.

#include <cstdint>

#include "ai/traffic/brain/ai_vehicle_brain.h"
#include "ai/traffic/brain/ai_vehicle_guard.h"
#include "core/math/vector3d.h"

struct traffic_lane;

class ai_vehicle_state_dodge : public ai_vehicle_state {
 public:
  // Registers both guards, chooses the side and places the guards.
  explicit ai_vehicle_state_dodge(ai_vehicle_record* r);
  ~ai_vehicle_state_dodge() override;
  uint32_t get_kind() const override { return ai_vehicle_state_kind_dodge; }
  void frame_advance(float dt) override;
  void on_purpose_changed() override;

  // The neighbour lane to dodge onto (a free one where there is a choice)
  // and the offset line toward that side.
  void choose_side();
  void place_guards();

  float age = 0.0f;
  int32_t dodge_lane_index = -1;
  const traffic_lane* dodge_lane = nullptr;
  int32_t side = 0;  // +1 toward the upper lanes, -1 toward the lower
  vector3d offset_start{0.0f, 0.0f, 0.0f};
  vector3d offset_end{0.0f, 0.0f, 0.0f};
  ai_vehicle_guard_capsule* guard_ahead;
  ai_vehicle_guard_capsule* guard_on_dodge_lane;

 private:
  void request(uint32_t kind);
};

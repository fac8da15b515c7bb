// The engines that drive a tentacle's control points: strikes toward a
// target, dangles, follows and slack ropes. Each answers a kind number that
// the script functions check before they touch an engine's settings.
//
// TODO(ai): the tentacle they drive, the finisher and the chain, the update,
// retarget, the lengths, the strike and dangle engines' own fields, and the
// other engine kinds.
#pragma once

#include <cstdint>

#include "core/math/vector3d.h"

class entity_base;

class ai_tentacle_engine {
 public:
  virtual ~ai_tentacle_engine() = default;
  virtual int32_t get_kind() const = 0;
  // The engine's length setting. TODO(ai): what each engine makes of it.
  virtual void set_length(float length) { length_setting = length; }

  float length_setting = 0.0f;
};

// A strike that swirls on its way to the target.
// TODO(ai): the flight, and the end that takes the engine off its tentacle.
class ai_tentacle_swirl_strike : public ai_tentacle_engine {
 public:
  static constexpr int32_t kind = 2;
  int32_t get_kind() const override;
  void configure(const vector3d& target_point, float a, float b, float c);
  // The target can move while the strike runs.
  void set_target(const vector3d& target_point) { target = target_point; }

  vector3d target{0.0f, 0.0f, 0.0f};
  float values[3] = {0.0f, 0.0f, 0.0f};
};

// The dangles these ropes build on.
// TODO(ai): its kind (5), update and lengths.
class ai_tentacle_dangle_old : public ai_tentacle_engine {};

// A rope end hanging under gravity from the tentacle's anchor, at a length.
// TODO(ai): its step over the chain's points.
class ai_tentacle_dangle : public ai_tentacle_dangle_old {
 public:
  static constexpr int32_t kind = 5;
  int32_t get_kind() const override;
  ai_tentacle_dangle(float length, const vector3d& gravity_vector) : gravity(gravity_vector) {
    length_setting = length;
  }
  // Clearing the flag byte pins the chain's first point (its per-point
  // flag) so the rope hangs from the anchor again.
  void clear_flag_byte() {
    flag_byte = 0;
    first_point_pinned = 1;
  }

  vector3d gravity;                                // the engine's own pull
  vector3d point_gravity{0.0f, 0.0f, 0.0f};        // the point simulation's
  uint8_t flag_byte = 1;
  uint8_t first_point_pinned = 0;
};

// TODO(ai): its kind (6), drag, attach entity and length update.
class ai_tentacle_follow : public ai_tentacle_dangle_old {};

// A follow rope with a total length: slack while its ends are nearer.
class ai_tentacle_slack : public ai_tentacle_follow {
 public:
  static constexpr int32_t kind = 7;
  int32_t get_kind() const override;
  // TODO(ai): the meaning of the first two values.
  void configure(float a, float b, const vector3d& gravity_vector);

  float settings[2] = {0.0f, 0.0f};
  vector3d gravity{0.0f, 0.0f, 0.0f};
  float second_setting = 0.0f;  // set directly by its users
};

// The curl of a web line.
class ai_tentacle_web_curly : public ai_tentacle_dangle_old {
 public:
  static constexpr int32_t kind = 8;
  int32_t get_kind() const override;
  // Bound to the entity with the curl's own two constants.
  void bind(entity_base* e);
  // TODO(ai): the curl started again from the strand's points.
  void reset() { ++resets; }

  entity_base* entity = nullptr;
  float constants[2] = {0.0f, 0.0f};
  uint32_t resets = 0;
};

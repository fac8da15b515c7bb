// The engines that drive a tentacle's control points: strikes toward a
// target, dangles, follows and slack ropes. Each answers a kind number that
// the script functions check before they touch an engine's settings.
//
// TODO(ai): the tentacle they drive, the finisher and the chain, the update,
// retarget, the lengths, the strike and dangle engines' own fields, and the
// other engine kinds.
#pragma once

#include <cstdint>

class ai_tentacle_engine {
 public:
  virtual ~ai_tentacle_engine() = default;
  virtual int32_t get_kind() const = 0;
};

// A strike that swirls on its way to the target.
class ai_tentacle_swirl_strike : public ai_tentacle_engine {
 public:
  static constexpr int32_t kind = 2;
  int32_t get_kind() const override;
};

// The dangles these ropes build on.
// TODO(ai): its kind (5), update and lengths.
class ai_tentacle_dangle_old : public ai_tentacle_engine {};

// TODO(ai): its kind (6), drag, attach entity and length update.
class ai_tentacle_follow : public ai_tentacle_dangle_old {};

// A follow rope with a total length: slack while its ends are nearer.
class ai_tentacle_slack : public ai_tentacle_follow {
 public:
  static constexpr int32_t kind = 7;
  int32_t get_kind() const override;
};

// The curl of a web line.
class ai_tentacle_web_curly : public ai_tentacle_dangle_old {
 public:
  static constexpr int32_t kind = 8;
  int32_t get_kind() const override;
};

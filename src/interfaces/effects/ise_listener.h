// What the effect system sees of an effect's owner: the listener through
// which a running effect asks for positions and camera shakes, the shake
// request it hands over, and the holder of an owner's effect instances. The
// effect system itself sits above the interfaces; it derives nothing from
// them but calls these.
#pragma once

#include <cstdint>

namespace Ise {

// A shake an effect asks its owner for. TODO(world): the effect system's
// full shake block (its curves and channels) rides behind these fields.
struct cam_shake_request {
  float intensity;
  uint8_t positional;  // scale the intensity by the hero's distance
  uint8_t stand;       // ... and only while the hero stands
  uint8_t pad[2];
  float near_distance;
  float far_distance;
};

// The block handed to the game camera's add-shake.
struct cam_shake_params {
  cam_shake_request request;
  float intensity;  // the request's, scaled by the falloff
};

// The base of an effect owner's callbacks.
class Listener {
 public:
  virtual ~Listener() = default;
  // A shake id, or 0 for none.
  virtual uint32_t on_camera_shake(const cam_shake_request& request) { return 0; }
};

// The holder of spawned effect instances (the effect system's).
class Container;

}  // namespace Ise

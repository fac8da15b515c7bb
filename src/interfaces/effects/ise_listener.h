// What the effect system sees of an effect's owner: the listener through
// which a running effect asks the game for places, lights, rumble, camera
// shakes, post-process filters, sounds, tentacle orbiters and surfaces, and
// the parameter blocks it hands over with those asks. The effect system
// itself sits above the interfaces; it derives nothing from them but calls
// these. Handles an effect is given come back to the matching query and
// removal.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"

struct effect_light_record;

namespace Ise {

// The effect libraries' own parameter records carry these fields among
// others; their effects copy them into the blocks below.

// A point light of an effect: colour, position in the owner's frame (or the
// member's, for a conglomerate), radius, and the member it hangs on.
struct point_light_params {
  float red, green, blue;
  float x, y, z;
  float radius;
  uint32_t member;  // name hash; 0 = the owner itself
};
static_assert(sizeof(point_light_params) == 32);

// A controller rumble: the strength, the second motor value (the request's
// duration), and how it falls off with the hero's distance.
struct rumble_params {
  float strength;
  float second;
  float near_distance;
  float far_distance;
  uint8_t attenuate;
  uint8_t ground_only;
  uint8_t pad[2];
};
static_assert(sizeof(rumble_params) == 20);

// A camera shake as the camera takes it: the strength, frequency, duration,
// frequency damping and noise mix, then the attenuation's near and far
// distances (values 5 and 6), the attenuate and ground-only flags, two
// further words and the axis weights of the shake (x, y, z; the fourth is
// carried, not used). The stored block starts with its class word, which
// this struct leaves out, so the axis weights lie at bytes 48 to 63 there.
struct cam_shake_params {
  float values[7];  // 0: strength
  uint8_t attenuate;
  uint8_t ground_only;
  uint8_t pad[2];
  uint32_t words[2];
  uint32_t reserved;
  float direction[4];

  float strength() const { return values[0]; }
  float frequency() const { return values[1]; }
  float duration() const { return values[2]; }
  float frequency_damping() const { return values[3]; }
  float noise_mix() const { return values[4]; }
  float near_distance() const { return values[5]; }
  float far_distance() const { return values[6]; }
};
static_assert(sizeof(cam_shake_params) == 60);
static_assert(offsetof(cam_shake_params, attenuate) == 28);
static_assert(offsetof(cam_shake_params, words) == 32);
// With the class word in front: the direction at bytes 48 to 59 of the block.
static_assert(offsetof(cam_shake_params, direction) + 4 == 48);

// The block a post-process effect hands with its filter request: the
// filter's value and the point it is measured from.
struct post_process_params {
  float value;
  float position[4];
};

struct ise_tentacle_orbiter_params;

// The base of an effect owner's callbacks.
class Listener {
 public:
  virtual ~Listener() = default;

  virtual void get_camera_po(matrix4x4& out) = 0;
  // Untouched when there is no such member (and always for a plain entity).
  virtual void get_member_position(vector3d& out, uint32_t member) = 0;
  virtual void get_member_po(matrix4x4& out, uint32_t member) = 0;
  virtual void get_entity_po(matrix4x4& out, uint32_t entity_id) = 0;
  virtual void get_owner_po(matrix4x4& out) = 0;
  virtual void post_sound(uint32_t name, bool only_if_present) = 0;

  // 0: no light.
  virtual uint32_t add_light(const point_light_params& params) = 0;
  virtual void update_light(float intensity, const point_light_params& params, effect_light_record& out) = 0;
  virtual bool remove_light(uint32_t handle) = 0;

  // 0: no room in the rumble table.
  virtual uint32_t add_rumble(const rumble_params& params) = 0;
  virtual bool is_rumble_active(uint32_t handle) = 0;
  virtual void remove_rumble(uint32_t handle) = 0;

  // 0: no game camera took it.
  virtual uint32_t add_camera_shake(const cam_shake_params& params) = 0;
  virtual bool is_camera_shake_active(uint32_t handle) = 0;
  virtual void remove_camera_shake(uint32_t handle) = 0;

  // 0: the filter kind has no free request.
  virtual uint32_t add_post_process(uint32_t kind, float strength, bool owner_relative,
                                    const post_process_params& params) = 0;
  virtual void set_post_process(uint32_t kind, uint32_t handle, float strength) = 0;
  virtual void remove_post_process(uint32_t kind, uint32_t handle) = 0;

  // A record index, -1 (running, nothing to keep) or -2 (failed).
  virtual int32_t add_tentacle_orbiter(const ise_tentacle_orbiter_params& params, uint32_t attach_a,
                                       uint32_t attach_b) = 0;
  virtual void add_tentacle_strands(int32_t handle, const ise_tentacle_orbiter_params& params, uint32_t attach_a,
                                    uint32_t attach_b) = 0;
  virtual void release_tentacle_orbiter(int32_t handle) = 0;

  // Kept for the slot; asks nothing.
  virtual void reserved() = 0;

  // Moves the placement onto the first surface along direction × length
  // and turns it to face the surface; false (placement untouched) for none.
  virtual bool probe_surface(matrix4x4& placement, const vector3d& direction, float length) = 0;
};

// The holder of spawned effect instances (the effect system's).
class Container;

}  // namespace Ise

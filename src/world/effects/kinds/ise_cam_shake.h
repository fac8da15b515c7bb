#pragma once
// Camera shakes and controller rumble: each hands one request to its
// owner's listener, keeps the handle it gets back and finishes once the
// listener says the request has run out (or refused it). The shake motion
// and the rumble output are the listener's business; these only carry the
// blocks the listener reads.

#include <cstddef>
#include <cstdint>

#include "resources/classes/mash_class_glue.h"
#include "world/effects/ise_effect.h"

namespace Ise {

// The camera shake's block: its class word, then the fields the listener's
// request takes as they lie.
class cam_shake_params_record : public mash_virtual_base {
  MASH_CLASS(cam_shake_params_record, "cam_shake_params", mash_virtual_base)

 public:
  cam_shake_params_record() {}
  cam_shake_params values;  // 4
};
static_assert(sizeof(cam_shake_params_record) == 64);

class CamShake : public Effect {
  MASH_CLASS(CamShake, "CamShake", Effect)

 public:
  CamShake() {}
  CamShake(const CamShake& source);
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  // State 2 starts the shake, state 3 watches it; no handle finishes.
  void Update(float dt) override;
  // Ends the shake at once; no stop sound.
  void Stop(uint32_t mode) override;
  // A shake of duration 0 runs until it is stopped.
  bool IsPlaying() const override { return params.values.duration() == 0.0f; }
  const char* GetTypeName() const override { return "ise_cam_shake"; }
  Effect* Clone() const override { return new CamShake(*this); }

  uint8_t reserved_88[8];          // 88
  cam_shake_params_record params;  // 96
  uint32_t handle;                 // 160: the listener's shake, 0 for none
  uint8_t reserved_164[12];
};
static_assert(sizeof(CamShake) == 176);
static_assert(offsetof(CamShake, params) == 96);
static_assert(offsetof(CamShake, handle) == 160);

// The rumble's block as stored.
class ise_rumble_params : public mash_virtual_base {
  MASH_CLASS(ise_rumble_params, "ise_rumble_params", mash_virtual_base)

 public:
  ise_rumble_params() {}
  // The listener's request made of these fields.
  rumble_params request() const;

  float intensity;          // 4
  float duration;           // 8: 0 = until stopped
  float reserved_12[2];     // copied, read by nothing
  uint32_t reserved_20;
  float reserved_24;
  float inner_radius;       // 28
  float outer_radius;       // 32
  uint8_t attenuate;        // 36
  uint8_t only_standing;    // 37
  uint8_t reserved_38[2];
};
static_assert(sizeof(ise_rumble_params) == 40);
static_assert(offsetof(ise_rumble_params, inner_radius) == 28);
static_assert(offsetof(ise_rumble_params, attenuate) == 36);

class RumbleEffect : public Effect3d {
  MASH_CLASS(RumbleEffect, "RumbleEffect", Effect3d)

 public:
  RumbleEffect() {}
  RumbleEffect(const RumbleEffect& source);
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void Update(float dt) override;
  // Without a listener this changes nothing: the next Update ends the
  // rumble, whose handle is 0 then.
  void Stop(uint32_t mode) override;
  bool IsPlaying() const override { return params.duration == 0.0f; }
  const char* GetTypeName() const override { return "ise_rumble_effect"; }
  Effect* Clone() const override { return new RumbleEffect(*this); }

  ise_rumble_params params;  // 112
  uint32_t handle;           // 152: the listener's rumble, 0 for none
  uint32_t reserved_156;
};
static_assert(sizeof(RumbleEffect) == 160);
static_assert(offsetof(RumbleEffect, params) == 112);
static_assert(offsetof(RumbleEffect, handle) == 152);

}  // namespace Ise

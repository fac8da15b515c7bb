#pragma once
// The effect kinds and their parameter blocks, as far as loading, cloning
// and class registration need them. TODO(world): the kinds' own behaviour
// (camera shakes, rumble, point lights, post-process overrides, orbiter
// spawners, composites, particle wrappers, trails and their emitters) is
// built on these records in place; until then a kind's Update finishes it
// and its own members beyond what is read here are carried as bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "resources/classes/mash_class_glue.h"
#include "resources/mash/mash_ptr_vector.h"
#include "resources/mash/mash_vector.h"
#include "world/effects/ise_effect.h"

namespace Ise {

// A parameter block stored inside its effect: a mash class of its own with
// no members to load beyond its bytes.
#define ISE_PARAMETER_BLOCK(X, NAME, SIZE)        \
  class X : public mash_virtual_base {            \
    MASH_CLASS(X, NAME, mash_virtual_base)        \
                                                  \
   public:                                        \
    X() {}                                        \
    uint8_t bytes[(SIZE)-4];                      \
  };                                              \
  static_assert(sizeof(X) == (SIZE))

// The camera shake's block: its class word, then the fields the listener's
// request takes as they lie.
class cam_shake_params_record : public mash_virtual_base {
  MASH_CLASS(cam_shake_params_record, "cam_shake_params", mash_virtual_base)

 public:
  cam_shake_params_record() {}
  cam_shake_params values;  // 4
};
static_assert(sizeof(cam_shake_params_record) == 64);

// The listener's blocks of these two have the plain names; the library's
// classes are their records.
ISE_PARAMETER_BLOCK(point_light_params_record, "point_light_params", 48);
ISE_PARAMETER_BLOCK(ise_tentacle_orbiter_params_record, "ise_tentacle_orbiter_params", 464);
ISE_PARAMETER_BLOCK(ise_rumble_params, "ise_rumble_params", 40);
ISE_PARAMETER_BLOCK(post_process_effect_param, "post_process_effect_param_collection::post_process_effect_param", 16);
ISE_PARAMETER_BLOCK(post_process_effect_param_collection, "post_process_effect_param_collection", 24);

// A kind whose record is carried whole: its bytes after the base are copied
// into clones.
#define ISE_CARRIED_KIND(X, NAME, BASE, SIZE, TYPE_NAME)                          \
  class X : public BASE {                                                         \
    MASH_CLASS(X, NAME, BASE)                                                     \
                                                                                  \
   public:                                                                        \
    X() {}                                                                        \
    X(const X& source) : BASE(source) { std::memcpy(rest, source.rest, sizeof rest); } \
    void Update(float) override { SetState(state_finished); }                     \
    const char* GetTypeName() const override { return TYPE_NAME; }                \
    Effect* Clone() const override { return new X(*this); }                       \
    uint8_t rest[(SIZE) - sizeof(BASE)];                                          \
  };                                                                              \
  static_assert(sizeof(X) == (SIZE))

ISE_CARRIED_KIND(EFX_Wrapper, "EFX_Wrapper", Effect3d, 224, "ise_efx_wrapper");
ISE_CARRIED_KIND(IsePointLight, "IsePointLight", Effect3d, 176, "ise_point_light");
ISE_CARRIED_KIND(PostProcessEffect, "PostProcessEffect", Effect3d, 320, "ise_post_process_effect");
ISE_CARRIED_KIND(TentacleOrbiterSpawner, "TentacleOrbiterSpawner", Effect3d, 608, "ise_tentacle_orbiter_spawner");

// A camera shake: its embedded parameter block at 96.
class CamShake : public Effect {
  MASH_CLASS(CamShake, "CamShake", Effect)

 public:
  CamShake() {}
  CamShake(const CamShake& source);
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void Update(float) override { SetState(state_finished); }
  const char* GetTypeName() const override { return "ise_cam_shake"; }
  Effect* Clone() const override { return new CamShake(*this); }

  uint8_t reserved_88[8];   // 88
  cam_shake_params_record params;  // 96
  uint32_t handle;          // 160: the listener's shake, 0 for none
  uint8_t reserved_164[12];
};
static_assert(sizeof(CamShake) == 176);
static_assert(offsetof(CamShake, params) == 96);

// A controller rumble: its embedded parameter block at 112.
class RumbleEffect : public Effect3d {
  MASH_CLASS(RumbleEffect, "RumbleEffect", Effect3d)

 public:
  RumbleEffect() {}
  RumbleEffect(const RumbleEffect& source);
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void Update(float) override { SetState(state_finished); }
  const char* GetTypeName() const override { return "ise_rumble_effect"; }
  Effect* Clone() const override { return new RumbleEffect(*this); }

  ise_rumble_params params;  // 112
  uint32_t handle;           // 152
  uint32_t reserved_156;
};
static_assert(sizeof(RumbleEffect) == 160);
static_assert(offsetof(RumbleEffect, params) == 112);

}  // namespace Ise

#pragma once
// Effects that hold something in the world for a while and fade it in and
// out: a dynamic point light at the owner, and up to 40 overrides of the
// post-process settings. Both share one timing: an optional duration, a
// fade-in at the start and a fade-out that begins on Stop or early enough
// to end with the duration; each frame they hand the owner's listener a
// strength between 0 and 1.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "resources/classes/mash_class_glue.h"
#include "resources/mash/mash_ptr_vector.h"
#include "world/effects/ise_effect.h"

namespace Ise {

// One frame of the shared timing on a kind's remaining life, fade-in and
// fade-out (the "remaining" fields). A fade-out started because the
// duration runs short restarts at fade-out time + dt for the light and at
// remaining life + dt for the post-process effect. False when the effect
// is to end now (no factor is handed out then); else the factor.
bool FadeStep(Effect& effect, float dt, float& life, float& fade_in, float& fade_out, float fade_in_time,
              float fade_out_time, bool restart_with_life, float& factor);
// Stop of both kinds: starts the fade-out unless one runs (stop sound once).
void FadeStop(Effect& effect, float& fade_in, float& fade_out, float fade_out_time);

class point_light_params_record : public mash_virtual_base {
  MASH_CLASS(point_light_params_record, "point_light_params", mash_virtual_base)

 public:
  point_light_params_record() {}
  // The listener's light made of these fields.
  point_light_params light() const;

  float colour[3];        // 4
  float offset[3];        // 16: in the owner's (or attach point's) frame
  float radius;           // 28
  float fade_in_time;     // 32
  float fade_out_time;    // 36
  float duration;         // 40: 0 = until stopped
  uint32_t attach_point;  // 44: name hash; 0 = the owner itself
};
static_assert(sizeof(point_light_params_record) == 48);
static_assert(offsetof(point_light_params_record, attach_point) == 44);

class IsePointLight : public Effect3d {
  MASH_CLASS(IsePointLight, "IsePointLight", Effect3d)

 public:
  IsePointLight() {}
  IsePointLight(const IsePointLight& source);
  void post_unmash() override;
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void Update(float dt) override;
  void Stop(uint32_t mode) override;
  // Null takes the light away (through the old listener) and finishes.
  void SetListener(Listener* new_listener) override;
  bool IsPlaying() const override { return params.duration == 0.0f; }
  const char* GetTypeName() const override { return "ise_point_light"; }
  Effect* Clone() const override { return new IsePointLight(*this); }

  point_light_params_record params;  // 112
  uint32_t handle;                   // 160: the listener's light, 0 for none
  float life;                        // 164
  float fade_in;                     // 168
  float fade_out;                    // 172: 0 = no fade-out running

 private:
  void End();
};
static_assert(sizeof(IsePointLight) == 176);
static_assert(offsetof(IsePointLight, params) == 112);
static_assert(offsetof(IsePointLight, handle) == 160);

class post_process_effect_param : public mash_virtual_base {
  MASH_CLASS(post_process_effect_param, "post_process_effect_param_collection::post_process_effect_param",
             mash_virtual_base)

 public:
  post_process_effect_param() {}
  float value;      // 4: the setting's target value
  uint8_t enabled;  // 8
  uint8_t reserved_9[7];
};
static_assert(sizeof(post_process_effect_param) == 16);

// The settings by post-process parameter index; shared by clones.
class post_process_effect_param_collection : public mash_virtual_base {
  MASH_CLASS(post_process_effect_param_collection, "post_process_effect_param_collection", mash_virtual_base)

 public:
  post_process_effect_param_collection() { std::memset(static_cast<void*>(&params), 0, sizeof params); }
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void post_unmash() override;
  void release_members() override;
  // The parameter of the index when the collection holds it and it is
  // enabled; a collection shorter than the settings leaves the rest off.
  const post_process_effect_param* enabled(uint32_t index) const;

  mash_ptr_vector<post_process_effect_param> params;  // 4
};
static_assert(sizeof(post_process_effect_param_collection) == 24);

class PostProcessEffect : public Effect3d {
  MASH_CLASS(PostProcessEffect, "PostProcessEffect", Effect3d)

 public:
  static constexpr uint32_t setting_count = 40;

  PostProcessEffect() {}
  PostProcessEffect(const PostProcessEffect& source);
  ~PostProcessEffect() override;
  void post_unmash() override;
  void release_members() override;
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void Update(float dt) override;
  void Stop(uint32_t mode) override;
  // Null takes the overrides away (through the old listener) and finishes.
  void SetListener(Listener* new_listener) override;
  bool IsPlaying() const override { return duration == 0.0f; }
  const char* GetTypeName() const override { return "ise_post_process_effect"; }
  Effect* Clone() const override { return new PostProcessEffect(*this); }

  post_process_effect_param_collection* collection;  // 112
  uint32_t handles[setting_count];                   // 116
  float factor;                                      // 276: the last one handed out
  float duration;                                    // 280: 0 = until stopped
  float fade_in_time;                                // 284
  float fade_out_time;                               // 288
  float life;                                        // 292
  float fade_in;                                     // 296
  float fade_out;                                    // 300
  uint8_t bind_to_owner;                             // 304
  uint8_t at_placement;                              // 305
  uint8_t reserved_306[2];
  float point[3];                                    // 308

 private:
  void End();
};
static_assert(sizeof(PostProcessEffect) == 320);
static_assert(offsetof(PostProcessEffect, handles) == 116);
static_assert(offsetof(PostProcessEffect, factor) == 276);
static_assert(offsetof(PostProcessEffect, point) == 308);

}  // namespace Ise

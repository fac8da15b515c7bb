#pragma once
// A trail: the effect kind that keeps a ribbon behind its owner or a part of
// it. The trail keeps little state of its own: its emitter samples the owner
// through the listener every frame and answers the ribbon's points; the trail
// runs the states, owns the two time axes its curves read ("Lifetime" and
// "Emission"), declares the trail parameters and resolves, when its
// definition loads, the shader, technique, shader parameters and texture the
// definition names. Nothing draws the ribbon yet: Draw stays empty.

#include <cstddef>
#include <cstdint>

#include "core/math/matrix4x4.h"
#include "resources/classes/mash_class_glue.h"
#include "world/effects/ise_axis.h"
#include "world/effects/ise_effect.h"

struct nglFXEffect;
struct nglFXTechnique;
struct nglFXParam;
struct nglTexture;

namespace Ise {

// What every trail emitter answers. The base is never built from data; it
// answers as an emitter that samples nothing and has no points.
class TrailEmitter : public mash_virtual_base {
  MASH_CLASS(TrailEmitter, "Trail::Emitter", mash_virtual_base)

 public:
  TrailEmitter() {}

  // One frame: advance time, sample the listener, refresh the point count.
  virtual void Update(float dt, bool emitting) {}
  virtual void SetListener(Listener* listener) {}
  // A copy handed this emitter's listener; null when the kind has none.
  virtual TrailEmitter* Clone() const { return nullptr; }
  virtual void SetLifetime(float seconds) {}
  virtual float GetLifetime() const { return 0.0f; }
  // The sample buffers have filled once.
  virtual bool IsStarted() const { return false; }
  // Every point has aged out.
  virtual bool IsFinished() const { return true; }
  virtual void Reset() {}
  virtual void Lock() {}
  virtual void Unlock() {}
  virtual uint32_t GetPointCount() const { return 0; }
  virtual uint32_t GetMaxPointCount() const { return 0; }
  // The trail's "Emission" axis spans 0 to this.
  virtual uint32_t GetEmissionSpan() const { return 1; }
  virtual float GetPointAge(uint32_t i) const { return 0.0f; }
  // Edge vertex of point i; side 0 and any other side are the two edges.
  virtual void GetVertex(float out[4], uint32_t i, uint32_t side) const {}
  virtual const char* GetTypeName() const { return "emitter"; }
  virtual TrailEmitter* Copy() const { return nullptr; }
  // The owning trail's instance data, for reading the trail's parameters.
  virtual void SetParameterBindings(InstanceData* bindings) {}
};
static_assert(sizeof(TrailEmitter) == 4);

class Trail : public Effect {
  MASH_CLASS(Trail, "Trail", Effect)

 public:
  using Emitter = TrailEmitter;

  Trail() {}
  // The clone: resolved handles copied, axes copied and registered, the
  // source's emitter cloned and bound, state 1.
  Trail(const Trail& source);
  ~Trail() override;

  void post_unmash() override;
  void release_members() override;
  // The base, both axis records, then the emitter behind its presence byte.
  void unmash(mash_info& info, void* owner, uint32_t section) override;

  void Update(float dt) override;
  // Draws nothing: no routine draws trails yet.
  void Draw() override {}
  const ParameterDescription& GetParameterDescription() const override { return TrailParameterDescription(); }
  // The ribbon ages out instead of ending at once.
  void Stop(uint32_t mode) override;
  Axis* GetLocalAxis() override { return &lifetime_axis; }
  Axis* GetSecondaryAxis() override { return &emission_axis; }
  Axis* GetClockAxis() override;
  void SetListener(Listener* new_listener) override;
  bool IsDrawn() const override { return true; }
  const char* GetTypeName() const override { return "trail"; }
  Effect* Clone() const override { return new Trail(*this); }

  uint8_t reserved_88[8];                  // 88
  uint32_t shader_name;                    // 96: "FX" resource name hash
  uint32_t technique_name;                 // 100: hash of the technique's name
  nglFXEffect* shader;                     // 104: resolved at load
  nglFXTechnique* technique;               // 108
  nglFXParam* local_to_screen_param;       // 112: "LocalToScreen"
  nglFXParam* diffuse_texture_param;       // 116: "DiffuseTexture"
  nglFXParam* emissive_multiplier_param;   // 120: "Emissive_Multiplier"
  float lifetime;                          // 124: seconds a ribbon point stays
  matrix4x4 local_to_world;                // 128: identity at load and in clones
  uint32_t texture_name;                   // 192: "TEX" resource name hash
  nglTexture* texture;                     // 196: resolved at load
  float reserved_200;                      // 200: copied, not read
  TrailEmitter* emitter;                   // 204: owned
  ClampedAxis lifetime_axis;               // 208: "Lifetime"
  ClampedAxis emission_axis;               // 236: "Emission"
  uint8_t pad_264[8];

 private:
  // Emission span, lifetime and bindings handed to the emitter, which
  // becomes the trail's.
  void bind(TrailEmitter* e);
  // The definition's resource lookups.
  void resolve();
};
static_assert(sizeof(Trail) == 272);
static_assert(offsetof(Trail, shader_name) == 96);
static_assert(offsetof(Trail, lifetime) == 124);
static_assert(offsetof(Trail, local_to_world) == 128);
static_assert(offsetof(Trail, texture_name) == 192);
static_assert(offsetof(Trail, emitter) == 204);
static_assert(offsetof(Trail, lifetime_axis) == 208);
static_assert(offsetof(Trail, emission_axis) == 236);

// The technique name hash continued by the text, as the hash would have
// gone on over it: the textured variant of a technique is its name + "Tex".
uint32_t trail_extend_hash(uint32_t hash, const char* text);

}  // namespace Ise

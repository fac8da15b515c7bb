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

// A composite: the names of the effects it starts, behind a presence byte
// (a 16-byte vector record, its count, the hashes). Clones share the list.
class Meta : public Effect {
  MASH_CLASS(Meta, "Meta", Effect)

 public:
  Meta() {}
  Meta(const Meta& source);
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void post_unmash() override;
  void Update(float) override { SetState(state_finished); }
  const char* GetTypeName() const override { return "meta"; }
  Effect* Clone() const override;
  void CollectReferences(std::set<uint32_t>& names) const override;

  mash_vector<uint32_t>* child_names;    // 88
  mash_ptr_vector<Effect> children;      // 92
  uint8_t owns_child_names;              // 112
  uint8_t reserved_113[3];
  uint32_t callback_object[2];           // 116
};
static_assert(sizeof(Meta) == 124);
static_assert(offsetof(Meta, children) == 92);

// The trail's emitters.
class TrailEmitter : public mash_virtual_base {
  MASH_CLASS(TrailEmitter, "Trail::Emitter", mash_virtual_base)

 public:
  TrailEmitter() {}
};
static_assert(sizeof(TrailEmitter) == 4);

#define ISE_EMITTER(X, NAME, BASE, SIZE)        \
  class X : public BASE {                       \
    MASH_CLASS(X, NAME, BASE)                   \
                                                \
   public:                                      \
    X() {}                                      \
    uint8_t X##_bytes[(SIZE) - sizeof(BASE)];   \
  };                                            \
  static_assert(sizeof(X) == (SIZE))

ISE_EMITTER(SplineEmitter, "SplineEmitter", TrailEmitter, 88);
ISE_EMITTER(RomSplineEmitter, "RomSplineEmitter", TrailEmitter, 72);
ISE_EMITTER(SplinePointEmitter, "SplinePointEmitter", SplineEmitter, 208);
ISE_EMITTER(SplineRadial2Emitter, "SplineRadial2Emitter", SplineEmitter, 96);
ISE_EMITTER(SplineRadialVecEmitter, "SplineRadialVecEmitter", SplineEmitter, 144);
ISE_EMITTER(SplineMatrixEmitter, "SplineMatrixEmitter", SplineEmitter, 176);
ISE_EMITTER(RomSplineMatrixEmitter, "RomSplineMatrixEmitter", RomSplineEmitter, 192);

// A trail: carried whole; it draws nothing and declares the trail's
// parameters.
class Trail : public Effect {
  MASH_CLASS(Trail, "Trail", Effect)

 public:
  using Emitter = TrailEmitter;
  Trail() {}
  Trail(const Trail& source) : Effect(source) { std::memcpy(rest, source.rest, sizeof rest); }
  void Update(float) override { SetState(state_finished); }
  bool IsDrawn() const override { return true; }
  const ParameterDescription& GetParameterDescription() const override { return TrailParameterDescription(); }
  const char* GetTypeName() const override { return "trail"; }
  Effect* Clone() const override { return new Trail(*this); }

  uint8_t rest[272 - sizeof(Effect)];
};
static_assert(sizeof(Trail) == 272);

}  // namespace Ise

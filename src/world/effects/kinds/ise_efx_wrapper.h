#pragma once
// An effect that plays a particle effect of the particle runtime: at start
// it spawns one particle instance per attach name (or one at the owner),
// can keep the instances moving with their spawn frames, and finishes once
// every instance has died out. Stop lets the particles die out, or kills
// them at once.

#include <cstddef>
#include <cstdint>

#include "core/math/matrix4x4.h"
#include "resources/classes/mash_class_glue.h"
#include "resources/mash/mash_vector.h"
#include "world/effects/ise_effect.h"

struct FxEffectDirectoryEntry;
struct FxInstance;

namespace Ise {

class EFX_Wrapper : public Effect3d {
  MASH_CLASS(EFX_Wrapper, "EFX_Wrapper", Effect3d)

 public:
  EFX_Wrapper() {}
  // Shares the definition's attach names and takes a use of its entry; no
  // instances.
  EFX_Wrapper(const EFX_Wrapper& source);
  ~EFX_Wrapper() override;

  // The entry of the particle effect's name, with one use, when the
  // definition owns its members.
  void post_unmash() override;
  void release_members() override;
  // The base's members, the instance vector, then the attach names behind
  // their presence byte.
  void unmash(mash_info& info, void* owner, uint32_t section) override;

  void Update(float dt) override;
  void Stop(uint32_t mode) override;
  // Only a particle effect that emits for ever plays on its own.
  bool IsPlaying() const override;
  const char* GetTypeName() const override { return "ise_efx_wrapper"; }
  Effect* Clone() const override { return new EFX_Wrapper(*this); }

  // The frame an instance of the attach name spawns at (0: the attachment
  // or the owner). False when the surface probe finds nothing.
  bool SpawnFrame(uint32_t attach_name, matrix4x4& out) const;

  uint32_t particle_name;                  // 112
  uint32_t reserved_116;                   // 116
  mash_vector<uint32_t>* attach_names;     // 120: shared by clones
  FxEffectDirectoryEntry* entry;           // 124: one use held
  mash_vector<FxInstance*> instances;      // 128
  uint8_t follow;                          // 144
  uint8_t snap;                            // 145
  uint8_t ignore_placement;                // 146
  uint8_t stop_at_once;                    // 147
  uint8_t flatten;                         // 148
  uint8_t world_aligned;                   // 149
  uint8_t reserved_150[10];
  float offset[4];                         // 160
  uint8_t probe_surface;                   // 176
  uint8_t reserved_177[15];
  float probe_direction[4];                // 192
  float probe_distance;                    // 208
  uint32_t target_entity;                  // 212: name hash; 0 = none
  uint8_t reserved_216[8];

 private:
  void Spawn(uint32_t attach_name);
  void FinishCheck();
  void ReleaseAll();
  void GiveBackEntry();
};
static_assert(sizeof(EFX_Wrapper) == 224);
static_assert(offsetof(EFX_Wrapper, particle_name) == 112);
static_assert(offsetof(EFX_Wrapper, instances) == 128);
static_assert(offsetof(EFX_Wrapper, follow) == 144);
static_assert(offsetof(EFX_Wrapper, offset) == 160);
static_assert(offsetof(EFX_Wrapper, probe_surface) == 176);
static_assert(offsetof(EFX_Wrapper, probe_direction) == 192);
static_assert(offsetof(EFX_Wrapper, target_entity) == 212);

}  // namespace Ise

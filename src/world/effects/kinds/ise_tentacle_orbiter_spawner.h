#pragma once
// An effect that asks its owner's listener for sets of tentacles orbiting
// between pairs of named points: it picks the names from its list by one
// of several rules, respawns on a random interval while it runs and takes
// the set away when it ends. The tentacles themselves (motion, drawing,
// lifetime) are the tentacle system's, which reads the parameter block.

#include <cstddef>
#include <cstdint>

#include "interfaces/orbiters/tentacle_orbiter_params.h"
#include "resources/classes/mash_class_glue.h"
#include "resources/mash/mash_vector.h"
#include "world/effects/ise_effect.h"

namespace Ise {

// The spawner's block as stored: the tentacle system's block, whose first
// word is the class word. The fields the spawner itself reads lie in words
// the tentacle system leaves unnamed; they are read here by their offsets.
class ise_tentacle_orbiter_params_record : public mash_virtual_base {
  MASH_CLASS(ise_tentacle_orbiter_params_record, "ise_tentacle_orbiter_params", mash_virtual_base)

 public:
  // The pick rules (the first set bit of these wins) and the one-per-pass
  // flag.
  enum pick_flag : uint32_t {
    pick_one_random = 0x01,
    pick_two_random = 0x02,
    pick_random_pair = 0x04,
    pick_by_pass = 0x08,
    pick_one_per_pass = 0x10,
    pick_pair_by_pass = 0x20,
    pick_random_at_placement = 0x40,
  };

  ise_tentacle_orbiter_params_record() {}
  const ise_tentacle_orbiter_params& block() const {
    return *reinterpret_cast<const ise_tentacle_orbiter_params*>(this);
  }
  ise_tentacle_orbiter_params& block() { return *reinterpret_cast<ise_tentacle_orbiter_params*>(this); }

  float f32_at(size_t at) const;
  uint32_t u32_at(size_t at) const;
  void set_u32_at(size_t at, uint32_t v);

  float respawn_min() const { return f32_at(372); }
  float respawn_range() const { return f32_at(376); }
  uint32_t pick_flags() const { return u32_at(424); }
  float duration() const { return f32_at(432); }
  bool sustained() const { return block().persistent != 0; }
  uint32_t material_name() const { return u32_at(440); }

  uint8_t bytes[460];  // 4
};
static_assert(sizeof(ise_tentacle_orbiter_params_record) == 464);

class TentacleOrbiterSpawner : public Effect3d {
  MASH_CLASS(TentacleOrbiterSpawner, "TentacleOrbiterSpawner", Effect3d)

 public:
  TentacleOrbiterSpawner() {}
  TentacleOrbiterSpawner(const TentacleOrbiterSpawner& source);
  ~TentacleOrbiterSpawner() override;
  void post_unmash() override;
  void release_members() override;
  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void Update(float dt) override;
  // Takes the set away and finishes.
  void Stop(uint32_t mode) override;
  bool IsPlaying() const override { return params.sustained() && params.duration() == 0.0f; }
  const char* GetTypeName() const override { return "ise_tentacle_orbiter_spawner"; }
  Effect* Clone() const override { return new TentacleOrbiterSpawner(*this); }

  // The names (a, b) of pass i by the pick rules. An empty list gives 0 and
  // 0 under every rule; the pair rules on fewer than two names fall back to
  // the rule of no flags; the pair by pass keeps its second name in the list.
  void Pick(int32_t pass, uint32_t& a, uint32_t& b);
  // minimum + rand() / 32767 × range.
  float RandomInterval() const;

  ise_tentacle_orbiter_params_record params;  // 112
  int32_t set_handle;                         // 576: negative = no set
  float respawn_timer;                        // 580
  float life;                                 // 584
  mash_vector<uint32_t>* names;               // 588: shared by clones
  int32_t passes;                             // 592
  uint8_t reserved_596[12];

 private:
  void SpawnPass();
};
static_assert(sizeof(TentacleOrbiterSpawner) == 608);
static_assert(offsetof(TentacleOrbiterSpawner, params) == 112);
static_assert(offsetof(TentacleOrbiterSpawner, set_handle) == 576);
static_assert(offsetof(TentacleOrbiterSpawner, names) == 588);

}  // namespace Ise

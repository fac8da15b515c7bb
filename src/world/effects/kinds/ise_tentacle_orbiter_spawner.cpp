/*
 * Runs a tentacle set through its listener. The first Update spawns the set and chooses between
 * finishing at once and running on; later updates count down the respawn and life timers.
 * SpawnPass() asks Pick() for two names per pass and sends them with the parameter block, and
 * set_handle decides whether a pass creates the set or adds to it. Stop() gives the set back,
 * whether the effect is running or already finished.
 */
#include "world/effects/kinds/ise_tentacle_orbiter_spawner.h"

#include <cstdlib>
#include <cstring>

#include "render/ngl/dictionaries/ngl_resources.h"
#include "resources/apk/apk_format.h"
#include "resources/mash/mash_object.h"

namespace Ise {

namespace {

// The first word of the settings after the class word and the reserved
// words a clone does not copy.
constexpr size_t copied_from = 16;
constexpr size_t material_at = 448;
constexpr size_t placement_at = 32;

}  // namespace

// Offsets count from the start of the record, class word included, so bytes[0] is offset 4.
// Nothing checks the range: at + 4 must not exceed 464.
float ise_tentacle_orbiter_params_record::f32_at(size_t at) const {
  float v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(this) + at, 4);
  return v;
}

uint32_t ise_tentacle_orbiter_params_record::u32_at(size_t at) const {
  uint32_t v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(this) + at, 4);
  return v;
}

void ise_tentacle_orbiter_params_record::set_u32_at(size_t at, uint32_t v) {
  std::memcpy(reinterpret_cast<uint8_t*>(this) + at, &v, 4);
}

TentacleOrbiterSpawner::TentacleOrbiterSpawner(const TentacleOrbiterSpawner& source) : Effect3d(source) {
  ::new (&params) ise_tentacle_orbiter_params_record();
  // Clears offsets 4 to 15, leaving the class word the constructor just set. The copy below takes
  // the rest, including the material word, so a clone needs no lookup of its own.
  std::memset(params.bytes, 0, copied_from - 4);
  std::memcpy(reinterpret_cast<uint8_t*>(&params) + copied_from,
              reinterpret_cast<const uint8_t*>(&source.params) + copied_from, sizeof params - copied_from);
  set_handle = -2;
  respawn_timer = 0.0f;
  life = 0.0f;
  names = source.names;
  passes = 1;
  std::memset(reserved_596, 0, sizeof reserved_596);
}

TentacleOrbiterSpawner::~TentacleOrbiterSpawner() {
  // Clones share the definition's list and never free it.
  if (owns_members && names != nullptr) {
    delete names;
    names = nullptr;
  }
}

void TentacleOrbiterSpawner::post_unmash() {
  Effect3d::post_unmash();
  // Replaces whatever was stored: a handle of 0 would pass for a live set, and the first pass
  // would add strands to it.
  set_handle = -2;
  passes = 1;
  // The material the tentacle system draws with, found once by its name.
  void* material = nglGetResource(params.material_name(), apk_tag("MAT"));
  params.set_u32_at(material_at, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(material)));
}

void TentacleOrbiterSpawner::release_members() {
  params.set_u32_at(material_at, 0);
  if (names != nullptr) names->release();
  // With the pointer null, a destructor that runs later skips its delete.
  names = nullptr;
  Effect3d::release_members();
}

void TentacleOrbiterSpawner::unmash(mash_info& info, void* owner, uint32_t section) {
  Effect3d::unmash(info, owner, section);
  mash_unmash_embedded(params, info, this, section);
  names = nullptr;
  if (!info.read_presence()) return;
  auto* list = reinterpret_cast<mash_vector<uint32_t>*>(info.take(section, 4, sizeof(mash_vector<uint32_t>)));
  if (list == nullptr) return;
  list->unmash_count(info, this, section);
  list->unmash(info, this, section);
  // The list is published only once its header, count and elements have all been read; until then
  // names stays null, which Pick() treats as empty.
  if (info.ok()) names = list;
}

void TentacleOrbiterSpawner::Pick(int32_t pass, uint32_t& a, uint32_t& b) {
  using P = ise_tentacle_orbiter_params_record;
  const uint32_t n = names != nullptr && names->data != nullptr ? names->count : 0;
  const uint32_t* name = names != nullptr ? names->data : nullptr;
  const uint32_t i = static_cast<uint32_t>(pass);
  const uint32_t flags = params.pick_flags();
  uint32_t rule = 0;
  // Tested from the lowest bit up, so 0x28 means pick_by_pass. pick_one_per_pass is left out
  // because it sets the number of passes, not the names.
  for (uint32_t bit : {P::pick_one_random, P::pick_two_random, P::pick_random_pair, P::pick_by_pass,
                       P::pick_pair_by_pass, P::pick_random_at_placement})
    if (flags & bit) {
      rule = bit;
      break;
    }
  a = b = 0;
  if (rule == P::pick_random_at_placement) {
    // This rule runs before the empty-list return below, so it guards the modulo itself and still
    // copies the position when there are no names.
    if (n > 0) b = name[static_cast<uint32_t>(std::rand()) % n];
    if (placement != nullptr)
      std::memcpy(reinterpret_cast<uint8_t*>(&params) + placement_at, placement->m[3], 4 * sizeof(float));
    return;
  }
  // Every other rule divides by the list's length: nothing to pick from an
  // empty one.
  if (n == 0) return;
  // A pair needs two names: a single name stands for both ends.
  if ((rule == P::pick_random_pair || rule == P::pick_pair_by_pass) && n < 2) rule = 0;
  switch (rule) {
    case P::pick_one_random:
      a = b = name[static_cast<uint32_t>(std::rand()) % n];
      break;
    case P::pick_two_random:
      a = name[static_cast<uint32_t>(std::rand()) % n];
      b = name[static_cast<uint32_t>(std::rand()) % n];
      break;
    case P::pick_random_pair: {
      // Counts whole pairs only: with 5 names r is 0 or 1, and the fifth name is never drawn.
      const uint32_t r = static_cast<uint32_t>(std::rand()) % (n / 2);
      a = name[2 * r];
      b = name[2 * r + 1];
      break;
    }
    case P::pick_by_pass:
      a = b = name[i % n];
      break;
    case P::pick_pair_by_pass: {
      // Wraps by name, not by pair: with 5 names pass 3 gives k = 1, so the second and third
      // names.
      const uint32_t k = (2 * i) % n;
      a = name[k];
      // An odd list's last pair would reach past its end.
      b = name[k + 1 < n ? k + 1 : n - 1];
      break;
    }
    default:
      a = name[0];
      b = n >= 2 ? name[1] : name[0];
      break;
  }
}

float TentacleOrbiterSpawner::RandomInterval() const {
  return params.respawn_min() +
         static_cast<float>(std::rand()) * static_cast<float>(3.0518509447574615e-05) * params.respawn_range();
}

void TentacleOrbiterSpawner::SpawnPass() {
  if (listener == nullptr) return;
  // With three passes and no set yet, the first creates it and the other two add strands. After a
  // refusal the next pass tries to create it again.
  for (int32_t i = 0; i < passes; ++i) {
    uint32_t a, b;
    Pick(i, a, b);
    if (set_handle >= 0)
      listener->add_tentacle_strands(set_handle, params.block(), a, b);
    else
      set_handle = listener->add_tentacle_orbiter(params.block(), a, b);
  }
}

void TentacleOrbiterSpawner::Update(float dt) {
  if (state == state_started) {
    if (params.pick_flags() & ise_tentacle_orbiter_params_record::pick_one_per_pass) {
      // The count must be read before it is overwritten: 3 strands become 3 passes of 1. Only the
      // started state gets here, so a respawn reuses passes.
      passes = static_cast<int32_t>(params.block().strand_count);
      params.block().strand_count = 1;
    }
    if (listener != nullptr) {
      SpawnPass();
      respawn_timer = RandomInterval();
    }
    SetState(params.sustained() ? state_running : state_finished);
    life = params.duration();
  }
  // An effect that has just started running continues below in the same call, so its first dt
  // already counts: a duration of 0.5 with 0.25 steps ends in the second update.
  if (state != state_running) return;
  // Respawns only renew a set that exists.
  if (set_handle >= 0 && respawn_timer > 0.0f) {
    respawn_timer -= dt;
    if (listener != nullptr && respawn_timer < 0.0f) {
      SpawnPass();
      respawn_timer = RandomInterval();
    }
  }
  // A duration of 0 never enters this countdown, so the effect runs until Stop() is called from
  // outside.
  if (life > 0.0f) {
    life -= dt;
    if (life <= 0.0f) Stop(0);
  }
}

void TentacleOrbiterSpawner::Stop(uint32_t) {
  PlayStopSound();
  // Resetting the handle keeps a second Stop() from releasing the same set twice.
  if (listener != nullptr && set_handle >= 0) {
    listener->release_tentacle_orbiter(set_handle);
    set_handle = -2;
  }
  SetState(state_finished);
}

}  // namespace Ise

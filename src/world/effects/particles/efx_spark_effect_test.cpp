// The shared data writers' spark effect, played by the particle runtime: the
// burst holds its sparks for their life and the trail beside it takes one
// trail of the pool, which is what the demo city and the capacity scene
// count on when their runs fill the pools with it.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/strings/string_hash.h"
#include "fixtures/effects/spark_effect_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "resources/apk/apk_package.h"
#include "resources/apk/apk_registry.h"
#include "world/effects/particles/loading/efx_directory.h"
#include "world/effects/particles/efx_instances.h"
#include "world/effects/particles/efx_state.h"
#include "world/effects/particles/efx_test_support.h"

namespace {

// The runtime's fixture with the effects loaded from a written package and
// spawned by name, a frame every 50 ms.
class SparkEffect : public efx_runtime_test {
 protected:
  void TearDown() override {
    for (FxInstance* i : held) efx_instance_release(i);
    for (apk_directory* dir : open) apk_close(dir);
    efx_runtime_test::TearDown();
  }
  void load(const std::vector<efxb_writer::effect>& list) {
    auto& buffer = buffers.emplace_back(std::make_unique<fixture_buffer>(efxb_writer::package(list), 16));
    apk_directory* dir = apk_open(buffer->data(), buffer->size());
    ASSERT_NE(dir, nullptr);
    open.push_back(dir);
  }
  FxInstance* spawn_named(const char* name) {
    FxEffectDirectoryEntry* entry = efx_directory_find_entry(compute_string_hash(name));
    if (entry == nullptr) return nullptr;
    FxInstance* i = efx_spawn_from_entry(state, entry, now, efx_test_at(0, 0, 0), efx_no_parent);
    if (i != nullptr) held.push_back(i);
    return i;
  }
  void frames(int count) {
    for (int f = 0; f < count; ++f) frame(now += 50);
  }

  int32_t now = 0;
  std::vector<FxInstance*> held;
  std::vector<std::unique_ptr<fixture_buffer>> buffers;
  std::vector<apk_directory*> open;
};

TEST_F(SparkEffect, TheBurstHoldsItsSparksForTheirLifeAndATrailTakesOneOfThePool) {
  struct row {
    const char* name;
    int32_t sparks;
    bool trail;
  };
  const row rows[] = {{"burst_only", 6, false}, {"burst_with_trail", 3, true}, {"one_spark_trail", 1, true}};
  std::vector<efxb_writer::effect> effects;
  for (const row& r : rows) {
    spark_effect_desc desc;
    desc.name = r.name;
    desc.sparks = r.sparks;
    desc.life_ms = 500;
    desc.trail = r.trail;
    effects.push_back(spark_effect(desc));
  }
  load(effects);
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    FxInstance* i = spawn_named(r.name);
    ASSERT_NE(i, nullptr);
    frames(4);
    EXPECT_EQ(state->particles_in_use, r.sparks);
    EXPECT_EQ(state->trails_in_use, r.trail ? 1 : 0);
    // Past the sparks' life the burst has died out; a trail keeps its place
    // while its instance is held.
    frames(10);
    EXPECT_EQ(state->particles_in_use, 0);
    EXPECT_EQ(state->trails_in_use, r.trail ? 1 : 0);
    // Stopped and given back, the instance leaves nothing of the pools
    // behind once its trail's last points have lived out.
    {
      global_lock hold;  // the pools are given back under the global lock
      efx_instance_stop(i);
    }
    efx_instance_release(i);
    std::erase(held, i);
    frames(20);
    EXPECT_EQ(state->trails_in_use, 0);
  }
}

TEST_F(SparkEffect, EveryInstanceOfTheRingHoldsItsOwnBurst) {
  spark_effect_desc desc;
  desc.name = "ring_sparks";
  desc.sparks = 4;
  desc.life_ms = 2000;
  load({spark_effect(desc)});
  constexpr int instances = 8;
  for (int i = 0; i < instances; ++i) ASSERT_NE(spawn_named("ring_sparks"), nullptr);
  frames(2);
  EXPECT_EQ(state->ring_published - state->ring_tail, static_cast<uint32_t>(instances));
  EXPECT_EQ(state->particles_in_use, instances * desc.sparks);
}

}  // namespace

#include "world/effects/kinds/ise_efx_wrapper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "fixtures/effects/ise_library_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "world/effects/kinds/ise_kind_test_support.h"
#include "world/effects/ise_library.h"
#include "world/effects/kinds/ise_recording_listener.h"
#include "world/effects/particles/efx.h"
#include "world/effects/particles/loading/efx_definition.h"
#include "world/effects/particles/loading/efx_directory.h"
#include "world/effects/particles/efx_instances.h"
#include "world/effects/particles/loading/efx_resource_dictionary.h"
#include "world/effects/particles/efx_state.h"

namespace {

constexpr uint32_t effect_hash = 0x5151u;
constexpr uint32_t hand = 0x1001u, foot = 0x1002u, far_away = 0x1003u;

matrix4x4 at(float x, float y, float z) {
  matrix4x4 m;
  m.set_identity();
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

// Named points of the owner: the hand at (1, 2, 3), the foot at (4, 5, 6),
// a point far from the camera that no particle effect of range 50 spawns
// at, and a surface the probe finds only when `surface` is set.
class place_listener : public ise_test::recording_listener {
 public:
  bool surface = true;
  void get_member_po(matrix4x4& out, uint32_t member) override {
    calls.push_back("member " + std::to_string(member));
    if (member == hand) out = at(1, 2, 3);
    if (member == foot) out = at(4, 5, 6);
    if (member == far_away) out = at(900, 0, 0);
  }
  void get_entity_po(matrix4x4& out, uint32_t entity) override {
    calls.push_back("entity " + std::to_string(entity));
    out = at(-7, 0, 0);
  }
  bool probe_surface(matrix4x4& placement, const vector3d& direction, float length) override {
    calls.push_back("probe " + num(direction.y * length));
    if (!surface) return false;
    placement.m[3][1] += direction.y * length;
    return true;
  }
};

// One group-A element whose spawn range is 50 units from the camera (at the
// origin), so a spawn far away is culled and gives no instance.
struct TestEffect {
  FxEffect effect;
  FxElement element;
  explicit TestEffect(int32_t duration_ms) {
    std::memset(this, 0, sizeof *this);
    effect.name = "wrapped";
    effect.hash = effect_hash;
    effect.duration_ms = duration_ms;
    effect.group_a = 1;
    effect.elements = &element;
    const float range = 50.0f;
    std::memcpy(reinterpret_cast<uint8_t*>(&element) + 0x10, &range, 4);
  }
};

class IseEfxWrapper : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_bits = efx_resource_dictionary.random_bits;
    saved_pairs = efx_resource_dictionary.pairs_left;
    efx_init();
    state = efx_get_state();
    ASSERT_NE(state, nullptr);
  }
  void TearDown() override {
    for (Ise::EFX_Wrapper* w : made) delete w;
    for (Ise::EFX_Wrapper* d : definitions) delete d;
    efx_shutdown();
    efx_resource_dictionary.random_bits = saved_bits;
    efx_resource_dictionary.pairs_left = saved_pairs;
  }

  // A loaded definition (owning its members) of the effect, with its
  // attach names and flags, and its live clone, started.
  Ise::EFX_Wrapper* wrapper(std::vector<uint32_t> names = {}, void (*setup)(Ise::EFX_Wrapper&) = nullptr) {
    auto* d = ise_test::kind_definition<Ise::EFX_Wrapper>(0x77);
    d->particle_name = effect_hash;
    d->attach_names = new mash_vector<uint32_t>{};
    for (uint32_t n : names) d->attach_names->push_back(n);
    d->owns_members = 1;
    if (setup != nullptr) setup(*d);
    d->post_unmash();
    definitions.push_back(d);
    auto* w = static_cast<Ise::EFX_Wrapper*>(d->Clone());
    w->SetListener(&listener);
    w->Start();
    made.push_back(w);
    return w;
  }
  // The instance's emission time runs out; its particles (none) are gone.
  void expire() {
    state->time_ms += 100000;
    ++state->frame_number;
    efx_update_all();
  }

  efx_state* state = nullptr;
  place_listener listener;
  std::vector<Ise::EFX_Wrapper*> definitions;
  std::vector<Ise::EFX_Wrapper*> made;
  uint32_t saved_bits = 0, saved_pairs = 0;
};


TEST_F(IseEfxWrapper, WithoutADirectoryEntryNothingSpawnsAndTheWrapperEnds) {
  Ise::EFX_Wrapper* w = wrapper();
  ASSERT_EQ(w->entry, nullptr);
  const uint32_t reserved = state->ring_reserved;
  w->Update(0.1f);
  EXPECT_EQ(w->state, Ise::state_finished);
  EXPECT_EQ(w->instances.count, 0u);
  EXPECT_EQ(state->ring_reserved, reserved);
}

TEST_F(IseEfxWrapper, OneInstanceSpawnsPerAttachNameAtItsFrame) {
  TestEffect effect(500);
  FxEffectDirectoryEntry* entry = efx_directory_add(&effect.effect);
  Ise::EFX_Wrapper* w = wrapper({hand, foot});
  ASSERT_EQ(w->entry, entry);
  EXPECT_EQ(entry->use_count, 2u);  // the definition's and the clone's
  w->Update(0.1f);
  EXPECT_EQ(w->state, Ise::state_stopping);
  ASSERT_EQ(w->instances.count, 2u);
  EXPECT_EQ(w->instances[0]->transform.m[3][0], 1.0f);
  EXPECT_EQ(w->instances[1]->transform.m[3][2], 6.0f);
  EXPECT_EQ(listener.take(), "member 4097|member 4098");
  // It waits while its instances live and ends when they have died out.
  w->Update(0.1f);
  EXPECT_EQ(w->state, Ise::state_stopping);
  expire();
  w->Update(0.1f);
  EXPECT_EQ(w->state, Ise::state_finished);
  EXPECT_EQ(w->instances.count, 0u);
  EXPECT_EQ(w->entry, nullptr);
  EXPECT_EQ(entry->use_count, 1u);
}

TEST_F(IseEfxWrapper, TheSpawnFrameComesFromTheTargetOrThePlacementOffsetAndProbe) {
  TestEffect effect(500);
  efx_directory_add(&effect.effect);
  struct frame_case {
    const char* name;
    void (*setup)(Ise::EFX_Wrapper&);
    bool surface;
    float x, y, z;
    const char* calls;
  };
  const frame_case cases[] = {
      // A target entity's frame is used as it is: no offset, no probe.
      {"target", [](Ise::EFX_Wrapper& d) { d.target_entity = 42; d.offset[0] = 5; d.probe_surface = 1; }, true,
       -7, 0, 0, "entity 42"},
      // The owner has no point of the name: the frame starts as identity.
      {"unfilled", [](Ise::EFX_Wrapper& d) { d.offset[0] = 5; }, true, 5, 0, 0, "member 9"},
      {"probe down", [](Ise::EFX_Wrapper& d) {
         d.probe_surface = 1; d.probe_direction[1] = -1; d.probe_distance = 2; }, true, 0, -2, 0,
       "member 9|probe -2"},
      {"flatten", [](Ise::EFX_Wrapper& d) { d.offset[1] = 5; d.flatten = 1; }, true, 0, 0, 0, "member 9"},
  };
  for (const frame_case& c : cases) {
    Ise::EFX_Wrapper* w = wrapper({9}, c.setup);
    listener.surface = c.surface;
    w->Update(0.1f);
    ASSERT_EQ(w->instances.count, 1u) << c.name;
    ASSERT_NE(w->instances[0], nullptr) << c.name;
    const float* p = w->instances[0]->transform.m[3];
    EXPECT_EQ(p[0], c.x) << c.name;
    EXPECT_EQ(p[1], c.y) << c.name;
    EXPECT_EQ(p[2], c.z) << c.name;
    EXPECT_EQ(listener.take(), c.calls) << c.name;
    w->Stop(1);
  }
}

TEST_F(IseEfxWrapper, AFailedFrameEndsTheWrapperAndRetirementKillsWhatDidSpawn) {
  TestEffect effect(500);
  efx_directory_add(&effect.effect);
  Ise::EFX_Wrapper* w = wrapper({hand, foot}, [](Ise::EFX_Wrapper& d) {
    d.probe_surface = 1;
    d.probe_direction[1] = -1;
    d.probe_distance = 1;
  });
  // The probe of the second name misses: the last spawn's state is 5.
  struct miss_second : place_listener {
    int probes = 0;
    bool probe_surface(matrix4x4& m, const vector3d& d, float l) override {
      return ++probes == 1 && place_listener::probe_surface(m, d, l);
    }
  } missing;
  w->SetListener(&missing);
  w->Update(0.1f);
  EXPECT_EQ(w->state, Ise::state_finished);
  ASSERT_EQ(w->instances.count, 1u);
  FxInstance* first = w->instances[0];
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->transform.m[3][1], 1.0f);  // the hand's 2, probed down by 1
  EXPECT_EQ(efx_instance_count(first), 2u);
  __atomic_add_fetch(&first->refs, 1u, __ATOMIC_SEQ_CST);  // the test's look at it
  w->Stop(1);
  EXPECT_EQ(w->instances.count, 0u);
  EXPECT_EQ(efx_instance_count(first), 1u);  // only the test's look is left
  EXPECT_EQ(first->refs & efx_refs_self, 0u);
  efx_instance_unref(first);
  w->SetListener(&listener);
}

TEST_F(IseEfxWrapper, FollowMovesTheTargetTransformOrWithSnapTheTransform) {
  TestEffect effect(500);
  efx_directory_add(&effect.effect);
  for (uint8_t snap : {0, 1}) {
    Ise::EFX_Wrapper* w = wrapper({hand}, [](Ise::EFX_Wrapper& d) { d.follow = 1; });
    w->snap = snap;
    w->Update(0.1f);
    ASSERT_EQ(w->instances.count, 1u);
    FxInstance* instance = w->instances[0];
    struct moved : place_listener {
      void get_member_po(matrix4x4& out, uint32_t) override { out = at(10, 20, 30); }
    } mover;
    w->SetListener(&mover);
    w->Update(0.1f);
    EXPECT_EQ(instance->transform.m[3][0], snap ? 10.0f : 1.0f) << int(snap);
    EXPECT_EQ(instance->target_transform.m[3][0], snap ? 1.0f : 10.0f) << int(snap);
    // The exclusive lock is given back.
    EXPECT_EQ(instance->refs >> 28, 0u);
    w->SetListener(&listener);
    w->Stop(1);
  }
}

TEST_F(IseEfxWrapper, StopLetsTheParticlesDieOutUnlessItStopsAtOnce) {
  TestEffect effect(500);
  efx_directory_add(&effect.effect);
  struct stop_case {
    const char* name;
    bool at_once;
    uint32_t mode;
    uint32_t state_after;
    uint32_t count_after;  // of the instance, held by the test
  };
  const stop_case cases[] = {
      {"game code: dies out", false, 0, Ise::state_stopping, 2},
      {"stop at once", true, 0, Ise::state_finished, 1},
      {"the manager's retirement", false, 1, Ise::state_finished, 1},
  };
  for (const stop_case& c : cases) {
    Ise::EFX_Wrapper* w =
        wrapper({}, [](Ise::EFX_Wrapper& d) { d.stop_at_once = 0; });
    w->stop_at_once = c.at_once;
    w->Update(0.1f);
    ASSERT_EQ(w->instances.count, 1u);
    FxInstance* instance = w->instances[0];
    __atomic_add_fetch(&instance->refs, 1u, __ATOMIC_SEQ_CST);  // the test's look at it
    w->Stop(c.mode);
    EXPECT_EQ(w->state, c.state_after) << c.name;
    // The self reference is gone either way: it emits no more.
    EXPECT_EQ(instance->refs & efx_refs_self, 0u) << c.name;
    EXPECT_EQ(efx_instance_count(instance), c.count_after) << c.name;
    efx_instance_unref(instance);
    if (c.state_after == Ise::state_stopping) {
      w->Update(0.1f);  // the next finish check sees it dead
      EXPECT_EQ(w->state, Ise::state_finished) << c.name;
    }
  }
}

TEST_F(IseEfxWrapper, ANullInstanceCountsAsDeadInTheFinishCheckAndStop) {
  TestEffect effect(500);
  efx_directory_add(&effect.effect);
  // The far point is outside the element's range: no instance there.
  Ise::EFX_Wrapper* w = wrapper({far_away, hand});
  w->Update(0.1f);
  ASSERT_EQ(w->instances.count, 2u);
  EXPECT_EQ(w->instances[0], nullptr);
  ASSERT_NE(w->instances[1], nullptr);
  EXPECT_EQ(w->state, Ise::state_stopping);
  FxInstance* live = w->instances[1];
  __atomic_add_fetch(&live->refs, 1u, __ATOMIC_SEQ_CST);  // stands for a live particle
  w->Stop(0);
  EXPECT_EQ(w->state, Ise::state_stopping);
  efx_instance_unref(live);  // the particle dies
  w->Update(0.1f);
  EXPECT_EQ(w->state, Ise::state_finished);

  Ise::EFX_Wrapper* lone = wrapper({far_away});
  lone->Update(0.1f);
  EXPECT_EQ(lone->state, Ise::state_finished);
}

TEST_F(IseEfxWrapper, ItPlaysOnItsOwnOnlyForAnEffectThatEmitsForEver) {
  TestEffect ever(0x7FFFFFFF);
  efx_directory_add(&ever.effect);
  EXPECT_TRUE(wrapper()->IsPlaying());
  ever.effect.duration_ms = 500;
  EXPECT_FALSE(wrapper()->IsPlaying());
}

TEST_F(IseEfxWrapper, ACloneHoldsAUseOfTheEntryUntilItGoes) {
  TestEffect effect(500);
  FxEffectDirectoryEntry* entry = efx_directory_add(&effect.effect);
  Ise::EFX_Wrapper* w = wrapper({hand});
  EXPECT_EQ(entry->use_count, 2u);
  auto* copy = static_cast<Ise::EFX_Wrapper*>(w->Clone());
  EXPECT_EQ(entry->use_count, 3u);
  EXPECT_EQ(copy->attach_names, w->attach_names);
  EXPECT_EQ(copy->instances.count, 0u);
  delete copy;
  EXPECT_EQ(entry->use_count, 2u);
  // A loaded list lies in the library data; this one is the test's.
  mash_vector<uint32_t>* names = definitions.back()->attach_names;
  definitions.back()->release_members();
  delete names;
  EXPECT_EQ(entry->use_count, 1u);
}

// A stored wrapper loads with its attach names in place and takes a use of
// its name's entry; releasing its members gives the use back.
TEST_F(IseEfxWrapper, ALoadedWrapperFindsItsEntryAndSpawnsFromAClone) {
  Ise::register_ise_classes();
  TestEffect effect(500);
  FxEffectDirectoryEntry* entry = efx_directory_add(&effect.effect);
  ise_library_writer writer(1);
  writer.efx_wrapper("sparks", effect_hash, {hand, foot});
  fixture_buffer bytes(writer.finish());
  Ise::Library* lib = Ise::ise_library_load(bytes.data(), bytes.size(), 0);
  ASSERT_NE(lib, nullptr);
  auto* def = static_cast<Ise::EFX_Wrapper*>(Ise::ise_library_find(lib, compute_string_hash("sparks")));
  ASSERT_NE(def, nullptr);
  EXPECT_STREQ(def->GetTypeName(), "ise_efx_wrapper");
  EXPECT_EQ(def->entry, entry);
  EXPECT_EQ(entry->use_count, 1u);
  ASSERT_NE(def->attach_names, nullptr);
  ASSERT_EQ(def->attach_names->count, 2u);
  EXPECT_EQ((*def->attach_names)[1], foot);
  EXPECT_EQ(def->instances.count, 0u);

  auto* w = static_cast<Ise::EFX_Wrapper*>(def->Clone());
  made.push_back(w);
  w->SetListener(&listener);
  w->Start();
  w->Update(0.1f);
  ASSERT_EQ(w->instances.count, 2u);
  EXPECT_EQ(w->instances[1]->transform.m[3][0], 4.0f);
  w->Stop(1);
  EXPECT_EQ(entry->use_count, 1u);
  // What a library that owns its contents does to each at its teardown.
  def->release_members();
  EXPECT_EQ(entry->use_count, 0u);
  EXPECT_EQ(def->attach_names, nullptr);
  Ise::ise_library_teardown(lib);
}

}  // namespace

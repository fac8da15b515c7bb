#include "world/effects/kinds/ise_tentacle_orbiter_spawner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "fixtures/effects/ise_library_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "world/effects/kinds/ise_kind_test_support.h"
#include "world/effects/ise_library.h"
#include "world/effects/ise_manager.h"
#include "world/effects/kinds/ise_recording_listener.h"
#include "world/effects/ise_test_effects.h"

namespace {

using P = Ise::ise_tentacle_orbiter_params_record;
using lines = std::vector<std::string>;
Ise::Manager* manager() { return Ise::Manager::instance(); }
uint32_t h(const char* s) { return compute_string_hash(s); }

// A name list over the fixture's own storage; names are 1, 2, 3, ...
struct name_list {
  uint32_t storage[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  mash_vector<uint32_t> v{};
  explicit name_list(uint32_t n) {
    v.data = storage;
    v.count = v.capacity = n;
  }
  ~name_list() {
    v.data = nullptr;
    v.count = v.capacity = 0;
  }
};

void set_f32(P& p, size_t at, float v) { std::memcpy(reinterpret_cast<uint8_t*>(&p) + at, &v, 4); }

class IseOrbiterSpawner : public ::testing::Test {
 protected:
  void SetUp() override {
    manager()->clear_effects();
    def = lib.add(ise_test::kind_definition<Ise::TentacleOrbiterSpawner>(h("orbs")));
    ::new (&def->params) P();
    def->names = &list.v;
    def->passes = 1;
    def->set_handle = -2;
  }
  void TearDown() override { manager()->clear_effects(); }
  void setup(uint32_t flags, bool sustained, float duration, float respawn_min, float respawn_range = 0) {
    def->params.set_u32_at(424, flags);
    def->params.block().persistent = sustained ? 1 : 0;
    set_f32(def->params, 432, duration);
    set_f32(def->params, 372, respawn_min);
    set_f32(def->params, 376, respawn_range);
  }
  Ise::TentacleOrbiterSpawner* spawn(Ise::Listener* l) {
    return static_cast<Ise::TentacleOrbiterSpawner*>(manager()->create_effect(h("orbs"), l, 1));
  }
  lines run(int frames) {
    lines out;
    for (int i = 0; i < frames; ++i) {
      manager()->update(0.25f);
      out.push_back(listener.take());
    }
    return out;
  }

  ise_test::run_time_library lib;
  name_list list{5};
  Ise::TentacleOrbiterSpawner* def = nullptr;
  ise_test::recording_listener listener;
};

// The rules that need no random numbers, on lists of 5, 1 and 0 names: the
// pair by pass keeps its second name inside an odd list; the pair rules on
// one name and every rule on an empty list pick what the flagless rule does.
TEST_F(IseOrbiterSpawner, PickRulesByPass) {
  struct row {
    uint32_t flags;
    uint32_t n;
    int32_t pass;
    uint32_t a, b;
  } rows[] = {
      {0, 5, 0, 1, 2},        {0, 1, 3, 1, 1},
      {0, 0, 0, 0, 0},        {P::pick_by_pass, 5, 0, 1, 1},
      {P::pick_by_pass, 5, 7, 3, 3},
      {P::pick_pair_by_pass, 5, 0, 1, 2},
      {P::pick_pair_by_pass, 5, 1, 3, 4},
      {P::pick_pair_by_pass, 5, 2, 5, 5},  // k = 4: k + 1 would be past the list
      {P::pick_pair_by_pass, 5, 3, 2, 3},
      {P::pick_pair_by_pass, 1, 0, 1, 1},
      {P::pick_random_pair, 1, 0, 1, 1},
      {P::pick_one_random, 0, 0, 0, 0},    {P::pick_two_random, 0, 0, 0, 0},
      {P::pick_random_pair, 0, 0, 0, 0},   {P::pick_by_pass, 0, 2, 0, 0},
      {P::pick_pair_by_pass, 0, 1, 0, 0},  {P::pick_random_at_placement, 0, 0, 0, 0},
      {P::pick_by_pass | P::pick_pair_by_pass, 5, 1, 2, 2},  // the lower bit wins
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::to_string(r.flags) + " n=" + std::to_string(r.n) + " pass " + std::to_string(r.pass));
    def->params.set_u32_at(424, r.flags);
    list.v.count = r.n;
    uint32_t a = 99, b = 99;
    def->Pick(r.pass, a, b);
    EXPECT_EQ(a, r.a);
    EXPECT_EQ(b, r.b);
  }
}

// The random rules read the C generator in their order.
TEST_F(IseOrbiterSpawner, PickRulesByRandomNumbers) {
  list.v.count = 6;
  auto draws = [](unsigned seed, int k) {
    std::srand(seed);
    std::vector<uint32_t> r;
    for (int i = 0; i < k; ++i) r.push_back(static_cast<uint32_t>(std::rand()));
    return r;
  };
  uint32_t a, b;
  std::vector<uint32_t> r = draws(11, 2);
  def->params.set_u32_at(424, P::pick_one_random);
  std::srand(11);
  def->Pick(0, a, b);
  EXPECT_EQ(a, 1 + r[0] % 6);
  EXPECT_EQ(b, a);
  def->params.set_u32_at(424, P::pick_two_random | P::pick_by_pass);
  std::srand(11);
  def->Pick(0, a, b);
  EXPECT_EQ(a, 1 + r[0] % 6);
  EXPECT_EQ(b, 1 + r[1] % 6);
  def->params.set_u32_at(424, P::pick_random_pair);
  std::srand(11);
  def->Pick(0, a, b);
  EXPECT_EQ(a, 1 + 2 * (r[0] % 3));
  EXPECT_EQ(b, a + 1);
  // At placement: a random second name, no first, and the placement's
  // position row copied into the block's second settings group.
  matrix4x4 at;
  at.set_identity();
  at.m[3][0] = 4.0f;
  at.m[3][1] = 5.0f;
  at.m[3][2] = 6.0f;
  def->SetMatrix(at);
  def->params.set_u32_at(424, P::pick_random_at_placement);
  std::srand(11);
  def->Pick(0, a, b);
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 1 + r[0] % 6);
  EXPECT_EQ(def->params.block().attach_offset_a.y, 5.0f);
  EXPECT_EQ(def->params.f32_at(44), 1.0f);

  set_f32(def->params, 372, 0.5f);
  set_f32(def->params, 376, 2.0f);
  std::srand(11);
  EXPECT_EQ(def->RandomInterval(), 0.5f + static_cast<float>(r[0]) * 3.0518509e-05f * 2.0f);
}

// One pass and state 5 in the first update; the set stays until the
// retirement's stop in the next.
TEST_F(IseOrbiterSpawner, NotSustainedSpawnsOnceAndGoesWithItsRetirement) {
  setup(0, false, 0.0f, 1.0f);
  def->stop_sound = 77;
  Ise::Effect* e = spawn(&listener);
  EXPECT_FALSE(e->IsPlaying());
  EXPECT_EQ(run(1), (lines{"orbit+ 1 2 -> 1"}));
  EXPECT_EQ(e->state, Ise::state_finished);
  EXPECT_EQ(run(1), (lines{"stop-sound 77|orbit- 1"}));
  EXPECT_TRUE(manager()->active_effects().empty());
}

// Sustained with duration 0: respawns every interval (0.6 s: the third
// 0.25 s frame) until stopped; Stop takes the set away.
TEST_F(IseOrbiterSpawner, SustainedRespawnsOnItsIntervalUntilStopped) {
  setup(P::pick_by_pass, true, 0.0f, 0.6f);
  list.v.count = 2;
  Ise::TentacleOrbiterSpawner* e = spawn(&listener);
  EXPECT_TRUE(e->IsPlaying());
  EXPECT_EQ(run(6), (lines{"orbit+ 1 1 -> 1", "", "orbit~ 1 1 1", "", "", "orbit~ 1 1 1"}));
  EXPECT_EQ(e->state, Ise::state_running);
  e->Stop(0);
  EXPECT_EQ(listener.take(), "orbit- 1");
  EXPECT_EQ(e->state, Ise::state_finished);
  EXPECT_EQ(e->set_handle, -2);
}

TEST_F(IseOrbiterSpawner, TheDurationStopsIt) {
  setup(0, true, 0.5f, 10.0f);
  Ise::Effect* e = spawn(&listener);
  EXPECT_EQ(run(2), (lines{"orbit+ 1 2 -> 1", "orbit- 1"}));
  EXPECT_EQ(e->state, Ise::state_finished);
}

// A spawn that keeps no set (a negative handle) is not renewed.
TEST_F(IseOrbiterSpawner, RespawnsOnlyWhileASetExists) {
  setup(0, true, 0.0f, 0.1f);
  listener.refuse = true;
  Ise::Effect* e = spawn(&listener);
  EXPECT_EQ(run(3), (lines{"orbit+ 1 2 -> -2", "", ""}));
  e->Stop(0);
  EXPECT_EQ(listener.take(), "");
}

// One tentacle per pass: the block's three tentacles become three passes
// of one, at start and at every respawn.
TEST_F(IseOrbiterSpawner, OneTentaclePerPass) {
  setup(P::pick_one_per_pass | P::pick_by_pass, true, 0.0f, 0.3f);
  def->params.block().strand_count = 3;
  Ise::TentacleOrbiterSpawner* e = spawn(&listener);
  EXPECT_EQ(run(2), (lines{"orbit+ 1 1 -> 1|orbit~ 1 2 2|orbit~ 1 3 3", "orbit~ 1 1 1|orbit~ 1 2 2|orbit~ 1 3 3"}));
  EXPECT_EQ(e->passes, 3);
  EXPECT_EQ(e->params.block().strand_count, 1u);
  EXPECT_EQ(listener.last_orbiter, &e->params.block());
  EXPECT_EQ(def->params.block().strand_count, 3u);  // the definition keeps its own
}

TEST_F(IseOrbiterSpawner, WithoutListener) {
  setup(0, true, 0.0f, 0.1f);
  Ise::Effect* e = spawn(nullptr);
  manager()->update(0.25f);
  EXPECT_EQ(e->state, Ise::state_running);
  e->Stop(0);
  EXPECT_EQ(e->state, Ise::state_finished);
}

// Written by the library writer: the block and the name list load in
// place; a clone shares the list, keeps no set, makes one pass and leaves
// the reserved words alone.
TEST_F(IseOrbiterSpawner, AWrittenSpawnerLoadsAndClones) {
  ise_test::register_probe();
  ise_library_writer w(1);
  const std::vector<uint32_t> names = {h("left_hand"), h("right_hand")};
  w.orbiter_spawner("web", P::pick_random_pair, true, 2.0f, 0.5f, 0.25f, 4, &names, h("no_such_material"));
  fixture_buffer bytes(w.finish());
  Ise::Library* library = Ise::ise_library_load(bytes.data(), bytes.size(), h("webs"));
  ASSERT_NE(library, nullptr);
  auto* web = static_cast<Ise::TentacleOrbiterSpawner*>(Ise::ise_library_find(library, h("web")));
  ASSERT_NE(web, nullptr);
  EXPECT_TRUE(web->params.is_a(h("ise_tentacle_orbiter_params")));
  EXPECT_EQ(web->params.pick_flags(), P::pick_random_pair);
  EXPECT_EQ(web->params.duration(), 2.0f);
  EXPECT_TRUE(web->params.sustained());
  EXPECT_EQ(web->params.block().strand_count, 4u);
  EXPECT_EQ(web->params.u32_at(448), 0u);  // no such material loaded
  ASSERT_NE(web->names, nullptr);
  ASSERT_EQ(web->names->count, 2u);
  EXPECT_EQ(web->names->data[1], h("right_hand"));
  web->params.set_u32_at(4, 0x1234);  // a reserved word clones leave out

  manager()->register_library(library);
  auto* e = static_cast<Ise::TentacleOrbiterSpawner*>(manager()->create_effect(h("web"), &listener, 1));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->names, web->names);
  EXPECT_EQ(e->set_handle, -2);
  EXPECT_EQ(e->passes, 1);
  EXPECT_EQ(e->params.u32_at(4), 0u);
  EXPECT_EQ(e->params.respawn_range(), 0.25f);
  manager()->update(0.25f);
  EXPECT_EQ(listener.take(), "orbit+ " + std::to_string(h("left_hand")) + " " + std::to_string(h("right_hand")) +
                                 " -> 1");
  manager()->clear_effects();
  manager()->unregister_library(library);
  Ise::ise_library_teardown(library);
}

}  // namespace

/*
 * Runs the proportional orb native on a test script thread and checks the orbs that come out of
 * the hero's experience interface. The fixture installs its own reward and game services: one
 * records each requested orb in g_orbs, the other hands out g_hero. A test therefore sets g_hero,
 * makes the call and reads g_orbs.
 */
#include "natives/progression_natives.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/effects/ise_effect_services.h"
#include "interfaces/rpg/reward_services.h"
#include "interfaces/rpg/rpg_interface.h"
#include "script/library/script_native_test_support.h"

namespace {

struct orb {
  float amount;
  int32_t kind;
  vector3d start;
};
std::vector<orb> g_orbs;
entity_base* g_hero = nullptr;

class ProgressionNatives : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    g_orbs.clear();
    // Tests point this at an entity on their own stack, so each one has to start from null.
    g_hero = nullptr;
    reward_services r{};
    r.spawn_reward_orb = [](entity_base*, float amount, int32_t kind, const vector3d& start, uint32_t) {
      g_orbs.push_back({amount, kind, start});
      return true;
    };
    rewards_installed = std::make_unique<scoped_install<reward_services>>(rewards, r);
    ise_game_services g{};
    g.hero = [] { return g_hero; };
    game_installed = std::make_unique<scoped_install<ise_game_services>>(ise_game, g);
  }
  void TearDown() override {
    // The services come off in reverse order of installation, while the world fixture is still up.
    game_installed.reset();
    rewards_installed.reset();
    world_fixture::TearDown();
  }
  void call(float amount, uint32_t handle, const vector3d& offset) {
    std::unique_ptr<script_library_function> native;
    for (const script_core_native& entry : progression_natives())
      if (std::string(entry.name) == "slf__create_proportional_orbs__num__entity__vector3d__t")
        native.reset(entry.make(nullptr));
    ASSERT_NE(native, nullptr);
    native_test_thread t;
    // The marker word lies beneath the arguments. Finding it alone afterwards shows that the
    // native popped exactly its own slots and pushed no result.
    t.word(0x5A5A5A5A).num(amount).word(handle).vector(offset);
    EXPECT_TRUE(t.call(native.get()));
    EXPECT_EQ(t.words(), std::vector<uint32_t>{0x5A5A5A5A});
  }
  std::unique_ptr<scoped_install<reward_services>> rewards_installed;
  std::unique_ptr<scoped_install<ise_game_services>> game_installed;
};

// The offset is a point in the entity's frame while the entity lives, a
// world point once its handle no longer resolves; the orbs are of the
// proportional kind, in pieces of at most 20.
TEST_F(ProgressionNatives, OrbsStartAtTheEntitysPointOrAtTheWorldPointWhenItIsGone) {
  entity hero(string_hash("hero"), 0);
  g_hero = &hero;
  // The native reaches experience only through this interface; a hero without it gets no orbs.
  interface_table_get_or_create(&hero, interface_type_rpg, []() -> generic_interface* { return new rpg_interface(); });

  uint32_t gone = 0;
  {
    entity source(string_hash("source"), 0);
    source.set_rel_position(vector3d(10, 0, 0));
    call(45.0f, source.handle, vector3d(0, 1, 0));
    // The handle is kept past the block, whose end destroys the entity.
    gone = source.handle;
  }
  // 45 in pieces of at most 20 needs three orbs. Each starts at (10, 0, 0) + (0, 1, 0) = (10, 1,
  // 0).
  ASSERT_EQ(g_orbs.size(), 3u);
  for (const orb& o : g_orbs) {
    EXPECT_EQ(o.kind, 3);
    EXPECT_FLOAT_EQ(o.start.x, 10.0f);
    EXPECT_FLOAT_EQ(o.start.y, 1.0f);
  }
  EXPECT_FLOAT_EQ(g_orbs[0].amount + g_orbs[1].amount + g_orbs[2].amount, 45.0f);

  g_orbs.clear();
  // 5 fits in one piece, and x is now 0, not 10, because the offset is used unchanged.
  call(5.0f, gone, vector3d(0, 1, 0));
  ASSERT_EQ(g_orbs.size(), 1u);
  EXPECT_FLOAT_EQ(g_orbs[0].start.x, 0.0f);
  EXPECT_FLOAT_EQ(g_orbs[0].start.y, 1.0f);
}

TEST_F(ProgressionNatives, NoHeroOrAHeroWithoutExperienceMakesNoOrbs) {
  // g_hero is still null here; the second call has a hero but no experience interface.
  call(20.0f, 0, vector3d(0, 0, 0));
  entity hero(string_hash("hero"), 0);
  g_hero = &hero;
  call(20.0f, 0, vector3d(0, 0, 0));
  EXPECT_TRUE(g_orbs.empty());
}

}  // namespace

#include "world/effects/ise_container.h"

#include <gtest/gtest.h>

#include "world/interfaces_world_link.h"
#include "core/strings/string_hash.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/effects/ise_effect_services.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/runtime/entity_interface_test_support.h"
#include "world/effects/ise_manager.h"
#include "world/effects/ise_test_effects.h"

namespace {

using ise_test::log;
using ise_test::Probe;

uint32_t h(const char* name) { return compute_string_hash(name); }
Ise::Manager* manager() { return Ise::Manager::instance(); }

class IseContainer : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    manager()->clear_effects();
    log().clear();
    lib.add(ise_test::definition(h("spark"), 's'));
    lib.add(ise_test::definition(h("smoke"), 'k'));
    interfaces_world_install();
    ise_interface_services_install();
  }
  void TearDown() override {
    ise_interface_services_remove();
    interfaces_world_reset();
    manager()->clear_effects();
    log().clear();
    world_fixture::TearDown();
  }
  ise_test::run_time_library lib;
  ise_test::sound_listener owner, other;
};

// The held effect carries the id, the listener (the given one, else the
// default), the user value, the matrix and the attachment.
TEST_F(IseContainer, SpawnStartsTheEffectUnderTheIdWithItsSettings) {
  Ise::Container c(&owner, 4);
  EXPECT_EQ(c.spawn(5, h("spark"), nullptr, 0, 7, nullptr), 5u);
  EXPECT_EQ(c.spawn(6, h("smoke"), nullptr, 0, 0, &other), 6u);
  EXPECT_EQ(c.spawn(8, h("nothing_loaded"), nullptr, 0, 0, nullptr), 0u);
  EXPECT_EQ(c.size(), 2);
  Ise::Effect* spark = c.find(5);
  ASSERT_NE(spark, nullptr);
  EXPECT_EQ(spark->id, 5u);
  EXPECT_EQ(spark->listener, &owner);
  EXPECT_EQ(spark->user_value, 7u);
  EXPECT_EQ(spark->callbacks, &c);
  EXPECT_EQ(spark->state, Ise::state_started);
  EXPECT_EQ(c.find(6)->listener, &other);
  EXPECT_EQ(c.find(8), nullptr);
  EXPECT_EQ(manager()->active_effects().size(), 2u);
}

TEST_F(IseContainer, AFullContainerRefusesAndLeavesWhatItHoldsAlone) {
  Ise::Container c(&owner, 2);
  c.spawn(1, h("spark"), nullptr, 0, 0, nullptr);
  c.spawn(2, h("smoke"), nullptr, 0, 0, nullptr);
  EXPECT_EQ(c.spawn(3, h("spark"), nullptr, 0, 0, nullptr), 0u);
  EXPECT_EQ(c.size(), 2);
  EXPECT_EQ(manager()->active_effects().size(), 2u);
  EXPECT_EQ(c.find(1)->state, Ise::state_started);
  EXPECT_EQ(c.find(2)->state, Ise::state_started);
}

// A stopped effect still counts against the capacity until the manager's
// next update releases it; the release moves the last entry into its place.
TEST_F(IseContainer, ReleaseSwapsTheLastEntryIntoTheFreedPlace) {
  Ise::Container c(&owner, 3);
  c.spawn(1, h("spark"), nullptr, 0, 0, nullptr);
  c.spawn(2, h("smoke"), nullptr, 0, 0, nullptr);
  c.spawn(3, h("spark"), nullptr, 0, 0, nullptr);
  Ise::Effect* third = c.find(3);
  c.stop(99);  // not held: nothing
  c.stop(1);
  EXPECT_EQ(c.size(), 3);
  EXPECT_EQ(c.spawn(4, h("spark"), nullptr, 0, 0, nullptr), 0u);
  manager()->update(0.0f);
  ASSERT_EQ(c.size(), 2);
  EXPECT_EQ(c.ids[0], 3u);
  EXPECT_EQ(c.effects[0], third);
  EXPECT_EQ(c.ids[1], 2u);
  EXPECT_EQ(c.spawn(4, h("spark"), nullptr, 0, 0, nullptr), 4u);
}

TEST_F(IseContainer, StopAllAsksEveryEffectAndKeepsThemHeld) {
  Ise::Container c(&owner, 3);
  c.spawn(1, h("spark"), nullptr, 0, 0, nullptr);
  c.spawn(2, h("smoke"), nullptr, 0, 0, nullptr);
  log().clear();
  c.stop_all();
  EXPECT_EQ(log(), (std::vector<std::string>{"s stop 0", "k stop 0"}));
  EXPECT_EQ(c.size(), 2);
  manager()->update(0.0f);
  EXPECT_EQ(c.size(), 0);
}

// The removed effects are retired without calling back, the container is
// empty at once, and their deletion on the next update leaves it alone.
TEST_F(IseContainer, KillAllSendsNoReleaseAndEmptiesAtOnce) {
  struct counting : Ise::Container {
    using Ise::Container::Container;
    void OnReleased(Ise::Effect* e) override {
      ++releases;
      Ise::Container::OnReleased(e);
    }
    int releases = 0;
  } c(&owner, 3);
  c.spawn(1, h("spark"), nullptr, 0, 0, nullptr);
  c.spawn(2, h("smoke"), nullptr, 0, 0, nullptr);
  c.kill_all();
  EXPECT_EQ(c.size(), 0);
  EXPECT_TRUE(manager()->active_effects().empty());
  manager()->update(0.0f);
  EXPECT_EQ(c.releases, 0);
  EXPECT_EQ(manager()->retired_count(), 0u);
}

TEST_F(IseContainer, DestructionTakesItsEffectsOutOfTheManager) {
  {
    Ise::Container c(&owner, 2);
    c.spawn(1, h("spark"), nullptr, 0, 0, nullptr);
  }
  EXPECT_TRUE(manager()->active_effects().empty());
  manager()->update(0.0f);  // nothing calls back into the gone container
  EXPECT_EQ(manager()->retired_count(), 0u);
}

// The entity's effect calls run through the installed container: the
// ninth effect is refused while eight play, a stop frees a place on the
// manager's next update.
TEST_F(IseContainer, AnEntitysEffectsLiveInItsContainer) {
  entity e;
  uint32_t ids[8];
  for (uint32_t& id : ids) id = e.add_ise_effect_on(h("spark"), string_hash());
  EXPECT_EQ(ids[7], 8u);
  EXPECT_EQ(e.add_ise_effect_on(h("spark"), string_hash()), 0u);
  EXPECT_EQ(e.add_ise_effect_on(h("unknown"), string_hash()), 0u);
  e.stop_ise_effect(ids[3]);
  auto* iface = static_cast<ise_interface*>(entity_get_interface(&e, interface_type_ise));
  ASSERT_NE(iface, nullptr);
  EXPECT_EQ(iface->container->size(), 8);
  manager()->update(0.0f);
  EXPECT_EQ(iface->container->size(), 7);
  EXPECT_EQ(iface->container->find(ids[0])->listener, iface->listener);
  EXPECT_NE(e.add_ise_effect_on(h("smoke"), string_hash()), 0u);
}

}  // namespace

#include "world/effects/ise_container.h"

#include <gtest/gtest.h>

#include "core/strings/string_hash.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/effects/ise_effect_services.h"
#include "interfaces/effects/ise_interface.h"

namespace {

uint32_t h(const char* name) { return compute_string_hash(name); }

class IseContainer : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    ise_known_effects_add(h("spark"));
    ise_known_effects_add(h("smoke"));
    ise_container_services_install();
    ise_interface_services_install();
  }
  void TearDown() override {
    ise_interface_services_remove();
    ise_container_services_remove();
    ise_known_effects_clear();
    world_fixture::TearDown();
  }
};

TEST_F(IseContainer, SpawnsKnownNamesUpToItsCapacityAndRecordsSpawnsAndStops) {
  ise_interface::IseEntityBaseListener callbacks(nullptr), other(nullptr);
  Ise::Container c(&callbacks, 2);
  matrix4x4 offset;
  offset.set_identity();
  offset.m[3][1] = 2.0f;
  EXPECT_EQ(c.spawn(5, h("spark"), 0, &offset, 7, h("hand"), nullptr), 5u);
  EXPECT_EQ(c.spawn(6, h("nothing_loaded"), 0, nullptr, 0, 0, nullptr), 0u);
  EXPECT_EQ(c.spawn(6, h("smoke"), 0, nullptr, 0, 0, &other), 6u);
  EXPECT_EQ(c.spawn(7, h("smoke"), 0, nullptr, 0, 0, nullptr), 0u);  // full
  const Ise::Container::instance* spark = c.find(5);
  ASSERT_NE(spark, nullptr);
  EXPECT_EQ(spark->listener, &callbacks);
  EXPECT_EQ(spark->attach_value, 7u);
  EXPECT_EQ(spark->attach_member, h("hand"));
  EXPECT_FLOAT_EQ(spark->offset_po.m[3][1], 2.0f);
  EXPECT_EQ(c.find(6)->listener, &other);
  c.stop(99);  // not held: nothing
  c.stop(5);
  EXPECT_EQ(c.count(), 1u);
  EXPECT_EQ(c.spawn(7, h("smoke"), 0, nullptr, 0, 0, nullptr), 7u);  // room again
  c.kill_all();
  EXPECT_EQ(c.count(), 0u);
  using r = Ise::Container::record;
  ASSERT_EQ(c.log.size(), 6u);
  EXPECT_EQ(c.log[2].kind, r::stopped);
  EXPECT_EQ(c.log[2].id, 5u);
  EXPECT_EQ(c.log[4].kind, r::killed);
}

// The entity's effect calls run through the installed container: the
// ninth effect is refused while eight play, and a stop frees a place.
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
  EXPECT_EQ(iface->container->count(), 7u);
  EXPECT_NE(e.add_ise_effect_on(h("smoke"), string_hash()), 0u);
}

}  // namespace

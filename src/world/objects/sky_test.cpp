/*
 * Exercises the shared current-sky pointer through making, loading and releasing two skies. Both
 * tests rely on the handle table that the fixture sets up before a sky is made.
 */
#include "world/objects/sky.h"

#include <gtest/gtest.h>

#include "entity/handles/entity_handle.h"
#include "entity/model/services/entity_world_services.h"
#include "physics/collision/queries/query_test_support.h"
#include "entity/scene_entity_container.h"

namespace {

class SkyRegistration : public ::testing::Test {
 protected:
  void SetUp() override { entity_handle_table_init(); }
  // The handle table is freed last, after the entity worlds and regions have been reset.
  void TearDown() override {
    entity_world.reset();
    entity_regions.reset();
    scene_entity_world.reset();
    entity_handle_table_free();
  }
};

TEST_F(SkyRegistration, TheSkyLoadedLastIsCurrentAndAnyReleaseClearsIt) {
  sky* dawn = query_test::make_in_place<sky>();
  sky* dusk = query_test::make_in_place<sky>();
  // Made over plain memory, not a pack's image: nothing to give back on release.
  for (sky* s : {dawn, dusk}) s->flags2 |= entity_base::flags2_image_not_owned;
  // Making a sky publishes nothing; that waits for post_unmash.
  EXPECT_EQ(current_sky(), nullptr);
  dawn->post_unmash();
  EXPECT_EQ(current_sky(), dawn);
  dusk->post_unmash();
  EXPECT_EQ(current_sky(), dusk);
  dawn->release_members();  // not the current one: still clears it
  EXPECT_EQ(current_sky(), nullptr);
  dusk->release_members();
  EXPECT_EQ(current_sky(), nullptr);
  query_test::drop_in_place(dawn);
  query_test::drop_in_place(dusk);
}

TEST_F(SkyRegistration, MakingASkyClearsTheCurrentOneUntilItsOwnLoadFinishes) {
  sky* dawn = query_test::make_in_place<sky>();
  dawn->flags2 |= entity_base::flags2_image_not_owned;
  dawn->post_unmash();
  // Asserted because the null check after the second sky is made proves nothing unless a current
  // sky existed first.
  ASSERT_EQ(current_sky(), dawn);
  sky* dusk = query_test::make_in_place<sky>();
  dusk->flags2 |= entity_base::flags2_image_not_owned;
  // Nothing falls back to dawn, though it is still loaded: the pointer remembers no earlier sky.
  EXPECT_EQ(current_sky(), nullptr);
  dusk->post_unmash();
  EXPECT_EQ(current_sky(), dusk);
  dusk->release_members();
  dawn->release_members();
  query_test::drop_in_place(dawn);
  query_test::drop_in_place(dusk);
}

}  // namespace

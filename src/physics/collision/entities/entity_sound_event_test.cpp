#include "physics/collision/entities/entity_sound_event.h"

#include <gtest/gtest.h>

#include "entity/actor/actor_services.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_test_support.h"
#include "entity/model/services/entity_interface_services.h"

namespace {

uint32_t g_posted = 0;

class entity_sound : public entity_test::world_fixture {};

TEST_F(entity_sound, PostsOnlyThroughASoundInterface) {
  entity_interface_services s = entity_interfaces();
  s.sound_post_event = [](entity_base*, uint32_t name) { g_posted = name; };
  scoped_install<entity_interface_services> on(entity_interfaces, s);
  entity_base e(string_hash("sounding"), 0);
  g_posted = 0;
  EXPECT_FALSE(entity_post_sound_event(&e, 0x1234));
  EXPECT_EQ(g_posted, 0u);
  entity_interface_table table;
  table.mask = 1u << interface_type_sound;
  e.interfaces = &table;
  EXPECT_TRUE(entity_post_sound_event(&e, 0x1234));
  EXPECT_EQ(g_posted, 0x1234u);
  // The table was declared after the entity and is destroyed first, so the pointer must not
  // outlive it.
  e.interfaces = nullptr;
}

}  // namespace

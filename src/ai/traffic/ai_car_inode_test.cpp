#include "ai/traffic/ai_car_inode.h"

#include <gtest/gtest.h>

#include <memory>

#include "ai/core/ai_actor_test_support.h"
#include "ai/core/ai_core.h"
#include "entity/events/event_registry.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/handles/entity_handle.h"

namespace {

// The car module sits in kind 7 of its core; its car resolves while the
// car lives, and neither no car nor a car gone from the world gives one.
class AiCarInode : public ::testing::Test {
 protected:
  void SetUp() override {
    entity_handle_table_init();
    event_registry_setup();
  }
  void TearDown() override {
    moved_entity_list_process();
    event_registry_shutdown();
    entity_handle_table_free();
  }
};

TEST_F(AiCarInode, TheCarResolvesOnlyWhileItLives) {
  ai_test::ai_actor driver("driver");
  auto* module = new ai_car_inode();
  ASSERT_EQ(driver.core->add_inode(module), module);
  EXPECT_EQ(module->get_kind(), ai_car_inode::module_kind);
  EXPECT_EQ(ai_car_of(driver.core), module);
  EXPECT_EQ(ai_car_of(nullptr), nullptr);
  ai_test::ai_actor walker("walker");
  EXPECT_EQ(ai_car_of(walker.core), nullptr);

  EXPECT_EQ(module->get_car_entity(), nullptr);
  auto car = std::make_unique<ai_test::ai_actor>("car");
  ASSERT_NE(car->handle, 0u);
  module->car = car->handle;
  EXPECT_EQ(module->get_car_entity(), car.get());
  car.reset();
  EXPECT_EQ(module->get_car_entity(), nullptr);
}

}  // namespace

#include "ai/pathfinding/pathfinder_obstacle_manager.h"

#include <gtest/gtest.h>

#include "ai/resources/ai_resource_handlers.h"
#include "ai/resources/default_values.h"
#include "core/strings/string_hash.h"
#include "fixtures/default_values_writer.h"
#include "fixtures/pack_writer.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/handlers/resource_handler.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"
#include "resources/params/param_values.h"

namespace {

uint32_t h(const char* s) { return compute_string_hash(s); }

TEST(PathfinderObstacleManager, TheDefaultListIsFetchedOnFirstUseAndKept) {
  bind_param_mash_classes();
  register_mash_classes();
  resource_handler_table_reset();
  install_ai_resource_handlers();
  {
    pack_writer w;
    w.add("dvx_default_obstacle_list", default_values_resource_type,
          default_values_image({als_param_desc::of_int("car_industrial", 1)}));
    pack_test::loaded_pack pack(w);
    {
      resource_context_scope scope(&pack.slot);
      ASSERT_NE(pack.slot.directory, nullptr);
      ASSERT_FALSE(pack.slot.load_step(nullptr));
    }
    pathfinder_obstacle_manager manager;
    // No context current: nothing found, and nothing kept.
    EXPECT_EQ(manager.get_default_list(), nullptr);
    const default_values* list = nullptr;
    {
      resource_context_scope scope(&pack.slot);
      list = manager.get_default_list();
      ASSERT_NE(list, nullptr);
      EXPECT_EQ(list->get_int(h("car_industrial")), 1);
    }
    // Kept: answered outside the context too.
    EXPECT_EQ(manager.get_default_list(), list);
    pack.slot.unload_step(nullptr);
  }
  resource_handler_table_reset();
}

}  // namespace

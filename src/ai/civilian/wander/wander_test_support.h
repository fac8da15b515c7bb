#pragma once
// A wandering ped for the tests of the wander module and the ped states:
// an actor with a core, a wander module and a fear module, standing at the
// origin facing +z and drawn this frame; and a fixture whose hero is the
// entity a test names (none by default).

#include <gtest/gtest.h>

#include "ai/behaviours/fear_inode.h"
#include "ai/civilian/attraction_points.h"
#include "ai/civilian/wander/wander_module.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/targets/ai_simple_target.h"
#include "ai/transitions/transition_test_support.h"
#include "entity/model/entity_test_support.h"

namespace wander_test {

struct ped : transition_test::subject {
  explicit ped(const char* name = "ped") : subject(name) {
    a.core->alive = 1;
    a.flags |= entity_base::flag_visible;
    a.set_culled(false);
    wander = static_cast<ai_wander_inode*>(a.core->add_inode(new ai_wander_inode()));
    fear = static_cast<std_fear_inode*>(a.core->add_inode(new std_fear_inode()));
  }
  void at(const vector3d& p) { a.set_abs_position(p); }
  ai_wander_inode* wander;
  std_fear_inode* fear;
};

inline uint32_t g_hero_handle = 0;
inline uint32_t hero_handle() { return g_hero_handle; }

class fixture : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    install_actor_ai_services();
    bind_wander_module_mash_class();
    bind_fear_inode_mash_class();
    spectacle_table_clear();
    ai_set_hero_handle_source(hero_handle);
  }
  void TearDown() override {
    spectacle_table_clear();
    destroy_hero_target();
    ai_set_hero_handle_source(nullptr);
    g_hero_handle = 0;
    world_fixture::TearDown();
  }
};

}  // namespace wander_test

// Test support for the controllers and the sense and command classes: a
// slim test world (the entity world with the frame number starting at 1, the
// AI classes bound, a slim manager for the delayed commands), AI actors with
// a basic AI node and ready main controllers, and a fight group standing in
// for the real groups (fight_group), so these tests need no fight director.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/actor_core/info_node.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/modules/manip_watch_inode.h"
#include "ai/slim/runtime/controllers.h"
#include "ai/slim/runtime/slim_machine_test_support.h"
#include "ai/slim/runtime/slim_manager.h"
#include "ai/slim/slim_machines.h"
#include "entity/model/entity_test_support.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/params/param_values.h"

namespace slim_test {

// Words standing in for the hosting AI state and the animation node: the
// controllers only keep and compare them.
inline enhanced_state* fake_host() {
  static char host;
  return reinterpret_cast<enhanced_state*>(&host);
}
inline info_node* fake_als_node() {
  static char node;
  return reinterpret_cast<info_node*>(&node);
}

// An AI actor with a basic AI node and its main controller, ready to run
// (node, host and animation node set). Its controller leaves its state when
// the actor goes, so a test declares the machines it runs before the actor.
struct slim_actor {
  explicit slim_actor(const char* name) : a(name) {
    a.core->owner = &a;
    basic = static_cast<ai_basic_inode*>(a.core->add_inode(new ai_basic_inode()));
    main = std::make_unique<slim::slim_actor_controller>("", &a, 0, nullptr);
    main->set_owner_node(basic, true);
    main->host = fake_host();
    main->als_node = fake_als_node();
    a.core->main_controller = main.get();
  }
  ~slim_actor() {
    a.core->main_controller = nullptr;
    main->reset_and_clear_machine();
  }
  slim::slim_asg_request& asg() { return *slim::asg_request_of(basic); }

  ai_test::ai_actor a;
  ai_basic_inode* basic = nullptr;
  std::unique_ptr<slim::slim_actor_controller> main;
};

// A fight group of actors with sub-group masks.
class fake_fight_group : public slim::slim_fight_group_view {
 public:
  struct member {
    uint32_t sub_groups;
    slim::slim_actor_controller* controller;
  };
  uint32_t member_count() const override { return static_cast<uint32_t>(members.size()); }
  uint32_t member_sub_groups(uint32_t i) const override { return members[i].sub_groups; }
  slim::slim_actor_controller* member_controller(uint32_t i) const override { return members[i].controller; }
  const slim::slim_machine* machine_for_type(int32_t type) const override {
    return type >= 0 && type < 5 ? machines[type] : nullptr;
  }

  std::vector<member> members;
  const slim::slim_machine* machines[5] = {};
};

// The slim test world: entities, the AI classes, a slim manager, frame 1
// and the run time's rand seeded.
class slim_world : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    entity_test::world_fixture::SetUp();
    bind_param_mash_classes();
    bind_ai_core_mash_classes();
    bind_ai_module_mash_classes();
    register_mash_classes();
    slim_machines_reset();
    slim::slim_manager::destroy();
    slim::slim_manager::create();
    entity_test::g_frame = 1;
    std::srand(1);
  }
  void TearDown() override {
    slim::slim_manager::destroy();
    slim_machines_reset();
    entity_test::world_fixture::TearDown();
  }
  // The next game frame.
  static void next_frame() { ++entity_test::g_frame; }
};

}  // namespace slim_test

#pragma once
// A script scene with the assembled combat-brain kit loaded and fighters
// that carry a real combat brain (module kind 3) on a real AI core, for the
// tests of the brain's module and chain code.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/combat/combo_move_data.h"
#include "ai/framework/combat/cpu_combat_inode.h"
#include "core/strings/string_hash.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/scripts/kits/cpu_combat_script_kit.h"
#include "fixtures/scripts/script_test_natives.h"
#include "resources/handlers/resource_handler.h"
#include "script/script_manager.h"
#include "script/script_scene_test_support.h"

namespace brain_test {

inline uint32_t h(const char* s) { return compute_string_hash(s); }

// The numbers the kit's callbacks recorded, in order.
inline std::vector<float> recorded() { return script_test_recorded_numbers(); }
inline void forget_calls() { script_test_native_calls().clear(); }

struct fighter {
  explicit fighter(const char* name) : a(name) {
    a.core->owner = &a;
    a.core->alive = 1;
    brain = static_cast<cpu_combat_inode*>(a.core->add_inode(new cpu_combat_inode()));
  }
  // The brain bound to an object of the kit.
  void bind(const char* object) {
    brain->params().set_string(h("script_exe"), cpu_combat_kit_executable);
    brain->params().set_string(h("script_obj"), object);
    brain->bind_script();
  }
  entity_handle handle() const { return a.handle; }
  ai_test::ai_actor a;
  cpu_combat_inode* brain;
};

class fixture : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    const std::string failed = scene.start(cpu_combat_kit_source(), cpu_combat_kit_executable);
    ASSERT_TRUE(failed.empty()) << failed;
    install_actor_ai_services();
    forget_calls();
  }
  void TearDown() override {
    fighters.clear();
    moved_entity_list_process();
    scene.stop();
    entity_handle_table_init();
    resource_handler_table_reset();
    world_fixture::TearDown();
  }
  fighter& add(const char* name) {
    fighters.push_back(std::make_unique<fighter>(name));
    return *fighters.back();
  }
  int32_t references() {
    script_executable_entry* e = g_script_manager->find_entry(script_machine::key(cpu_combat_kit_executable));
    return e != nullptr ? e->references : 0;
  }
  // The chain as (code, parameter) pairs.
  static std::vector<std::pair<int32_t, int32_t>> chain_of(const cpu_combat_inode* b) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const attack_chain_entry* e : b->attack_chain) out.emplace_back(e->code, e->parameter);
    return out;
  }

  script_test_scene scene;
  std::vector<std::unique_ptr<fighter>> fighters;
};

}  // namespace brain_test

#pragma once
// What the scripted tests of the target searches and the move forces share:
// the combat kit's fighters, fighter 0 in a bare combat state of its own
// machine, the aim kit's move script loaded in a script scene, and two
// scripted moves beside the kit's own. The fighters are filed in the entity
// grid where they stand and sit in one region, so the radius queries meet
// them and pushes reach them.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/combat/combat_state.h"
#include "ai/framework/combat/combo_move_data.h"
#include "ai/framework/states/state_factory.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/als_inode.h"
#include "core/strings/string_hash.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/scripts/kits/combat_aim_script_kit.h"
#include "fixtures/ai_data/combat/combo_move_data_writer.h"
#include "fixtures/hero_kit/moves/combat_kit.h"
#include "fixtures/scripts/script_test_natives.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "physics/collision/entities/entity_grid.h"
#include "resources/handlers/resource_handler.h"
#include "script/script_scene_test_support.h"

namespace aim_test {

inline uint32_t h(const char* text) { return compute_string_hash(text); }

class aim_combat_state : public combat_state {
  MASH_CLASS(aim_combat_state, "aim_test_combat_state", combat_state)

 public:
  aim_combat_state() {}
};

inline const char* const graph_text = ">combat: class=aim_test_combat_state\n";

namespace moves {
inline constexpr const char* aimed = "Aimed";    // aim_kit/aimer, id 4, launches by its parameters
inline constexpr const char* placed = "Placed";  // aim_kit/placer, id 6
}  // namespace moves

inline hero_als_state scripted_move(const char* name, const char* object, float id) {
  combo_move_data_desc d;
  d.flags = combo_move_default_flags();
  d.with_string("script_exe", combat_aim_kit_executable).with_string("script_obj", object);
  d.with_float("script_move_id", id).with_float("jump_launch_force", 15.0f);
  hero_als_state s;
  s.state = name;
  s.clip.name = std::string("clip_") + name;
  s.clip.length = 1.0f;
  s.category = combat_kit_layout::category;
  s.combo_move = d;
  return s;
}

// The recorded script calls as numbers (marks and move ids).
inline std::vector<float> recorded_numbers() { return script_test_recorded_numbers(); }

class fixture : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    const std::string failed = scene.start(combat_aim_kit_source(), combat_aim_kit_executable);
    ASSERT_TRUE(failed.empty()) << failed;
    hero_ground_test::bind_rig_classes();
    bind_combo_move_data_class();
    ASSERT_TRUE(bind_test_state_class<aim_combat_state>() ||
                create_state_from_hash(aim_combat_state::mash_class_hash) != nullptr);
    combat_kit_options o;
    o.fighters = 3;
    o.states.push_back(scripted_move(moves::aimed, combat_aim_kit_aimer, 4.0f));
    o.states.push_back(scripted_move(moves::placed, combat_aim_kit_placer, 6.0f));
    kit = std::make_unique<combat_kit>(o);
    ASSERT_TRUE(kit->ok());
    pack = std::make_unique<hero_ground_test::graph_pack>(graph_text);
    ASSERT_TRUE(pack->loaded);
    machine = std::make_unique<state_machine>(kit->fighters[0].body->ai, pack->graph(), pack->key());
    const state_graph_node* n = pack->graph()->find_node(h("combat"));
    ASSERT_NE(n, nullptr);
    state.reset(static_cast<combat_state*>(create_state_from_hash(n->class_hash)));
    ASSERT_NE(state, nullptr);
    state->activate(machine.get(), n, nullptr, 0);
    for (combat_kit::fighter& f : kit->fighters) {
      entity_base* e = f.body->entity;
      e->flags |= entity_base::flag_visible;
      static_cast<entity*>(e)->add_region(&home);
      file(e);
    }
    script_test_native_calls().clear();
  }
  void TearDown() override {
    the_entity_grid().clear();
    if (state != nullptr) state->deactivate(nullptr);
    state.reset();
    machine.reset();
    if (kit != nullptr)
      for (combat_kit::fighter& f : kit->fighters)
        if (f.body != nullptr && f.body->entity != nullptr) static_cast<entity*>(f.body->entity)->remove_region(&home);
    kit.reset();
    pack.reset();
    // The scene frees the handle table the world fixture also takes down:
    // the world's moved list is emptied first and the fixture gets a fresh
    // table to free.
    moved_entity_list_process();
    scene.stop();
    entity_handle_table_init();
    resource_handler_table_reset();
    world_fixture::TearDown();
  }

  // The entity filed in the grid where it stands.
  static void file(entity_base* e) {
    vector3d at;
    e->get_abs_position(at);
    the_entity_grid().place(e, vector3d(at.x - 0.5f, at.y, at.z - 0.5f), vector3d(at.x + 0.5f, at.y + 2.0f, at.z + 0.5f));
  }
  // Fighter i moved to a place (facing +z) and filed there.
  void put(uint32_t i, const vector3d& at) {
    entity_base* e = fighter(i);
    matrix4x4 m;
    m.set_from_facing_up(vector3d(0.0f, 0.0f, 1.0f), vector3d(0.0f, 1.0f, 0.0f), at);
    e->set_abs_po(m);
    static_cast<actor*>(e)->reset_motion();
    file(e);
  }
  // Fighter 0's layer enters the move, and the state binds its script as a
  // move start does.
  void start_move(const char* move) {
    kit->play(0, move);
    kit->frame();
    state->bind_move_script(1.0f / 30.0f);
  }
  const combo_move_data* current_move() const {
    return combo_move_data_of(kit->fighters[0].body->als->get_combo_move_data(0));
  }
  actor* fighter(uint32_t i) { return kit->fighters[i].body->entity; }

  script_test_scene scene;
  test_district home;
  std::unique_ptr<combat_kit> kit;
  std::unique_ptr<hero_ground_test::graph_pack> pack;
  std::unique_ptr<state_machine> machine;
  std::unique_ptr<combat_state> state;
};

}  // namespace aim_test

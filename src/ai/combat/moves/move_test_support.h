#pragma once
// What the tests of move scripts, move starts and targets share: the combat
// kit's fighters, each in a bare combat state of its own machine, the
// assembled move-script kit loaded in a script scene, and a few scripted
// moves beside the kit's own.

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
#include "entity/model/entity_test_support.h"
#include "fixtures/ai_data/combat/combo_move_data_writer.h"
#include "fixtures/hero_kit/moves/combat_kit.h"
#include "fixtures/scripts/kits/move_script_kit.h"
#include "fixtures/scripts/script_test_natives.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "resources/handlers/resource_handler.h"
#include "script/script_manager.h"
#include "script/script_scene_test_support.h"

namespace move_test {

inline uint32_t h(const char* text) { return compute_string_hash(text); }

// A combat state with nothing of its own.
class bare_combat_state : public combat_state {
  MASH_CLASS(bare_combat_state, "move_test_bare_combat_state", combat_state)

 public:
  bare_combat_state() {}
};

// The node routes the four exits a move may ask for.
inline const char* const graph_text =
    ">combat: class=move_test_bare_combat_state on_transition=other on_crawl=other on_jump=other "
    "on_active_swing=other\n"
    "bare: class=move_test_bare_combat_state\n"
    "other: class=move_test_bare_combat_state\n";

// The scripted moves, in the kit's category, each with a 1 s clip.
namespace moves {
inline constexpr const char* a = "Scripted_A";           // move_kit/brawler, id 7
inline constexpr const char* a_continued = "Scripted_B";  // the same, flag 2.0, id 9
inline constexpr const char* a_again = "Scripted_C";      // the same without the flag, id 11
inline constexpr const char* idler = "Scripted_Idler";    // move_kit/idler
inline constexpr const char* no_object = "Scripted_None";  // move_kit/nobody
inline constexpr const char* plain = "Unscripted";        // no script
// Layer states that name the throw search's radius (12) and sync partners.
inline constexpr const char* throw_near = "Throw_Near";
inline constexpr const char* sync_many = "Sync_Many";
}  // namespace moves

inline hero_als_state scripted_move(const char* name, const char* object, float id, bool continues) {
  combo_move_data_desc d;
  d.flags = combo_move_default_flags();
  if (continues) d.set({2, 0});
  if (object != nullptr) d.with_string("script_exe", move_script_kit_executable).with_string("script_obj", object);
  d.with_float("script_move_id", id);
  hero_als_state s;
  s.state = name;
  s.clip.name = std::string("clip_") + name;
  s.clip.length = 1.0f;
  s.category = combat_kit_layout::category;
  s.combo_move = d;
  return s;
}

inline std::vector<hero_als_state> scripted_states() {
  std::vector<hero_als_state> s = combat_kit_states();
  s.push_back(scripted_move(moves::a, move_script_kit_brawler, 7.0f, false));
  s.push_back(scripted_move(moves::a_continued, move_script_kit_brawler, 9.0f, true));
  s.push_back(scripted_move(moves::a_again, move_script_kit_brawler, 11.0f, false));
  s.push_back(scripted_move(moves::idler, move_script_kit_idler, 1.0f, false));
  s.push_back(scripted_move(moves::no_object, "nobody", 1.0f, false));
  s.push_back(scripted_move(moves::plain, nullptr, 5.0f, false));
  hero_als_state near_throw = scripted_move(moves::throw_near, nullptr, 1.0f, false);
  near_throw.params.push_back(als_param_desc::of_float("auto_calc_throw_target_radius", 12.0f));
  s.push_back(near_throw);
  hero_als_state many = scripted_move(moves::sync_many, nullptr, 1.0f, false);
  many.params.push_back(als_param_desc::of_int("use_multiple_sync_targets", 1));
  s.push_back(many);
  return s;
}

// The recorded script calls as floats (marks and numbers) or words.
inline std::vector<float> recorded_numbers() { return script_test_recorded_numbers(); }
inline std::vector<uint32_t> recorded_words() {
  std::vector<uint32_t> out;
  for (const script_test_native_call& c : script_test_native_calls())
    if (std::strcmp(c.native, "record") == 0) out.push_back(c.argument);
  return out;
}
inline void forget_calls() { script_test_native_calls().clear(); }

class fixture : public entity_test::world_fixture {
 protected:
  void start(const combat_kit_options& options) {
    world_fixture::SetUp();
    const std::string failed = scene.start(move_script_kit_source(), move_script_kit_executable);
    ASSERT_TRUE(failed.empty()) << failed;
    hero_ground_test::bind_rig_classes();
    bind_combo_move_data_class();
    ASSERT_TRUE(bind_test_state_class<bare_combat_state>() ||
                create_state_from_hash(bare_combat_state::mash_class_hash) != nullptr);
    kit = std::make_unique<combat_kit>(options);
    ASSERT_TRUE(kit->ok());
    pack = std::make_unique<hero_ground_test::graph_pack>(graph_text);
    ASSERT_TRUE(pack->loaded);
    for (combat_kit::fighter& f : kit->fighters) {
      machines.push_back(std::make_unique<state_machine>(f.body->ai, pack->graph(), pack->key()));
      states.push_back(enter(*machines.back(), "combat"));
      ASSERT_NE(states.back(), nullptr);
    }
    forget_calls();
  }
  void SetUp() override {
    combat_kit_options o;
    o.states = scripted_states();
    o.brains = true;
    o.fighters = 3;
    start(o);
  }
  void TearDown() override {
    for (std::unique_ptr<combat_state>& s : states)
      if (s != nullptr) s->deactivate(nullptr);
    states.clear();
    machines.clear();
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

  std::unique_ptr<combat_state> enter(state_machine& machine, const char* node_name) {
    const state_graph_node* n = pack->graph()->find_node(h(node_name));
    if (n == nullptr) return nullptr;
    enhanced_state* s = create_state_from_hash(n->class_hash);
    if (s == nullptr) return nullptr;
    s->activate(&machine, n, nullptr, 0);
    return std::unique_ptr<combat_state>(static_cast<combat_state*>(s));
  }

  // Fighter i's layer 0 enters the move (the layer's rules stood in for).
  void play(uint32_t i, const char* move) {
    kit->play(i, move);
    kit->frame();
  }
  combat_state& state(uint32_t i) { return *states[i]; }
  actor* fighter(uint32_t i) { return kit->fighters[i].body->entity; }
  als_inode* als(uint32_t i) { return kit->fighters[i].body->als; }
  int32_t references() {
    script_executable_entry* e = g_script_manager->find_entry(script_machine::key(move_script_kit_executable));
    return e != nullptr ? e->references : 0;
  }

  script_test_scene scene;
  std::unique_ptr<combat_kit> kit;
  std::unique_ptr<hero_ground_test::graph_pack> pack;
  std::vector<std::unique_ptr<state_machine>> machines;
  std::vector<std::unique_ptr<combat_state>> states;
};

}  // namespace move_test

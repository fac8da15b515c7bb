#include "ai/states/reactions/stun_state.h"

#include <gtest/gtest.h>

#include "ai/framework/combat/cpu_combat_inode_test_support.h"
#include "ai/framework/states/state_factory.h"
#include "ai/states/reactions/reaction_test_support.h"
#include "fixtures/anim_graphs/reaction_strength_kit.h"
#include "hero/states/ground/hero_ground_test_support.h"

namespace {

using namespace reaction_test;

class Stun : public rig {};

// Only leaving the category ends the stun: the animation's time left does
// not count while layer 0 is still in it.
TEST_F(Stun, it_ends_when_layer_zero_leaves_the_category_whatever_time_is_left) {
  struct row {
    const char* category;  // the node's "als_category"; null: none
    const char* playing;   // its category is its own name, or "Stunned" for "Stunned_Loop"
    const char* leaving;  // what the layer reports leaving
    float time_left;
    uint32_t expected;
  } rows[] = {
      {nullptr, "Stunned", nullptr, 1.0f, NO_EXIT},
      {nullptr, "Stunned", nullptr, 0.0f, NO_EXIT},
      {nullptr, "Stunned", "Stunned", 0.5f, EXIT_WITH_SUCCESS},
      {nullptr, "Idle", nullptr, 1.0f, EXIT_WITH_SUCCESS},
      {"Dizzy", "Dizzy", nullptr, 0.0f, NO_EXIT},
      {"Dizzy", "Stunned", nullptr, 1.0f, EXIT_WITH_SUCCESS},
      {nullptr, "Stunned_Loop", nullptr, 0.0f, NO_EXIT},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.playing) + (r.category != nullptr ? " in " : "") + (r.category ? r.category : ""));
    state_graph_node n;
    if (r.category != nullptr) n.params.set_hash(h("als_category"), h(r.category));
    als.base.current = h(r.playing);
    als.base.current_category = std::string(r.playing) == "Stunned_Loop" ? h("Stunned") : h(r.playing);
    als.base.leaving = r.leaving != nullptr ? h(r.leaving) : 0;
    als.base.time_left = r.time_left;
    stun_state s;
    bind(s, &n);
    EXPECT_EQ(s.frame_advance(1.0f / 30.0f), r.expected);
    s.deactivate(nullptr);
  }
}

// The stunned actor leaves the movement pie around his target; the other
// bits of his combat brain stay.
TEST_F(Stun, entering_clears_the_pie_movement_bit_of_the_combat_brain) {
  auto* cpu = static_cast<ai_test::fake_cpu_combat_inode*>(body->core->add_inode(new ai_test::fake_cpu_combat_inode()));
  cpu->state_word = cpu_combat_state_bits::pie_movement | cpu_combat_state_bits::locomotion_move;
  stun_state s;
  bind(s);
  EXPECT_EQ(cpu->state_word, cpu_combat_state_bits::locomotion_move);
  s.deactivate(nullptr);
}

// A code of the idle base (here a transition of the node) wins over the
// animation's end.
TEST_F(Stun, an_exit_of_the_idle_base_ends_it_first) {
  als.base.current = h("Stunned");
  with_transitions<stun_state> s;
  bind(s);
  code_transition* t = s.add_transition();
  EXPECT_EQ(s.frame_advance(0.1f), NO_EXIT);
  t->code = EXIT_WITH_DEATH;
  EXPECT_EQ(s.frame_advance(0.1f), EXIT_WITH_DEATH);
  s.deactivate(nullptr);
}

// The animation variables of each stun frame come through the movement
// parameter slot (the hero's stun fills it).
TEST_F(Stun, each_frame_without_an_exit_writes_the_movement_params) {
  struct probe : stun_state {
    int calls = 0;
    void update_movement_params(als_inode* a) override {
      ++calls;
      stun_state::update_movement_params(a);
    }
  } s;
  als.base.current = h("Stunned");
  bind(s);
  s.frame_advance(0.1f);
  s.frame_advance(0.1f);
  EXPECT_EQ(s.calls, 2);
  s.deactivate(nullptr);
}

TEST_F(Stun, the_factory_makes_the_reaction_states_by_class_hash) {
  bind_ai_state_classes();
  struct row {
    const char* name;
    const char* base;
  } rows[] = {{"stun_state", "biped_idle_state"},
              {"death_state", "biped_idle_state"},
              {"ped_death_state", "death_state"},
              {"synced_controlled_idle_state", "synced_biped_idle_state"},
              {"synced_biped_idle_state", "biped_idle_state"}};
  for (const row& r : rows) {
    std::unique_ptr<enhanced_state> made(create_state_from_hash(h(r.name)));
    ASSERT_NE(made, nullptr) << r.name;
    EXPECT_EQ(made->get_class_hash(), h(r.name));
    EXPECT_TRUE(made->is_a(h(r.base))) << r.name;
  }
}

// The stunned actor goes back to his idle once his animation leaves the
// stun category.
TEST_F(Stun, a_machine_on_the_graph_leaves_the_stun_for_the_idle_when_the_category_ends) {
  hero_ground_test::bind_rig_classes();
  hero_ground_test::graph_pack pack(reaction_strength_kit::graph_text("stunned"));
  ASSERT_TRUE(pack.loaded);
  state_machine m(body->core, pack.graph(), pack.key());
  als.base.current = h("Stunned");
  als.base.current_category = h("Stunned");
  m.tick(1.0f / 30.0f);
  m.tick(1.0f / 30.0f);
  ASSERT_NE(m.get_current_state(), nullptr);
  EXPECT_EQ(m.get_current_state()->get_class_hash(), h("stun_state"));
  als.base.leaving = h("Stunned");
  als.base.current = h("Idle_Walk_Run");
  als.base.current_category = h("Idle_Walk_Run");
  m.tick(1.0f / 30.0f);
  ASSERT_NE(m.get_current_state(), nullptr);
  EXPECT_EQ(m.get_current_state()->get_class_hash(), h("biped_idle_state"));
}

}  // namespace

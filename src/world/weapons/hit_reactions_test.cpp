#include "world/weapons/hit_reactions.h"

#include <gtest/gtest.h>

#include "ai/civilian/registry/civilian_registry_test_support.h"
#include "ai/data/state_graph.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/combat/combat_state.h"
#include "ai/framework/states/enhanced_state.h"
#include "ai/framework/states/state_factory.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/als_stand_in_test_support.h"
#include "ai/transitions/transition_test_support.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_test_support.h"

namespace {

uint32_t h(const char* text) { return compute_string_hash(text); }

// An actor whose AI has an animation-logic module over a scripted base
// layer and a layer 1 whose definition knows the given states. With no
// world matrix its x axis is world x.
struct flinching_actor : transition_test::subject {
  explicit flinching_actor(civilian_test::known_states* layer1_states) : subject("victim"), anim(1) {
    als = static_cast<als_inode*>(a.core->add_inode(new als_inode()));
    als->system = &anim.system;
    anim.layer.definition = layer1_states != nullptr ? &layer1_states->def : nullptr;
  }
  ~flinching_actor() { als->system = nullptr; }
  als_stand_in::scripted_system anim;
  als_inode* als;
};

// A state the AI counts as a combat state.
// A real combat state (the actor's combat queries cast the running state to
// one), with nothing of its own.
class probe_combat_state : public combat_state {
  MASH_CLASS(probe_combat_state, "hit_reactions_test_combat_state", combat_state)

 public:
  probe_combat_state() {}
};

// The actor's base machine running a one-node graph of the combat state.
struct in_combat {
  explicit in_combat(ai_core* c) : core(c), machine(c, &graph, resource_key()) {
    node.name = compute_string_hash("fight");
    node.class_hash = probe_combat_state::mash_class_hash;
    graph.start = &node;
    core->base_machine = &machine;
    machine.tick(0.0f);
  }
  ~in_combat() {
    if (enhanced_state* s = machine.get_current_state()) s->deactivate(nullptr);
    core->base_machine = nullptr;
  }
  ai_core* core;
  state_graph_node node;
  state_graph graph{};
  state_machine machine;
};

class PartialBodyHit : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    ASSERT_TRUE(bind_test_state_class<probe_combat_state>() ||
                create_state_from_hash(probe_combat_state::mash_class_hash) != nullptr);
  }
};

TEST_F(PartialBodyHit, TheFlinchFollowsTheHitsSideAndWhatTheLayersAllow) {
  civilian_test::known_states both{"Partial_Body_Hit_React_L", "Partial_Body_Hit_React_R"};
  civilian_test::known_states left_only{"Partial_Body_Hit_React_L"};
  civilian_test::known_states neither{"Idle"};
  struct row {
    const char* what;
    civilian_test::known_states* layer1;
    vector3d direction;
    bool ignore;   // layer 0's state carries "ignore_partial_body_reacts"
    bool sync;     // a synchronised animation plays
    bool allow;    // layer 0's state carries "sync_allow_partial_body_reacts"
    const char* played;  // null: nothing
  } rows[] = {
      {"from the left of x", &both, vector3d(-1, 0, 0), false, false, false, "Partial_Body_Hit_React_R"},
      {"square on (dot 0)", &both, vector3d(0, 0, 1), false, false, false, "Partial_Body_Hit_React_L"},
      {"from the right of x", &both, vector3d(1, 0, 0), false, false, false, "Partial_Body_Hit_React_L"},
      {"no right-hand flinch", &left_only, vector3d(-1, 0, 0), false, false, false, "Partial_Body_Hit_React_L"},
      {"layer 1 knows no flinch", &neither, vector3d(-1, 0, 0), false, false, false, nullptr},
      {"the state ignores flinches", &both, vector3d(-1, 0, 0), true, false, false, nullptr},
      {"a synchronised animation", &both, vector3d(-1, 0, 0), false, true, false, nullptr},
      {"a synchronised animation that allows it", &both, vector3d(-1, 0, 0), false, true, true,
       "Partial_Body_Hit_React_R"},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(c.what);
    flinching_actor v(c.layer1);
    if (c.ignore) v.anim.base.ints[h("ignore_partial_body_reacts")] = 1;
    if (c.allow) v.anim.base.ints[h("sync_allow_partial_body_reacts")] = 1;
    if (c.sync) v.a.flags2 |= 1u << 17;
    weapon_partial_body_hit(&v.a, c.direction);
    EXPECT_TRUE(v.anim.base.requests.empty()) << "layer 0 is never asked";
    if (c.played == nullptr) {
      EXPECT_TRUE(v.anim.layer.requests.empty());
      continue;
    }
    ASSERT_EQ(v.anim.layer.requests.size(), 1u);
    EXPECT_EQ(v.anim.layer.requests[0].name, h(c.played));
    EXPECT_TRUE(v.anim.layer.requests[0].forced) << "a flinch restarts the one playing";
  }
}

// In a combat state the combat flinch comes first, whatever the side; a
// layer 1 without it falls back on the side's flinch.
TEST_F(PartialBodyHit, AnActorInCombatPlaysTheCombatFlinchWhenItsLayerHasOne) {
  civilian_test::known_states with_combat{"Partial_Body_Hit_Combat", "Partial_Body_Hit_React_L",
                                          "Partial_Body_Hit_React_R"};
  civilian_test::known_states without{"Partial_Body_Hit_React_L", "Partial_Body_Hit_React_R"};
  struct row {
    civilian_test::known_states* layer1;
    const char* played;
  } rows[] = {{&with_combat, "Partial_Body_Hit_Combat"}, {&without, "Partial_Body_Hit_React_R"}};
  for (const row& c : rows) {
    SCOPED_TRACE(c.played);
    flinching_actor v(c.layer1);
    in_combat fight(v.a.core);
    ASSERT_NE(v.a.core->get_combat_state(), nullptr);
    weapon_partial_body_hit(&v.a, vector3d(-1, 0, 0));
    ASSERT_EQ(v.anim.layer.requests.size(), 1u);
    EXPECT_EQ(v.anim.layer.requests[0].name, h(c.played));
  }
}

TEST_F(PartialBodyHit, NothingWithoutAnAnimationModuleOrALayerOne) {
  transition_test::subject plain("plain");
  weapon_partial_body_hit(&plain.a, vector3d(-1, 0, 0));  // no module: nothing breaks
  weapon_partial_body_hit(nullptr, vector3d(-1, 0, 0));

  civilian_test::known_states both{"Partial_Body_Hit_React_L", "Partial_Body_Hit_React_R"};
  flinching_actor v(&both);
  v.anim.layer.layer_id = 3;  // the module has layers 0 and 3, no layer 1
  weapon_partial_body_hit(&v.a, vector3d(-1, 0, 0));
  EXPECT_TRUE(v.anim.layer.requests.empty());
}

}  // namespace

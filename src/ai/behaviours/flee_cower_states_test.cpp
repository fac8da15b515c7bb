#include "ai/behaviours/flee_cower_states.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "ai/behaviours/fear_inode.h"
#include "ai/civilian/wander/wander_module.h"
#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/state_machine.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/als_stand_in_test_support.h"
#include "ai/locomotion/walking/walking_layers.h"
#include "ai/names/state_exit_code.h"
#include "ai/data/ai_resource_handlers.h"
#include "ai/data/state_graph.h"
#include "ai/teams/ai_team_relations.h"
#include "ai/states/layer_control_states.h"
#include "anim/als/als_variable_names.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/anim_graphs/loco_graphs.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/anim_graphs/state_graph_builder.h"
#include "resources/classes/mash_name_hash.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/params/param_values.h"
#include "resources/handlers/resource_handler.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"

namespace {

uint32_t h(const char* s) { return compute_string_hash(s); }
resource_key graph_id(const char* name) { return resource_key(h(name), state_graph_resource_type); }

// A frightened actor's behaviour: the calm idle listens for the fear
// module's requests; "cower_only" cannot flee.
const char* const chain_rest =
    "begin: class=flee_begin_state on_flee_from_entity=away\n"
    "away: class=flee_from_entity_state on_flee_execute=flee\n"
    "flee: class=flee_state on_success=calm on_failure=gave_up\n"
    "forced_flee: class=flee_state int:ignore_morale=1 on_success=calm on_failure=gave_up\n"
    "cower: class=std_cower_state on_success=calm\n"
    "gave_up: class=biped_idle_state\n";

// The graph started at "calm" or at "cower_only".
std::string chain_text(bool start_calm) {
  const std::string calm = "calm: class=biped_idle_state trans=[fear_default_state_trans] on_flee=begin on_cower=cower\n";
  const std::string cower_only =
      "cower_only: class=biped_idle_state trans=[fear_default_state_trans] on_cower=cower\n";
  return (start_calm ? ">" + calm + cower_only : calm + ">" + cower_only) + chain_rest;
}

bool near(const vector3d& a, const vector3d& b) {
  return std::fabs(a.x - b.x) < 1e-3f && std::fabs(a.y - b.y) < 1e-3f && std::fabs(a.z - b.z) < 1e-3f;
}

void place(actor* a, const vector3d& facing, const vector3d& at) {
  matrix4x4 m;
  m.set_from_facing_up(facing, vector3d(0.0f, 1.0f, 0.0f), at);
  a->set_abs_po(m);
}

class FleeAndCower : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    install_actor_ai_services();
    bind_param_mash_classes();
    bind_ai_state_classes();
    bind_layer_control_state_classes();
    bind_fear_inode_mash_class();
    register_mash_classes();
    resource_handler_table_reset();
    install_ai_resource_handlers();
    pack_writer w;
    w.add("FLEE_CHAIN.ASG", state_graph_resource_type, state_graph_image_from_text(chain_text(true)));
    w.add("COWER_CHAIN.ASG", state_graph_resource_type, state_graph_image_from_text(chain_text(false)));
    w.add("flee_layer.ASG", state_graph_resource_type, state_graph_image_from_text(loco_flee_layer_graph_text()));
    pack = std::make_unique<pack_test::loaded_pack>(w);
    {
      resource_context_scope load(&pack->slot);
      ASSERT_TRUE(pack->slot.directory != nullptr && !pack->slot.load_step(nullptr));
    }
    scope = std::make_unique<resource_context_scope>(&pack->slot);
    graph = find_state_graph(graph_id("FLEE_CHAIN"), &pack->slot);
    ASSERT_NE(graph, nullptr);

    actor = std::make_unique<ai_test::ai_actor>("runner");
    threat = std::make_unique<ai_test::ai_actor>("threat");
    entity_test::add_entity(&place_region, actor.get());
    entity_test::add_entity(&place_region, threat.get());
    core = actor->core;
    core->owner = actor.get();
    core->alive = 1;
    fear = static_cast<std_fear_inode*>(core->add_inode(new std_fear_inode()));
    auto* b = new biped_layer_inode();
    b->post_unmash();
    layer = static_cast<biped_layer_inode*>(core->add_inode(b));
    ASSERT_TRUE(fear && layer);
    core->locomotion_layer = layer;
    layer->make_active();
    // The runner at the origin facing +z; the threat 5 units behind him.
    place(actor.get(), vector3d(0.0f, 0.0f, 1.0f), vector3d(0.0f, 0.0f, 0.0f));
    place(threat.get(), vector3d(0.0f, 0.0f, 1.0f), vector3d(0.0f, 0.0f, -5.0f));
  }
  void TearDown() override {
    if (core != nullptr) {
      core->locomotion_layer = nullptr;
      while (!core->machines.empty()) core->destroy_machine(core->machines.back().machine);
      core->locomotion_machine = nullptr;
    }
    if (als_module != nullptr) als_module->system = nullptr;
    entity_test::remove_entity(&place_region, actor.get());
    entity_test::remove_entity(&place_region, threat.get());
    actor.reset();
    threat.reset();
    scope.reset();
    if (pack) pack->slot.unload_step(nullptr);
    pack.reset();
    resource_handler_table_reset();
    world_fixture::TearDown();
  }

  void run(const char* name = "FLEE_CHAIN") {
    core->create_machine(nullptr, graph_id(name), &core->base_machine);
    ASSERT_NE(core->base_machine, nullptr);
  }
  void frame() { core->frame_advance(0.1f); }
  uint32_t at() const {
    const state_machine* m = core->base_machine;
    return m != nullptr && m->get_current_node() != nullptr ? m->get_current_node()->name : 0;
  }
  // Frames until the base machine reaches the node (at most ten).
  bool reaches(const char* name) {
    for (int i = 0; i < 10 && at() != h(name); ++i) frame();
    return at() == h(name);
  }
  // A state of the chain's graph entered by hand.
  template <class S>
  std::unique_ptr<S> enter(const char* name) {
    if (core->base_machine == nullptr) run();
    auto s = std::make_unique<S>();
    s->activate(core->base_machine, graph->find_node(h(name)), nullptr, 0);
    return s;
  }
  void add_animation() {
    als_module = new als_inode();
    ASSERT_EQ(core->add_inode(als_module), als_module);
    als_module->system = &als.system;
  }
  vector3d flee_point_from_threat() const {
    return compute_flee_point(vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, -5.0f), 29.0f);
  }

  test_district place_region;
  std::unique_ptr<pack_test::loaded_pack> pack;
  std::unique_ptr<resource_context_scope> scope;
  state_graph* graph = nullptr;
  std::unique_ptr<ai_test::ai_actor> actor;
  std::unique_ptr<ai_test::ai_actor> threat;
  ai_core* core = nullptr;
  std_fear_inode* fear = nullptr;
  biped_layer_inode* layer = nullptr;
  als_stand_in::scripted_system als;
  als_inode* als_module = nullptr;
};

}  // namespace

// A broken morale runs the whole flight: the transition's EXIT_WITH_FLEE,
// the begin state, the run 29 units away from the threat, the flee layer
// (the core marks the actor fleeing while it runs) and back to calm once
// the run arrives.
TEST_F(FleeAndCower, ABrokenMoraleRunsTheFlightThroughTheFleeLayer) {
  run();
  frame();
  EXPECT_EQ(at(), h("calm"));
  fear->force_flee_from(threat.get(), 5.0f);
  ASSERT_TRUE(reaches("flee"));
  EXPECT_TRUE(near(layer->get_final_destination(), flee_point_from_threat()));
  EXPECT_FLOAT_EQ(layer->get_goto_speed(), 3.0f) << "a run from anyone but the hero";
  EXPECT_EQ(fear->flee_requested, 0) << "the transition consumed the request";
  frame();
  EXPECT_NE(core->find_machine(graph_id("flee_layer")), nullptr);
  EXPECT_NE(core->flags & ai_core_flags::fleeing, 0u);
  EXPECT_TRUE(fear->is_in_flee_layer());

  core->locomotion_result = EXIT_WITH_SUCCESS;
  ASSERT_TRUE(reaches("calm"));
  frame();
  EXPECT_EQ(core->flags & ai_core_flags::fleeing, 0u);
  EXPECT_EQ(core->find_machine(graph_id("flee_layer")), nullptr) << "the flight's layer goes with it";
}

// A wandering actor's flight holds off its wandering's look-at bit while it
// runs and puts it back as it was when it ends, dropping any bump reaction
// that waited.
TEST_F(FleeAndCower, AFlightHoldsOffTheWanderingAndGivesItBack) {
  auto* wander = static_cast<ai_wander_inode*>(core->add_inode(new ai_wander_inode()));
  ASSERT_NE(wander, nullptr);
  wander->set_bits(wander_flag::LOOK_AT_ALLOWED);
  auto flee = enter<flee_state>("flee");
  EXPECT_FALSE(wander->has(wander_flag::LOOK_AT_ALLOWED)) << "held off while fleeing";
  EXPECT_TRUE(wander->set_reaction(2));
  flee->deactivate(nullptr);
  EXPECT_TRUE(wander->has(wander_flag::LOOK_AT_ALLOWED)) << "given back as it was";
  EXPECT_EQ(wander->reaction_code(), 0) << "the waiting reaction is dropped";

  wander->clear_bits(wander_flag::LOOK_AT_ALLOWED);
  auto again = enter<flee_state>("flee");
  again->deactivate(nullptr);
  EXPECT_FALSE(wander->has(wander_flag::LOOK_AT_ALLOWED)) << "off before, off after";
}

// A flee request reaching a state that can only cower makes the actor
// cower; a cower request on its own is dropped unread by the transition.
TEST_F(FleeAndCower, AStateThatCannotFleeCowersAndACowerRequestAloneIsDropped) {
  run("COWER_CHAIN");
  frame();
  ASSERT_EQ(at(), h("cower_only"));
  fear->force_cower(5.0f);
  ASSERT_EQ(fear->cower_requested, 1);
  frame();
  frame();
  EXPECT_EQ(at(), h("cower_only"));
  EXPECT_EQ(fear->cower_requested, 0);

  fear->force_flee_from(threat.get(), 5.0f);
  ASSERT_TRUE(reaches("cower"));
  frame();
  EXPECT_EQ(at(), h("calm")) << "the cower idle answers success when its frame gives nothing";
}

// The flight looks at its threat every quarter second: a threat in front
// sends the actor off afresh (and the next look waits 3 s); losing the
// morale fails the flight unless the node ignores morale.
TEST_F(FleeAndCower, TheFlightReplansWhileTheThreatIsAheadAndFailsWithoutMorale) {
  fear->force_flee_from(threat.get(), 5.0f);
  auto s = enter<flee_state>("flee");
  EXPECT_EQ(s->flee_timer, 13.0f) << "the first look comes 13 s in";
  layer->set_destination(vector3d(100.0f, 0.0f, 0.0f));
  EXPECT_EQ(s->frame_advance(12.9f), uint32_t{NO_EXIT});
  EXPECT_EQ(s->frame_advance(0.2f), uint32_t{NO_EXIT});
  EXPECT_TRUE(near(layer->get_final_destination(), vector3d(100.0f, 0.0f, 0.0f))) << "threat behind: no re-plan";
  EXPECT_FLOAT_EQ(s->flee_timer, 0.25f);

  place(threat.get(), vector3d(0.0f, 0.0f, 1.0f), vector3d(0.0f, 0.0f, 5.0f));
  EXPECT_EQ(s->frame_advance(0.1f), uint32_t{NO_EXIT});
  EXPECT_TRUE(near(layer->get_final_destination(), vector3d(100.0f, 0.0f, 0.0f))) << "between looks";
  EXPECT_EQ(s->frame_advance(0.2f), uint32_t{NO_EXIT});
  const vector3d away = compute_flee_point(vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 5.0f), 29.0f);
  EXPECT_TRUE(near(layer->get_final_destination(), away));
  EXPECT_FLOAT_EQ(s->flee_timer, 3.0f);
  s->deactivate(nullptr);

  struct row {
    const char* node;
    uint32_t exit;
  } rows[] = {{"flee", EXIT_WITH_FAILURE}, {"forced_flee", NO_EXIT}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.node);
    fear->force_flee_from(threat.get(), 5.0f);
    fear->reset_morale();  // calm again: no longer scared
    auto f = enter<flee_state>(r.node);
    EXPECT_EQ(f->frame_advance(13.1f), r.exit);
    f->deactivate(nullptr);
  }
}

// Told to flee from a place (a violent scene with nobody behind it), the
// actor runs from that place even with no one to run from; a live source
// still comes first, and the place leads the re-plan's look too.
TEST_F(FleeAndCower, AFlightFromAPlaceRunsFromThatPlace) {
  const vector3d scene(0.0f, 0.0f, 5.0f);
  const vector3d from_scene = compute_flee_point(vector3d(0.0f, 0.0f, 0.0f), scene, 29.0f);
  run();
  frame();
  fear->force_flee_to(scene, 5.0f);
  ASSERT_TRUE(reaches("flee"));
  EXPECT_TRUE(near(layer->get_final_destination(), from_scene));
  EXPECT_FLOAT_EQ(layer->get_goto_speed(), 3.0f);

  // The scene ahead of the actor: the look sends him off from it afresh.
  layer->set_destination(vector3d(100.0f, 0.0f, 0.0f));
  auto s = enter<flee_state>("flee");
  EXPECT_EQ(s->frame_advance(13.1f), uint32_t{NO_EXIT});
  EXPECT_TRUE(near(layer->get_final_destination(), from_scene));
  s->deactivate(nullptr);

  // The fallback threat (the hero, when there is one) is not what the
  // actor runs from while the place is held.
  EXPECT_TRUE(flee_from_threat(core, threat.get(), false));
  EXPECT_TRUE(near(layer->get_final_destination(), from_scene));

  // A source entity the module was told of later wins over the place.
  fear->force_flee_from(threat.get(), 5.0f);
  auto away = enter<flee_from_entity_state>("away");
  EXPECT_TRUE(near(layer->get_final_destination(), flee_point_from_threat()));
  away->deactivate(nullptr);
}

// The run's speed: away from the hero the actor does not fear it walks
// off in disgust; from anyone else it runs. The begin state hands a
// stranger's threat on at once.
TEST_F(FleeAndCower, TheRunWalksFromAnUnfearedHeroAndRunsFromOthers) {
  struct row {
    bool hero;
    float speed;
  } rows[] = {{false, 3.0f}, {true, 0.5f}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.hero ? "hero" : "stranger");
    threat->set_hero(r.hero);
    fear->set_fear_source(threat.get());
    auto away = enter<flee_from_entity_state>("away");
    EXPECT_TRUE(near(layer->get_final_destination(), flee_point_from_threat()));
    EXPECT_FLOAT_EQ(layer->get_goto_speed(), r.speed);
    EXPECT_EQ(away->frame_advance(0.1f), uint32_t{EXIT_WITH_FLEE_EXECUTE});
    away->deactivate(nullptr);

    auto begin = enter<flee_begin_state>("begin");
    EXPECT_EQ(begin->threat_is_hero, r.hero ? 1 : 0);
    if (!r.hero) {
      EXPECT_EQ(begin->frame_advance(0.1f), uint32_t{EXIT_WITH_FLEE_FROM_ENTITY});
    }
    begin->deactivate(nullptr);
  }
  threat->set_hero(false);
}

// Facing the hero, the actor plays its reaction and turns toward him; the
// flight goes on once the reaction ends.
TEST_F(FleeAndCower, TheHerosThreatIsFacedUntilTheReactionEnds) {
  add_animation();
  threat->set_hero(true);
  fear->set_fear_source(threat.get());
  auto begin = enter<flee_begin_state>("begin");
  string_hash reaction;
  EXPECT_EQ(begin->get_als_category(&reaction)->value, h("Pre_Walk_Disgust"));
  als.base.current = h("Pre_Walk_Disgust");
  EXPECT_EQ(begin->frame_advance(0.1f), uint32_t{NO_EXIT});
  bool faced = false;
  for (const auto& w : als.base.vector_writes)
    if (w.first == uint32_t{als_var::DESIRED_FORWARD_VECTOR}) faced = near(w.second, vector3d(0.0f, 0.0f, -1.0f));
  EXPECT_TRUE(faced) << "turned toward the hero behind him";
  als.base.leaving = h("Pre_Walk_Disgust");
  EXPECT_EQ(begin->frame_advance(0.1f), uint32_t{EXIT_WITH_FLEE_FROM_ENTITY});
  begin->deactivate(nullptr);
  threat->set_hero(false);
}

// A panic's states tell the actor's allies (a friend's flight or cower
// event) and mark the voice line said once per panic; the flight's line
// only while the hero's alignment is negative (no meters here).
TEST_F(FleeAndCower, APanicTellsTheAlliesAndSpeaksOncePerPanic) {
  ai_team_relations_init();
  core->team = ai_team::TEAM_GANG_A;
  ai_test::ai_actor pal_actor("pal");
  pal_actor.core->team = ai_team::TEAM_GANG_A;
  pal_actor.core->alive = 1;
  auto* pal = static_cast<std_fear_inode*>(pal_actor.core->add_inode(new std_fear_inode()));
  ai_team_set_likes(ai_team::TEAM_GANG_A, ai_team::TEAM_GANG_A);
  pal->params().set_float_variance(h("FEAR_FRIEND_COWER"), float_variance{-0.2f, 0.0f});
  pal->params().set_float_variance(h("FEAR_FRIEND_FLEE"), float_variance{-0.3f, 0.0f});

  fear->force_cower(5.0f);
  auto cower = enter<std_cower_state>("cower");
  EXPECT_FLOAT_EQ(pal->morale, -0.2f);
  EXPECT_EQ(fear->voice_played, 1);
  cower->deactivate(nullptr);
  pal->morale = 0.0f;
  auto again = enter<std_cower_state>("cower");
  EXPECT_EQ(fear->voice_played, 1) << "still the same panic";
  again->deactivate(nullptr);

  fear->reset_morale();
  EXPECT_EQ(fear->voice_played, 0) << "a new panic may speak again";
  pal->morale = 0.0f;
  fear->force_flee_from(threat.get(), 5.0f);
  auto flee = enter<flee_state>("flee");
  EXPECT_FLOAT_EQ(pal->morale, -0.3f);
  EXPECT_EQ(fear->voice_played, 0) << "the hero's alignment is not negative";
  flee->deactivate(nullptr);
  ai_team_relations_init();
}

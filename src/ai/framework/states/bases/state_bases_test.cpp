/*
 * Checks the hero state id table, the announcing of those ids into the player interface, the layer
 * keys that launcher states answer, and the animation state names of fall states. Most cases are
 * rows run through one loop, with the row's name streamed where it helps to tell which one failed.
 * States are built on the stack and tied to a node or a machine by hand, so the calls under test
 * run without an activation. The announcement cases share a fixture that builds a fresh hero with
 * a player interface for each test.
 */
#include "ai/framework/states/bases/state_bases.h"
#include "ai/behaviours/flee_cower_states.h"
#include "ai/behaviours/patrol_search_states.h"
#include "ai/civilian/car/car_states.h"

#include <gtest/gtest.h>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/state_factory.h"
#include "ai/framework/states/state_machine.h"
#include "ai/names/ai_layer_keys.h"
#include "ai/data/state_graph.h"
#include "ai/states/reactions/exploded_state.h"
#include "entity/actor/actor.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "interfaces/player/player_interface.h"

namespace {

uint32_t h(const char* text) { return compute_string_hash(text); }

// A state bound to a node by hand, as activation binds it.
template <class S>
struct on_node : S {
  // The base depends on S, so its members are found only through this->; a bare "node" would not
  // be looked up there.
  explicit on_node(const state_graph_node* n) { this->node = n; }
  void bind_machine(state_machine* m) { this->machine = m; }
};

}  // namespace

TEST(hero_state_ids, each_hero_class_has_its_id_and_form) {
  // The ids skip 12, 23 and 24, so a row's position cannot stand in for its id.
  struct row {
    const char* name;
    uint32_t id;
    bool always;
  } rows[] = {
      {"plr_loco_standing_state", 1, false},
      {"plr_loco_crawl_state", 2, false},
      {"plr_loco_swing_launch_state", 3, false},
      {"plr_loco_falling_state", 4, false},
      {"plr_loco_jump_fly_state", 5, false},
      {"plr_loco_wall_grind_state", 6, false},
      {"plr_loco_wall_sprint_transition_state", 7, true},
      {"plr_loco_pole_swinging_state", 8, false},
      {"brombo_ride_state", 9, false},
      {"plr_ranged_hit_switch_state", 10, false},
      {"plr_loco_yoyo_state", 11, false},
      {"plr_swim_state", 13, false},
      {"plr_trick_state", 14, false},
      {"plr_loco_wallplant_state", 15, true},
      {"plr_loco_air_evade_state", 16, true},
      {"plr_loco_wall_evade_state", 17, true},
      {"plr_extended_prop_throw_state", 18, true},
      {"plr_wall_blocking_state", 19, true},
      {"plr_loco_sync_obstacle_avoid_state", 20, true},
      {"plr_pick_up_obj_state", 21, false},
      {"plr_put_down_ai_state", 22, false},
      {"plr_death_state", 25, false},
      {"plr_car_combat_wounded_state", 26, false},
      {"plr_exploded_state", 27, false},
      {"plr_strength_test_state", 28, false},
      {"plr_slingshot_point_state", 29, false},
      {"plr_agility_test_state", 30, false},
      {"plr_car_combat_state", 31, false},
      {"plr_loco_running_grind_state", 32, false},
  };
  for (const row& r : rows) {
    const hero_state_id_entry* e = find_hero_state_id(h(r.name));
    // An assert rather than an expect, because the next two lines go through the pointer.
    ASSERT_NE(e, nullptr) << r.name;
    EXPECT_EQ(e->id, r.id) << r.name;
    EXPECT_EQ(e->always, r.always) << r.name;
  }
  // Their ids depend on what they find at activation, or are not hero states.
  for (const char* name : {"plr_stun_state", "plr_loco_crawl_transition_state", "enhanced_state", "patrol_state"})
    EXPECT_EQ(find_hero_state_id(h(name)), nullptr) << name;
}

TEST(hero_state_ids, the_changing_form_keeps_the_previous_id_on_a_repeat_and_the_always_form_does_not) {
  // The two inputs of one call, then the pair expected after it.
  struct step {
    uint32_t id;
    bool always;
    uint32_t current, previous;
  };
  // In the changing form a repeat is ignored: from 9, id 1 gives 1/9, a second 1 leaves 1/9, and 5
  // gives 5/1. In the always form the second 18 copies the current id over the previous one,
  // giving 18/18. The last script shows that the form belongs to the call and not to the id: 7 in
  // the changing form after 7 leaves 7/7 as it was.
  struct script {
    const char* what;
    step steps[3];
  } scripts[] = {
      {"standing twice", {{1, false, 1, 9}, {1, false, 1, 9}, {5, false, 5, 1}}},
      {"prop throw twice", {{18, true, 18, 9}, {18, true, 18, 18}, {1, false, 1, 18}}},
      {"wall sprint into its transition", {{7, true, 7, 9}, {7, true, 7, 7}, {7, false, 7, 7}}},
  };
  for (const script& s : scripts) {
    // Each script starts afresh. Previous begins at 0, which no step expects, so a first step that
    // failed to move the 9 across would be noticed.
    uint32_t current = 9, previous = 0;
    for (const step& st : s.steps) {
      apply_hero_state_id({&current, &previous}, st.id, st.always);
      EXPECT_EQ(current, st.current) << s.what;
      EXPECT_EQ(previous, st.previous) << s.what;
    }
  }
}

namespace {

// A hero: an actor with a player interface in its table.
class hero_announce : public entity_test::world_fixture {
 protected:
  // The world fixture comes up before the hero is made and goes down after the hero is deleted.
  void SetUp() override {
    world_fixture::SetUp();
    hero = new actor(string_hash("hero"), 0);
    hero->interfaces = new entity_interface_table();
    player = new player_interface();
    interface_table_insert(hero->interfaces, player);
  }
  void TearDown() override {
    // The table goes first and the pointer is cleared, so that the actor's destructor does not
    // meet a pointer to freed memory.
    delete hero->interfaces;
    hero->interfaces = nullptr;
    delete hero;
    world_fixture::TearDown();
  }
  actor* hero = nullptr;
  player_interface* player = nullptr;
};

// Hero state classes are the hero area's; these stand in for two of them.
class test_standing : public enhanced_state {
 public:
  uint32_t get_class_hash() const override { return mash_name_hash("plr_loco_standing_state"); }
};
class test_prop_throw : public enhanced_state {
 public:
  // The case below expects this class in the always form: announced twice, it becomes its own
  // previous id.
  uint32_t get_class_hash() const override { return mash_name_hash("plr_prop_throw_state"); }
};

}  // namespace

TEST_F(hero_announce, a_hero_state_writes_its_id_into_the_player_interface) {
  // Jump is put in as the current id so that the first announcement has something recognisable to
  // move into the previous one.
  player->state_id = hero_state_jump;
  player->previous_state_id = hero_state_none;
  test_standing standing;
  announce_hero_state(&standing, hero);
  announce_hero_state(&standing, hero);
  EXPECT_EQ(player->get_state_id(), hero_state_standing);
  EXPECT_EQ(player->get_previous_state_id(), hero_state_jump) << "the repeat changed nothing";
  test_prop_throw throw_state;
  announce_hero_state(&throw_state, hero);
  announce_hero_state(&throw_state, hero);
  EXPECT_EQ(player->get_state_id(), hero_state_prop_throw);
  EXPECT_EQ(player->get_previous_state_id(), hero_state_prop_throw);
  // A state with an id of its own (the crawl transition's 2), and a class
  // without one, which changes nothing.
  announce_hero_state_id(hero, hero_state_crawl, false);
  EXPECT_EQ(player->get_state_id(), hero_state_crawl);
  // The crawl has just moved prop throw into the previous id; both fields must still read the same
  // after this class is announced.
  slave_state other;
  announce_hero_state(&other, hero);
  EXPECT_EQ(player->get_state_id(), hero_state_crawl);
  EXPECT_EQ(player->get_previous_state_id(), hero_state_prop_throw);
}

TEST_F(hero_announce, an_actor_without_a_player_interface_is_left_alone) {
  // The hero's own id is the witness here: neither an actor given no interface table nor a null
  // actor may lead to a write into it.
  player->state_id = hero_state_combat;
  actor plain(string_hash("plain"), 0);
  test_standing standing;
  announce_hero_state(&standing, &plain);
  announce_hero_state(&standing, nullptr);
  EXPECT_EQ(player->get_state_id(), hero_state_combat);
}

TEST_F(hero_announce, a_state_finds_its_actor_position_through_its_machine_and_core) {
  hero->set_abs_position(vector3d(3.0f, 4.0f, -5.0f));
  ai_core core(nullptr, nullptr, hero);
  state_machine machine(&core, nullptr, resource_key());
  on_node<slave_state> s(nullptr);
  // Starts away from zero, so the origin expected below proves that the position was written and
  // not just left alone.
  vector3d at(9, 9, 9);
  state_actor_position(&s, at);
  EXPECT_EQ(at.x, 0.0f) << "not bound: the origin";
  s.bind_machine(&machine);
  state_actor_position(&s, at);
  EXPECT_EQ(at.x, 3.0f);
  EXPECT_EQ(at.y, 4.0f);
  EXPECT_EQ(at.z, -5.0f);
  s.bind_machine(nullptr);
}

TEST(launched_layers, the_seven_launchers_answer_their_fixed_graph_whatever_the_node_says) {
  state_graph_node node;
  // A launcher that read its node would answer this name and fail its row.
  node.params.set_string(h("layer_to_launch"), "some_other_layer");
  struct row {
    enhanced_state* state;
    const char* graph;
  };
  on_node<patrol_state> patrol(&node);
  on_node<flee_state> flee(&node);
  on_node<search_state> search(&node);
  on_node<steal_car_state> steal(&node);
  on_node<take_hostage_state> hostage(&node);
  on_node<abduction_state> abduction(&node);
  on_node<harassment_state> harassment(&node);
  row rows[] = {{&patrol, "patrol_layer"},       {&flee, "flee_layer"},           {&search, "search_layer"},
                {&steal, "steal_car_layer"},     {&hostage, "take_hostage_layer"}, {&abduction, "abduction_layer"},
                {&harassment, "harassment_layer"}};
  for (const row& r : rows) {
    resource_key key(1, 1);
    // The cast down is not checked at run time, so a row may only hold a state derived from
    // launch_layer_state.
    static_cast<launch_layer_state*>(r.state)->get_layer_key(&key);
    EXPECT_EQ(key.name, h(r.graph)) << r.graph;
    EXPECT_EQ(key.type, state_graph_resource_type) << r.graph;
  }
}

TEST(launched_layers, the_plain_launcher_reads_its_node_and_is_empty_without_a_name) {
  state_graph_node named;
  // Written in mixed case and expected in lower case: the letter case of a layer name must not
  // change the key.
  named.params.set_string(h("layer_to_launch"), "Guard_Layer");
  state_graph_node empty_text;
  empty_text.params.set_string(h("layer_to_launch"), "");
  state_graph_node none;
  // Four nodes: one with a name, one with an empty name, one without the parameter, and none at
  // all. The last three must all give the default key.
  struct row {
    const state_graph_node* node;
    resource_key expected;
  } rows[] = {
      {&named, resource_key(h("guard_layer"), state_graph_resource_type)},
      {&empty_text, resource_key()},
      {&none, resource_key()},
      {nullptr, resource_key()},
  };
  for (const row& r : rows) {
    on_node<launch_layer_state> s(r.node);
    // Filled beforehand, so a launcher that returned without writing would not pass for one that
    // answers the empty key.
    resource_key key(7, 7);
    s.get_layer_key(&key);
    EXPECT_EQ(key.name, r.expected.name);
    EXPECT_EQ(key.type, r.expected.type);
  }
}

TEST(fall_states, answer_their_animation_states) {
  zip_fall_state zip;
  exploded_state exploded;
  struct row {
    // Both states are asked through the base pointer, as code that knows only fall_state would ask
    // them.
    const fall_state* state;
    const char* fall;
    const char* land;
    const char* hit;
  } rows[] = {{&zip, "Falling", "Fall_Land", "Fall_Hit_Surface"},
              {&exploded, "Exploded", "Exploded_Land", "Exploded_Hit_Surface"}};
  for (const row& r : rows) {
    string_hash out;
    // The three calls share one out, so each answer is compared before the next call is made.
    EXPECT_EQ(r.state->get_fall_anim_state(&out)->value, h(r.fall));
    EXPECT_EQ(r.state->get_land_anim_state(&out)->value, h(r.land));
    EXPECT_EQ(r.state->get_hit_surface_anim_state(&out)->value, h(r.hit));
  }
  EXPECT_EQ(zip.adjust_landing(vector3d(0, 0, 0), vector3d(0, -1, 0), 37u), 37u) << "the base hands its argument back";
}

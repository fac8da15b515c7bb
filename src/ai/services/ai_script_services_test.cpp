#include "ai/services/ai_script_services.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <thread>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/locomotion/loco_inode.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/slim/runtime/controllers.h"
#include "ai/slim/slim_machines.h"
#include "ai/targets/ai_simple_target.h"
#include "ai/traffic/vehicle_ai_test_support.h"
#include "ai/locomotion/loco_layer_test_support.h"
#include "ai/locomotion/swift/swift_actor_test_support.h"
#include "ai/names/state_exit_code.h"
#include "ai/data/ai_resource_handlers.h"
#include "ai/data/state_graph.h"
#include "ai/framework/states/bases/state_bases.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/anim_graphs/state_graph_builder.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/handlers/resource_handler.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"
#include "resources/params/param_values.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_test_support.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/standing_interface.h"

namespace {

using loco_test::recording_layer;

uint32_t h(const char* s) { return compute_string_hash(s); }

// An actor with its core, its basic module and, when asked, the slim flag.
struct slim_actor {
  explicit slim_actor(const char* name, bool slim = true) : a(name) {
    a.core->owner = &a;
    basic = static_cast<ai_basic_inode*>(a.core->add_inode(new ai_basic_inode()));
    if (slim) ai_set_ai_flag(&a, h("is_slim_actor"), true);
  }
  ai_test::ai_actor a;
  ai_basic_inode* basic;
};

class ScriptServices : public entity_test::world_fixture {
 protected:
  void TearDown() override {
    ai_script_services_term();
    slim_machines_reset();
    entity_test::world_fixture::TearDown();
  }
};

float length(const vector3d& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

TEST_F(ScriptServices, TetherClampsJustInsideItsCircle) {
  struct clamp_case {
    const char* what;
    int32_t active;
    float radius;
    vector3d point;
    float expect_distance;  // from the centre at the origin
    bool clamped;
  };
  const clamp_case cases[] = {
      {"outside: pulled 0.01 inside", 1, 10.0f, {20, 0, 0}, 9.99f, true},
      {"a tiny circle is not stepped into", 1, 0.005f, {0, 0, 3}, 0.005f, true},
      {"inside stays", 1, 10.0f, {3, 0, 4}, 5.0f, false},
      {"inactive", 0, 10.0f, {20, 0, 0}, 20.0f, false},
      {"negative radius", 1, -1.0f, {20, 0, 0}, 20.0f, false},
  };
  slim_actor s("tethered");
  for (const clamp_case& c : cases) {
    SCOPED_TRACE(c.what);
    s.a.core->params.set_int(h("TETHER_ACTIVE"), c.active);
    s.a.core->params.set_float(h("TETHER_RADIUS"), c.radius);
    s.a.core->params.set_vector3d(h("TETHER_CENTER"), vector3d{0, 0, 0});
    bool clamped = !c.clamped;
    vector3d out;
    s.a.core->clamp_to_tether(c.point, out, &clamped);
    EXPECT_NEAR(length(out), c.expect_distance, 1e-5f);
    EXPECT_EQ(clamped, c.clamped);
  }
  s.a.core->params.set_int(h("TETHER_ACTIVE"), 1);
  s.a.core->params.set_float(h("TETHER_RADIUS"), 10.0f);
  EXPECT_TRUE(s.a.core->is_within_tether(vector3d{8, 0, 0}, 2.0f));
  EXPECT_FALSE(s.a.core->is_within_tether(vector3d{8, 0, 0}, 2.5f));
  s.a.set_abs_position(vector3d{5, 0, 0});
  ai_disable_tether(&s.a);
  EXPECT_EQ(s.a.core->params.get_int(h("TETHER_ACTIVE"), -1, nullptr), 0);
  EXPECT_EQ(s.a.core->params.get_float(h("TETHER_RADIUS"), 0, nullptr), 1000.0f);
  vector3d centre;
  EXPECT_EQ(s.a.core->get_tether_center(centre).x, 5.0f);
  EXPECT_TRUE(s.a.core->is_within_tether(vector3d{500, 0, 0}, 0.0f));
}

TEST_F(ScriptServices, TargetsAndSlotsThroughTheServices) {
  slim_actor s("cop");
  ai_set_target_vector(&s.a, 2, vector3d{1, 1, 1});
  ai_set_target_vector(&s.a, 16, vector3d{1, 1, 1});
  EXPECT_EQ(ai_has_target(&s.a, 2), 0u);
  EXPECT_EQ(ai_has_target(&s.a, 16), 0u);
  ai_set_target_vector(&s.a, 3, vector3d{1, 2, 3});
  EXPECT_EQ(ai_has_target(&s.a, 3), static_cast<uint32_t>(ai_target_location));
  EXPECT_EQ(ai_get_target_vector(&s.a, 3).z, 3.0f);
  // A location asked as an entity answers the shared marker, moved there.
  const uint32_t marker = ai_get_target_entity_handle(&s.a, 3);
  ASSERT_NE(marker, 0u);
  vector3d at;
  entity_base_from_handle(marker)->get_abs_position(at);
  EXPECT_EQ(at.y, 2.0f);
  auto* gone = new entity_base();
  ai_set_target_entity(&s.a, 4, gone);
  EXPECT_EQ(ai_get_target_entity_handle(&s.a, 4), gone->handle);
  delete gone;
  EXPECT_EQ(ai_get_target_entity_handle(&s.a, 4), 0u);
  EXPECT_EQ(ai_get_target_vector(&s.a, 9).x, 0.0f);

  // Without a basic module everything answers nothing.
  ai_test::ai_actor plain("plain");
  ai_set_target_vector(&plain, 3, vector3d{1, 2, 3});
  EXPECT_EQ(ai_has_target(&plain, 3), 0u);
  EXPECT_EQ(ai_get_patrol_waypoint_count(&plain), -1);
  EXPECT_EQ(ai_get_car_seat(&plain), -1);
  EXPECT_EQ(ai_get_var(&plain, "rage"), 0.0f);
}

TEST_F(ScriptServices, PatrolWaypointsPlainOrWithSpeedAndParameter) {
  slim_actor s("walker");
  slim_actor unslim("stiff", false);
  EXPECT_EQ(ai_get_patrol_waypoint_count(&unslim.a), -1);
  EXPECT_EQ(ai_get_patrol_waypoint_count(&s.a), 0);
  ai_add_patrol_waypoint(&s.a, vector3d{1, 0, 0});
  ai_add_patrol_waypoint(&s.a, vector3d{2, 0, 0}, 4.0f);
  entity_base post;
  ai_add_patrol_waypoint_entity(&s.a, &post, -1.0f, 3);
  ai_add_patrol_waypoint_entity(&s.a, &post);
  EXPECT_EQ(ai_get_patrol_waypoint_count(&s.a), 4);
  const ai_simple_target_patrol* p = s.basic->get_patrol();
  EXPECT_EQ(p->members[0]->get_kind(), static_cast<uint32_t>(ai_target_location));
  ASSERT_EQ(p->members[1]->get_kind(), static_cast<uint32_t>(ai_target_waypoint_location));
  EXPECT_EQ(static_cast<const ai_waypoint_location*>(p->members[1])->speed, 4.0f);
  ASSERT_EQ(p->members[2]->get_kind(), static_cast<uint32_t>(ai_target_waypoint_entity));
  EXPECT_EQ(static_cast<const ai_waypoint_entity*>(p->members[2])->parameter, 3);
  EXPECT_EQ(p->members[3]->get_kind(), static_cast<uint32_t>(ai_target_entity));
  EXPECT_EQ(p->current, 0);
  ai_clear_patrol_waypoints(&s.a);
  EXPECT_EQ(ai_get_patrol_waypoint_count(&s.a), 0);
}

// The first waypoint of an empty patrol makes a swift layer in use plan its
// path again (forced); later waypoints, or a layer not in use, do not.
TEST_F(ScriptServices, FirstPatrolWaypointRepathsASwiftLayerInUse) {
  struct repath_case {
    const char* what;
    int32_t using_swift;
    int32_t waypoints_before;
    bool repath;
  };
  const repath_case cases[] = {
      {"in use, empty patrol", 1, 0, true},
      {"in use, patrol already holds one", 1, 1, false},
      {"not in use", 0, 0, false},
  };
  for (const repath_case& c : cases) {
    SCOPED_TRACE(c.what);
    swift_test::swift_actor swift("runner");
    swift.a.core->add_inode(new ai_basic_inode());
    ai_set_ai_flag(&swift.a, h("is_slim_actor"), true);
    swift.layer->params().set_int(h("currently_using_swift"), c.using_swift);
    for (int32_t i = 0; i < c.waypoints_before; ++i) ai_add_patrol_waypoint(&swift.a, vector3d{1, 0, 0});
    swift.layer->repath_requested = 0;
    swift.layer->repath_forced = 0;
    ai_add_patrol_waypoint(&swift.a, vector3d{2, 0, 0});
    EXPECT_EQ(swift.layer->repath_requested != 0, c.repath);
    EXPECT_EQ(swift.layer->repath_forced != 0, c.repath);
    EXPECT_EQ(ai_get_patrol_waypoint_count(&swift.a), c.waypoints_before + 1);
  }
}

TEST_F(ScriptServices, EnteringACarUnseenAndLeavingIt) {
  slim_machine* occupant = slim_register_machine("vehicle_occupant_machine");
  slim_actor s("passenger");
  s.a.flags |= entity_base::flag_visible;
  entity_base car;
  car.set_abs_position(vector3d{7, 0, 7});
  ai_enter_car(&s.a, &car, 1.0f, false);
  vector3d at;
  s.a.get_abs_position(at);
  EXPECT_EQ(at.x, 7.0f);
  EXPECT_EQ(s.basic->get_int_param(0xF047ACC7u), 1);
  EXPECT_EQ(s.basic->get_int_param(0x37C2EE03u), 1);
  EXPECT_EQ(s.basic->get_float_param(0x2D31EC41u), 1.0f);
  EXPECT_FALSE(ai_get_ai_flag(&s.a, h("play_anim_on_car")));
  EXPECT_EQ(s.basic->get_machine_for_type(0), occupant);
  EXPECT_EQ(s.basic->get_target_entity(23), &car);
  // The seat counts once the actor is inside.
  EXPECT_EQ(ai_get_car_seat(&s.a), -1);
  ai_set_ai_flag(&s.a, h("is_inside_car"), true);
  s.basic->set_actual_car_seat(2.7f);
  EXPECT_EQ(ai_get_car_seat(&s.a), 2);
  ai_exit_car(&s.a, false);
  EXPECT_TRUE(ai_get_ai_flag(&s.a, h("exit_car_flag")));
  EXPECT_TRUE(s.basic->is_machine_default(0));
}

// A new core has no goto running (its result is 1, not 106), so the first
// full-way request resets the layer and starts the machine instead of
// taking itself for a change of route.
TEST_F(ScriptServices, TheFirstFullRequestOfANewCoreStartsAGoto) {
  ai_test::ai_actor walker("walker");
  walker.core->owner = &walker;
  walker.core->flags |= ai_core_flags::civilian;  // no basic module: the full way
  recording_layer layer;
  layer.failure_count = 2;
  walker.core->locomotion_layer = &layer;
  ASSERT_EQ(walker.core->locomotion_result, 1u);
  EXPECT_TRUE(walker.core->navigate_to(vector3d{10, 0, 0}, 1.0f, 1.0f, false, false, false, false));
  EXPECT_EQ(layer.failure_count, 0);
  EXPECT_EQ(walker.core->locomotion_request, 2u);
  EXPECT_EQ(walker.core->locomotion_result, ai_no_exit_code);
  walker.core->locomotion_layer = nullptr;
}

TEST_F(ScriptServices, NavigationTakesTheShortOrTheFullWay) {
  slim_actor s("runner");
  recording_layer layer;
  s.a.core->locomotion_layer = &layer;
  // A non-civilian takes the short way: no reset, no distance test.
  layer.failure_count = 3;
  EXPECT_TRUE(s.a.core->navigate_to(vector3d{10, 0, 0}, 3.0f, 1.0f, true, false, true, false));
  EXPECT_EQ(layer.failure_count, 3);
  EXPECT_EQ(s.a.core->locomotion_request, 2u);
  EXPECT_EQ(s.a.core->locomotion_result, ai_no_exit_code);
  EXPECT_EQ(layer.destination.x, 10.0f);
  EXPECT_EQ(layer.goto_speed, 3.0f);
  EXPECT_TRUE(layer.strafe);
  EXPECT_TRUE(layer.allow_nonpath_fallback);  // a direct goto may always go straight
  EXPECT_TRUE(layer.direct_goto);
  EXPECT_TRUE(layer.goto_requested);
  vector3d goal;
  EXPECT_EQ(s.a.core->get_move_destination(goal).x, 10.0f);

  // A civilian treated as a pedestrian takes the full way.
  s.a.core->flags |= ai_core_flags::civilian;
  ai_set_ai_flag(&s.a, h("treat_as_ped"), true);
  s.a.core->locomotion_result = 1;
  s.a.core->locomotion_request = 0;
  EXPECT_TRUE(s.a.core->navigate_to(vector3d{0.5f, 0, 0}, 3.0f, 1.0f, false, false, false, false));
  EXPECT_EQ(layer.failure_count, 0);  // reset first
  EXPECT_EQ(s.a.core->locomotion_result, 1u);  // already within the radius
  EXPECT_EQ(s.a.core->locomotion_request, 0u);
  // A negative radius counts by its size: 0.5 away is outside 0.4.
  EXPECT_TRUE(s.a.core->navigate_to(vector3d{0.5f, 0, 0}, 3.0f, -0.4f, false, false, false, false));
  EXPECT_EQ(s.a.core->locomotion_result, ai_no_exit_code);
  s.a.core->locomotion_result = 1;
  EXPECT_TRUE(s.a.core->navigate_to(vector3d{0.5f, 0, 0}, 3.0f, -1.0f, false, false, false, false));
  EXPECT_EQ(s.a.core->locomotion_result, 1u);
  // A route of two points always runs, however close.
  const vector3d two[2] = {{0.5f, 0, 0}, {0.2f, 0, 0}};
  EXPECT_TRUE(s.a.core->request_navigation(two, 2, 3.0f, 1.0f, false, false, false, false));
  EXPECT_EQ(s.a.core->locomotion_result, ai_no_exit_code);
  // While a request runs only the route changes.
  layer.failure_count = 2;
  EXPECT_TRUE(s.a.core->navigate_to(vector3d{30, 0, 0}, 3.0f, 1.0f, false, false, false, false));
  EXPECT_EQ(layer.failure_count, 2);
  EXPECT_EQ(layer.destination.x, 30.0f);
  layer.graph = resource_key();
  EXPECT_FALSE(s.a.core->navigate_to(vector3d{30, 0, 0}, 3.0f, 1.0f, false, false, false, false));
  EXPECT_EQ(s.a.core->locomotion_result, 2u);

  // A civilian without a basic module takes the full way too: a layer
  // without a machine cannot go there.
  ai_test::ai_actor walker("walker");
  walker.core->owner = &walker;
  walker.core->flags |= ai_core_flags::civilian;
  recording_layer empty_graph;
  empty_graph.graph = resource_key();
  walker.core->locomotion_layer = &empty_graph;
  EXPECT_FALSE(walker.core->navigate_to(vector3d{1, 0, 0}, 1.0f, 1.0f, false, false, false, false));
  EXPECT_EQ(walker.core->locomotion_result, 2u);
  s.a.core->locomotion_layer = nullptr;
  walker.core->locomotion_layer = nullptr;
}

TEST_F(ScriptServices, WaterListsKeepTheStandingBitAndGrowByEight) {
  slim_actor s("swimmer");
  standing_interface* standing = create_standing_interface_on_demand(&s.a);
  ASSERT_NE(standing, nullptr);
  s.a.set_abs_position(vector3d{0, 4, 0});
  EXPECT_EQ(s.a.core->get_water_height(), 4.0f);
  s.a.core->enter_water_box(11);
  EXPECT_GE(s.a.core->water_boxes.capacity(), 8u);
  EXPECT_NE(standing->flags & 0x200u, 0u);
  s.a.core->enter_water_box(12);
  s.a.core->leave_water_box(11);
  EXPECT_NE(standing->flags & 0x200u, 0u);
  s.a.core->leave_water_box(12);
  EXPECT_EQ(standing->flags & 0x200u, 0u);
  s.a.core->enter_water_surface(13);
  EXPECT_EQ(standing->flags & 0x200u, 0u);
  EXPECT_EQ(s.a.core->water_surfaces.size(), 1u);
}

// What managing standing reads as the actor's water level, as the AI
// installs it: none (-10000 or less) outside every water volume, else the
// height its water lists give (here a volume already gone: the actor's own
// height).
TEST_F(ScriptServices, TheWaterLevelStandingReadsIsNoneOutsideTheWater) {
  install_actor_ai_services();
  slim_actor s("swimmer");
  s.a.set_abs_position(vector3d{0, 4, 0});
  EXPECT_LE(interfaces_ai().water_level(&s.a), -10000.0f);
  s.a.core->enter_water_surface(13);
  EXPECT_EQ(interfaces_ai().water_level(&s.a), 4.0f);
  s.a.core->leave_water_surface(13);
  EXPECT_LE(interfaces_ai().water_level(&s.a), -10000.0f);
  remove_actor_ai_services();
}

TEST_F(ScriptServices, SlimSetUpMakesThreeControllersAndClearTakesThemAway) {
  slim_machine* strategy = slim_register_machine("standard_strategy_machine");
  slim_machine* tactics = slim_register_machine("standard_tactics_machine");
  slim_actor s("brain");
  ai_core* core = s.a.core;
  core->slim_setup();
  ASSERT_NE(core->main_controller, nullptr);
  ASSERT_NE(core->strategy_controller, nullptr);
  ASSERT_NE(core->tactics_controller, nullptr);
  EXPECT_EQ(core->main_controller->name, "");
  EXPECT_EQ(core->strategy_controller->name, "*STRATEGY*");
  EXPECT_EQ(core->tactics_controller->name, "*TACTICS*");
  EXPECT_EQ(core->main_controller->machine, nullptr);
  EXPECT_EQ(core->strategy_controller->machine, strategy);
  EXPECT_EQ(core->strategy_controller->role_flags, slim::slim_role_strategy);
  EXPECT_EQ(core->tactics_controller->machine, tactics);
  EXPECT_EQ(core->tactics_controller->role_flags, slim::slim_role_tactics);
  EXPECT_EQ(core->main_controller->role_flags, 0u);
  for (slim::slim_actor_controller* c : {core->main_controller, core->strategy_controller, core->tactics_controller}) {
    EXPECT_EQ(c->owner, &s.a);
    EXPECT_EQ(c->owner_node, s.basic);
    EXPECT_EQ(c->depth, 0u);
    EXPECT_EQ(c->root, c);
  }
  ASSERT_TRUE(core->activate_timer(h("air_attack_01_in_air"), slim::float_option_var(1.0f), 0));
  core->clear_slim_setup();
  EXPECT_EQ(core->main_controller, nullptr);
  EXPECT_TRUE(core->active_timers.empty());
  EXPECT_EQ(core->timer_slots_in_use, 0u);
  EXPECT_FALSE(ai_get_ai_flag(&s.a, h("air_attack_01_in_air")));
  // Not a slim actor: nothing is made.
  slim_actor stiff("stiff", false);
  stiff.a.core->slim_setup();
  EXPECT_EQ(stiff.a.core->main_controller, nullptr);
}

// The hero mark and a new player interface of that kind on `hero`; the
// test deletes its table at the end.
template <typename Player>
Player* make_hero_with(actor& hero) {
  hero.flags2 |= entity_base::flags2_hero;
  hero.interfaces = new entity_interface_table();
  auto* player = new Player();
  interface_table_insert(hero.interfaces, player);
  return player;
}

// A mission-tracked actor crawls by its player interface's activities.
TEST_F(ScriptServices, CrawlingIsTheHerosSurfaceActivities) {
  actor hero(string_hash("hero"), 0);
  auto* player = make_hero_with<player_interface>(hero);
  struct crawl_case {
    int32_t state;
    int32_t jump_kind;
    bool crawling;
  };
  const crawl_case cases[] = {
      {hero_state_crawl, 0, true},       {hero_state_wall_sprint, 0, true}, {hero_state_jump, 4, true},
      {hero_state_jump, 5, true},        {hero_state_jump, 3, false},       {hero_state_wall_evade, 0, true},
      {hero_state_wall_plant, 0, true},  {hero_state_wall_grind, 0, true},  {hero_state_standing, 0, false},
  };
  for (const crawl_case& c : cases) {
    player->state_id = c.state;
    player->set_jump_kind(c.jump_kind);
    EXPECT_EQ(ai_is_crawling(&hero), c.crawling) << c.state << " " << c.jump_kind;
  }
  player->state_id = hero_state_crawl;
  hero.flags2 &= ~entity_base::flags2_hero;
  EXPECT_FALSE(ai_is_crawling(&hero));  // not mission-tracked: its surface layer would say
  entity_base rock;
  EXPECT_FALSE(ai_is_crawling(&rock));
  EXPECT_FALSE(ai_is_crawling(nullptr));
  delete hero.interfaces;
  hero.interfaces = nullptr;
}

// The hero is on a wall in his wall-surface states and while his interface
// says he fights on one; anything but an actor never is.
TEST_F(ScriptServices, TheHeroIsOnAWallByHisSurfaceStates) {
  class fighting_on_a_wall : public player_interface {
   public:
    bool is_on_wall() const override { return on_wall; }
    bool on_wall = false;
  };
  actor hero(string_hash("hero"), 0);
  auto* player = make_hero_with<fighting_on_a_wall>(hero);
  struct wall_case {
    int32_t state;
    bool fights_on_wall;
    bool on_wall;
  };
  const wall_case cases[] = {
      {hero_state_crawl, false, true},      {hero_state_wall_sprint, false, true},
      {hero_state_wall_grind, false, true}, {hero_state_standing, false, false},
      {hero_state_standing, true, true},
  };
  for (const wall_case& c : cases) {
    player->state_id = c.state;
    player->on_wall = c.fights_on_wall;
    EXPECT_EQ(entity_is_on_wall(&hero), c.on_wall) << c.state << " " << c.fights_on_wall;
  }
  player->state_id = hero_state_standing;
  player->on_wall = false;
  ai_test::ai_actor walker("walker");
  walker.core->owner = &walker;
  EXPECT_FALSE(entity_is_on_wall(&walker)) << "an AI actor without a surface layer";
  entity_base rock;
  EXPECT_FALSE(entity_is_on_wall(&rock));
  EXPECT_FALSE(entity_is_on_wall(nullptr));
  delete hero.interfaces;
  hero.interfaces = nullptr;
}

// Two threads ask for location targets as entities at once: every move of
// the shared marker is whole, so it only ever stands at one of the two
// locations, never at a mix of both.
TEST_F(ScriptServices, TheMarkerMovesWholeUnderTwoThreads) {
  slim_actor left("left"), right("right");
  ai_set_target_vector(&left.a, 0, vector3d{1, 1, 1});
  ai_set_target_vector(&right.a, 0, vector3d{-2, -2, -2});
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  auto asker = [&stop](entity_base* e) {
    for (int i = 0; i < 20000 && !stop.load(); ++i) ai_get_target_entity_handle(e, 0);
  };
  auto reader = [&stop, &torn] {
    for (int i = 0; i < 20000 && !stop.load(); ++i) {
      const vector3d p = ai_target_marker_position();
      const bool at_left = p.x == 1.0f && p.y == 1.0f && p.z == 1.0f;
      const bool at_right = p.x == -2.0f && p.y == -2.0f && p.z == -2.0f;
      const bool unset = p.x == 0.0f && p.y == 0.0f && p.z == 0.0f;
      if (!at_left && !at_right && !unset) torn.fetch_add(1);
    }
  };
  auto a = std::async(std::launch::async, asker, &left.a);
  auto b = std::async(std::launch::async, asker, &right.a);
  auto c = std::async(std::launch::async, reader);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (auto* f : {&a, &b, &c})
    if (f->wait_until(deadline) != std::future_status::ready) {
      stop = true;
      ADD_FAILURE() << "the marker threads did not finish";
    }
  EXPECT_EQ(torn.load(), 0);
}

// A swift actor whose surface layer is its locomotion layer, with the
// layer's machine made from a small graph of its own: moving on the
// ground, the wall state, and attaching to a wall.
class SwiftSurfaceServices : public ScriptServices {
 protected:
  void SetUp() override {
    ScriptServices::SetUp();
    bind_param_mash_classes();
    bind_ai_state_classes();
    register_mash_classes();
    resource_handler_table_reset();
    install_ai_resource_handlers();
    pack_writer w;
    w.add("swift_surface_layer.ASG", state_graph_resource_type,
          state_graph_image_from_text(">ground: class=swift_locomotion_state\n"
                                      "wall: class=swift_wall_locomotion_state\n"
                                      "attach: class=swift_attach_to_wall_state\n"));
    pack = std::make_unique<pack_test::loaded_pack>(w);
    {
      resource_context_scope load(&pack->slot);
      while (pack->slot.load_step(nullptr)) {
      }
    }
    scope = std::make_unique<resource_context_scope>(&pack->slot);
    swift = std::make_unique<swift_test::swift_actor>("crawler");
    core()->locomotion_layer = swift->layer;
  }
  void TearDown() override {
    if (swift) core()->destroy_machine(core()->locomotion_machine);
    swift.reset();
    scope.reset();
    if (pack) pack->slot.unload_step(nullptr);
    pack.reset();
    resource_handler_table_reset();
    ScriptServices::TearDown();
  }
  ai_core* core() { return swift->a.core; }
  // The layer's machine made as the core's frame makes it, and sent to the
  // node.
  void run(const char* node) {
    if (core()->locomotion_machine == nullptr) {
      ASSERT_NE(core()->create_machine(nullptr, swift->layer->get_machine_id(), &core()->locomotion_machine),
                nullptr);
    }
    core()->locomotion_machine->goto_state(h(node), 0, NO_EXIT);
  }

  std::unique_ptr<pack_test::loaded_pack> pack;
  std::unique_ptr<resource_context_scope> scope;
  std::unique_ptr<swift_test::swift_actor> swift;
};

// Another actor is on a wall while its swift layer's machine runs the wall
// state, and only then: not on the ground, not while it attaches to a wall,
// not once the machine is gone, and not when the layer is no longer the
// one the actor moves with.
TEST_F(SwiftSurfaceServices, OnAWallWhileTheSwiftLayersMachineRunsItsWallState) {
  entity_base* e = &swift->a;
  EXPECT_FALSE(entity_is_on_wall(e)) << "no machine yet";
  struct wall_case {
    const char* node;
    bool on_wall;
  };
  const wall_case cases[] = {{"ground", false}, {"wall", true}, {"attach", false}, {"wall", true}};
  for (const wall_case& c : cases) {
    run(c.node);
    EXPECT_EQ(entity_is_on_wall(e), c.on_wall) << c.node;
  }
  // The core moves the actor with another layer now: the machine still
  // winding down is no longer the swift layer's.
  core()->locomotion_layer = nullptr;
  EXPECT_FALSE(entity_is_on_wall(e));
  core()->locomotion_layer = swift->layer;
  EXPECT_TRUE(entity_is_on_wall(e));
  core()->destroy_machine(core()->locomotion_machine);
  EXPECT_FALSE(entity_is_on_wall(e)) << "the machine is gone";
}

// Another actor crawls while its swift layer's crawling bit is set, whatever
// state the layer's machine runs; the neighbouring bits do not count.
TEST_F(SwiftSurfaceServices, CrawlingIsTheSwiftLayersCrawlingBit) {
  entity_base* e = &swift->a;
  struct crawl_case {
    const char* node;
    uint32_t flags;
    bool crawling;
  };
  const crawl_case cases[] = {
      {"ground", 0, false},
      {"ground", swift_flags::off_flat, true},
      {"wall", swift_flags::was_off_flat | swift_flags::crawl_allowed, false},
      {"wall", swift_flags::off_flat | swift_flags::was_off_flat, true},
  };
  for (const crawl_case& c : cases) {
    run(c.node);
    swift->layer->flags = c.flags;
    EXPECT_EQ(ai_is_crawling(e), c.crawling) << c.node << " " << c.flags;
  }
  // Nor does it need a running machine, or the layer to be the active one.
  core()->destroy_machine(core()->locomotion_machine);
  core()->locomotion_layer = nullptr;
  swift->layer->flags = swift_flags::off_flat;
  EXPECT_TRUE(ai_is_crawling(e));
}

// A vehicle's waypoints go to its brain's patrol, the one its driving states
// follow, not to any AI module of its own.
class VehiclePatrol : public vehicle_ai_test::driven_car {};

TEST_F(VehiclePatrol, WaypointsGoToTheBrainsPatrol) {
  ai->patrol->clear();
  ai_add_patrol_waypoint(car, vector3d{1, 0, 0});
  entity_base post;
  ai_add_patrol_waypoint_entity(car, &post, 6.0f, 2);
  ASSERT_EQ(ai->patrol->size(), 2u);
  EXPECT_EQ(ai->patrol->members[0]->get_kind(), static_cast<uint32_t>(ai_target_location));
  ASSERT_EQ(ai->patrol->members[1]->get_kind(), static_cast<uint32_t>(ai_target_waypoint_entity));
  EXPECT_EQ(static_cast<const ai_waypoint_entity*>(ai->patrol->members[1])->speed, 6.0f);
  EXPECT_EQ(static_cast<const ai_waypoint_entity*>(ai->patrol->members[1])->parameter, 2);
  ai->patrol->clear();
}

TEST_F(VehiclePatrol, CountAndClearReachTheBrainsPatrol) {
  ai->patrol->clear();
  EXPECT_EQ(ai_get_patrol_waypoint_count(car), 0);
  ai_add_patrol_waypoint(car, vector3d{1, 0, 0});
  ai_add_patrol_waypoint(car, vector3d{2, 0, 0}, 4.0f);
  ai->patrol->current = 1;
  EXPECT_EQ(ai_get_patrol_waypoint_count(car), 2);
  ai_clear_patrol_waypoints(car);
  EXPECT_EQ(ai->patrol->size(), 0u);
  EXPECT_EQ(ai->patrol->current, -1);
  EXPECT_EQ(ai_get_patrol_waypoint_count(car), 0);
}

}  // namespace

/*
 * Runs the prop throw check and the obstacle hop checks on a test hero standing in a built arena.
 * Installed service functions answer from three file-scope variables, so a test decides what the
 * object search finds, what rank an object has and whether a vehicle is marked. Hop tests write
 * the hit line by hand, keep it on the player interface and then ask about it, because the push
 * time and the synchronised start both work from that kept line. Animation states come from
 * scripted logic systems local to a test, which TearDown has to unhook before the hero and arena
 * go.
 */
#include "hero/interface/hero_prop_hop_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/als_stand_in_test_support.h"
#include "core/base/service_table.h"
#include "core/strings/named_hash.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/hero_kit/scenes/hero_arena.h"
#include "fixtures/hero_kit/hero_kit.h"
#include "hero/cameras/game_axis.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player_interface/controls/game_control.h"
#include "interfaces/manip/manip_obj_interface.h"
#include "interfaces/manip/manip_search.h"
#include "physics/collision/queries/line_info.h"

namespace {

// Index of the logical control that, when down, makes update_obstacle_hop answer true without the
// push time running out.
constexpr int32_t parkour = 17;

// A layer machine that also records the play speed it is given.
class speed_layer : public als_stand_in::scripted_layer {
 public:
  speed_layer() : scripted_layer(0) {}
  // Stores the speed and does nothing else, so a test can read back whether the reaction was
  // hurried.
  void set_anim_speed(float s) override { speed = s; }
  float speed = 1.0f;
};

// An obstacle's logic system: its layer 0 is a speed_layer.
struct obstacle_als {
  // Members are destroyed in reverse order, so the layer goes before the system that points at it.
  // The destructor body therefore has to unhook the layer first.
  als::animation_logic_system system;
  speed_layer layer;
  als_holder holder{};
  obstacle_als() {
    // No base machine is offered, so layer 0 is the only place an obstacle's state can be found.
    system.base = nullptr;
    system.add_layer(&layer);
    holder.object = &system;
  }
  ~obstacle_als() {
    system.layers[0] = nullptr;
    system.layer_count = 0;
    // Undoes the null from the constructor, so the system is destroyed pointing at its own base
    // machine again.
    system.base = &system.base_machine;
  }
};

// The service lambdas capture nothing, so their answers are kept at file scope. SetUp resets them,
// or one test's values would reach the next.
uint32_t g_search_result = 0;
uint32_t g_rank = 0;
bool g_vehicle_throwable = false;

class HeroPropHop : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero_kit_bind_classes();
    arena = make_hero_arena(arena_options());
    ASSERT_TRUE(arena->ok());
    hero = make_test_hero();
    ASSERT_NE(hero->player, nullptr);
    g_search_result = 0;
    g_rank = 0;
    g_vehicle_throwable = false;
    interfaces_game_services m{};
    // Gives back whatever handle the test chose, without any geometry. Handle 0 means nothing
    // found: the function then returns false, though it still fills the hit record.
    m.search = [](uint32_t, entity_base*, const manip_search_frame&, float, float, float, float, float, float,
                  uint32_t, const void*, target_hit_info* out) {
      out->handle = g_search_result;
      out->value = 1.0f;
      return g_search_result != 0;
    };
    manip_on = std::make_unique<scoped_install<interfaces_game_services>>(interfaces_game, m);
    // Starts from the services in force and replaces two entries, so the other world queries keep
    // their present answers.
    hero_world_services p = hero_world();
    p.vehicle_throwable = [](const entity_base*) { return g_vehicle_throwable; };
    p.manip_rank = [](const entity_base*) { return static_cast<int32_t>(g_rank); };
    props_on = std::make_unique<scoped_install<hero_world_services>>(hero_world, p);
  }
  // Runs after the test body, when its local logic systems are already destroyed. The borrowed
  // extension, mesh and system pointers are therefore put back or nulled before the hero and arena
  // are torn down. The null check covers a SetUp that stopped at the arena assertion, before a
  // hero existed.
  void TearDown() override {
    for (auto& [a, e] : restore_extension) a->extension = e;
    for (auto& [a, m] : restore_mesh) a->mesh = m;
    if (hero != nullptr && hero->als != nullptr) hero->als->system = nullptr;
    props_on.reset();
    manip_on.reset();
    hero.reset();
    arena.reset();
    world_fixture::TearDown();
  }
  virtual hero_arena_options arena_options() const { return {}; }
  quellan_dvx_player_interface& pi() { return *hero->player; }
  // Builds a hit without casting a line: the entity's handle and the collided mark are filled in
  // directly. Null gives handle 0 and no collision.
  line_info line_at(entity_base* e) {
    line_info l(vector3d{0, 1, 0}, vector3d{0, 1, 4});
    l.hit_entity = e != nullptr ? e->handle : 0;
    l.collided = e != nullptr ? 1 : 0;
    return l;
  }
  // The actor's logic system for the test's length.
  void give_als(entity_base* e, obstacle_als& als) {
    // The entity must really be an actor, since the cast is unchecked. An existing extension is
    // copied first so that its other fields survive the swap. The fixture has one extension, so it
    // serves one actor per test.
    actor* a = static_cast<actor*>(e);
    restore_extension.emplace_back(a, a->extension);
    extension = a->extension != nullptr ? *a->extension : actor_extension{};
    extension.als = &als.holder;
    a->extension = &extension;
  }
  void name_mesh(entity_base* e, const char* text) {
    actor* a = static_cast<actor*>(e);
    restore_mesh.emplace_back(a, a->mesh);
    // The actor is pointed at mesh_name instead of a real mesh, so only the name at its head may
    // be read. Changing mesh_name.text later renames the mesh without another call.
    mesh_name.text = const_cast<char*>(text);
    a->mesh = reinterpret_cast<nglMesh*>(&mesh_name);
  }
  game_control& command(int32_t i) { return *pi().get_logical_control(i); }

  std::unique_ptr<hero_arena> arena;
  std::unique_ptr<test_hero> hero;
  std::unique_ptr<scoped_install<interfaces_game_services>> manip_on;
  std::unique_ptr<scoped_install<hero_world_services>> props_on;
  std::vector<std::pair<actor*, actor_extension*>> restore_extension;
  std::vector<std::pair<actor*, nglMesh*>> restore_mesh;
  actor_extension extension{};
  struct {
    char* text;
    uint32_t hash;
  } mesh_name{};
};

TEST_F(HeroPropHop, TheRedSuitAnswersFalseAndKeepsThePropThrowTarget) {
  pi().black_suit = 0;
  pi().set_prop_throw_target(arena->prop->handle);
  // The search is ready to succeed, and the next test shows the same object taken in the black
  // suit, so the false comes from the suit. The earlier target is left standing rather than
  // cleared.
  g_search_result = arena->prop->handle;
  EXPECT_FALSE(pi().find_prop_throw_target());
  EXPECT_EQ(pi().get_prop_throw_target(), arena->prop->handle);
}

TEST_F(HeroPropHop, InTheBlackSuitTheSearchsObjectIsTakenAndNothingClearsTheTarget) {
  pi().black_suit = 1;
  g_search_result = arena->prop->handle;
  EXPECT_TRUE(pi().find_prop_throw_target());
  EXPECT_EQ(pi().get_prop_throw_target(), arena->prop->handle);
  // Nothing found (the probes meet only the open floor round the hero).
  g_search_result = 0;
  EXPECT_FALSE(pi().find_prop_throw_target());
  // A failed search in the black suit writes 0 over the prop taken just before, unlike the red
  // suit's early answer.
  EXPECT_EQ(pi().get_prop_throw_target(), 0u);
  // The entity the hero is linked under is never thrown.
  g_search_result = arena->vehicle->handle;
  // The search offers the vehicle while the hero is linked under it, so it is turned down even
  // though it was found. The real parent is put back before teardown.
  entity_base* const saved = hero->entity->parent;
  hero->entity->parent = arena->vehicle;
  EXPECT_FALSE(pi().find_prop_throw_target());
  hero->entity->parent = saved;
}

// The arena with its wall actor, an ordinary entity without an AI.
class HeroPropLine : public HeroPropHop {
 protected:
  // SetUp reaches this through the virtual call, so the arena is already built with the wall actor
  // when the test body starts.
  hero_arena_options arena_options() const override {
    hero_arena_options o;
    o.wall_actor = true;
    o.wall_actor_ai = false;
    return o;
  }
};

TEST_F(HeroPropLine, ThePropLineFollowsTheStickAboveATenthAndTheFacingUpToIt) {
  // A throwable body 3.5 from the hero along +z only: inside the line's 4,
  // beyond the sphere round the facing point (1.5 ahead, radius 1.5).
  ASSERT_NE(arena->wall_actor, nullptr);
  // The wall actor may have no manipulable interface yet, so one is made on demand. With the
  // throwable flag and rank 3 it just meets the demands of hero_may_throw. g_search_result stays
  // 0, so only the probes can find it.
  auto* manip = static_cast<manip_obj_interface*>(interface_table_get_or_create(
      arena->wall_actor, interface_type_manip_obj, []() -> generic_interface* { return new manip_obj_interface(); }));
  ASSERT_NE(manip, nullptr);
  manip->manip_flags |= manip_obj_interface::flag_throwable;
  g_rank = 3;
  pi().black_suit = 1;
  player_axis_control stick;
  // The stick is a local, so the saved pointer must go back before the test returns. The
  // assertions that could return early all stand above the swap.
  player_axis_control* const saved = pi().axis_controls[0];
  pi().axis_controls[0] = &stick;
  const vector3d toward{0.0f, 0.0f, 1.0f}, away{0.0f, 0.0f, -1.0f};
  // The sphere reaches 1.5 + 1.5 = 3.0 ahead, short of the 3.5 gap, so a hit has to come from the
  // line.
  const vector3d at{hero_arena_layout::wall_actor_at.x, 1.5f, hero_arena_layout::wall_actor_face_z - 3.5f};
  // Facing and stick point opposite ways in each row, so the result tells which of them the line
  // followed. The threshold is strict: 0.1 still uses the facing, 0.1001 already uses the stick.
  const struct {
    const char* what;
    vector3d facing, stick;
    float magnitude;
    bool taken;
  } rows[] = {
      {"facing it, stick away at 0.1: the facing", toward, away, 0.1f, true},
      {"facing it, stick away just over 0.1: the stick", toward, away, 0.1001f, false},
      {"facing away, stick toward it at 0.1: the facing", away, toward, 0.1f, false},
      {"facing away, stick toward it just over 0.1: the stick", away, toward, 0.1001f, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    matrix4x4 m;
    m.set_from_facing_up(r.facing, vector3d{0.0f, 1.0f, 0.0f}, at);
    hero->entity->set_abs_po(m);
    stick.magnitude = r.magnitude;
    stick.ground_direction = r.stick;
    EXPECT_EQ(pi().find_prop_throw_target(), r.taken);
    EXPECT_EQ(pi().get_prop_throw_target(), r.taken ? arena->wall_actor->handle : 0u);
  }
  pi().axis_controls[0] = saved;
}

TEST_F(HeroPropHop, OnlyMarkedVehiclesAndThrowableObjectsOfRankThreeAreTaken) {
  auto* manip = static_cast<manip_obj_interface*>(entity_get_interface(arena->prop, interface_type_manip_obj));
  ASSERT_NE(manip, nullptr);
  // The values that should not matter are set to mislead. Rank 5 does not help an unmarked
  // vehicle, rank 0 does not hurt a marked one, and the actor fails with both in its favour.
  const struct {
    const char* what;
    entity_base* e;
    bool marked;
    uint32_t rank;
    bool expected;
  } rows[] = {
      {"unmarked vehicle", arena->vehicle, false, 5, false},
      {"marked vehicle", arena->vehicle, true, 0, true},
      {"prop of rank 3", arena->prop, false, 3, true},
      {"prop of rank 2", arena->prop, false, 2, false},
      {"actor", arena->enemy, true, 5, false},
      {"none", nullptr, true, 5, false},
  };
  for (const auto& r : rows) {
    g_vehicle_throwable = r.marked;
    g_rank = r.rank;
    EXPECT_EQ(hero_may_throw(r.e), r.expected) << r.what;
  }
  // The vehicle is marked throwable first, so the flag alone explains the refusal. It is the same
  // bit that entity_set_invulnerable sets.
  g_vehicle_throwable = true;
  arena->vehicle->flags2 |= 0x4000;
  EXPECT_FALSE(hero_may_throw(arena->vehicle)) << "marked against throwing";
  arena->vehicle->flags2 &= ~0x4000u;
  g_rank = 3;
  // The rank is high enough here, which leaves the missing throwable flag as the reason for the
  // refusal.
  manip->manip_flags &= ~manip_obj_interface::flag_throwable;
  EXPECT_FALSE(hero_may_throw(arena->prop)) << "not throwable";
  manip->manip_flags |= manip_obj_interface::flag_throwable;
}

TEST_F(HeroPropHop, AVehicleOrAnActorWhoseMeshIsNamedAsOneIsAHopObstacle) {
  line_info car = line_at(arena->vehicle);
  EXPECT_TRUE(pi().is_hop_obstacle(&car));
  line_info fighter = line_at(arena->enemy);
  EXPECT_FALSE(pi().is_hop_obstacle(&fighter));
  name_mesh(arena->enemy, "Parked_Vehicle");
  EXPECT_FALSE(pi().is_hop_obstacle(&fighter)) << "the name is matched as it is spelled";
  // The line still holds the same handle; only the name changed, so it is read afresh at each
  // call. The suffix shows that the name need not match as a whole.
  mesh_name.text = const_cast<char*>("parked_vehicle_02");
  EXPECT_TRUE(pi().is_hop_obstacle(&fighter));
  line_info stale = line_at(nullptr);
  stale.hit_entity = 0x7FFF1234;
  EXPECT_FALSE(pi().is_hop_obstacle(&stale));
  // Null asks the kept line.
  pi().set_obstacle_hop_line(&car);
  EXPECT_TRUE(pi().is_hop_obstacle(nullptr));
}

TEST_F(HeroPropHop, ANewObstacleRestartsThePushTimeAndNullClearsIt) {
  line_info car = line_at(arena->vehicle);
  pi().set_obstacle_hop_line(&car);
  // The time is written directly, so keeping it and restarting it can be told apart without
  // running frames.
  pi().obstacle_hop_time = 0.5f;
  pi().set_obstacle_hop_line(&car);
  EXPECT_FLOAT_EQ(pi().obstacle_hop_time, 0.5f) << "the same obstacle";
  line_info fighter = line_at(arena->enemy);
  pi().set_obstacle_hop_line(&fighter);
  EXPECT_FLOAT_EQ(pi().obstacle_hop_time, 0.0f);
  EXPECT_EQ(pi().get_obstacle_hop_line()->hit_entity, arena->enemy->handle);
  pi().obstacle_hop_time = 0.5f;
  pi().set_obstacle_hop_line(nullptr);
  EXPECT_FLOAT_EQ(pi().obstacle_hop_time, 0.0f);
  // Clearing leaves a line that can still be read, with handle 0, rather than a null pointer.
  EXPECT_EQ(pi().get_obstacle_hop_line()->hit_entity, 0u);
}

TEST_F(HeroPropHop, PushingAHopObstacleForThreeQuartersOfASecondOrPressingParkourHops) {
  line_info car = line_at(arena->vehicle);
  pi().set_obstacle_hop_line(&car);
  command(parkour).flags = 0;
  EXPECT_FALSE(pi().update_obstacle_hop(0.5f));
  // 0.5 + 0.25 is exactly 0.75, so reaching the push time is enough; it need not be passed.
  EXPECT_TRUE(pi().update_obstacle_hop(0.25f));
  // Setting the same car again would keep the time already gathered, so the line is cleared in
  // between.
  pi().set_obstacle_hop_line(nullptr);
  pi().set_obstacle_hop_line(&car);
  command(parkour).flags = game_control::flag_down;
  EXPECT_TRUE(pi().update_obstacle_hop(0.01f)) << "at once";
  // Not a hop obstacle: false, and the time stays.
  command(parkour).flags = 0;
  line_info fighter = line_at(arena->enemy);
  pi().set_obstacle_hop_line(&fighter);
  // Set after the line, because a new obstacle zeroes the time. Had the push counted, 0.3 + 0.5 =
  // 0.8 would have passed 0.75.
  pi().obstacle_hop_time = 0.3f;
  EXPECT_FALSE(pi().update_obstacle_hop(0.5f));
  EXPECT_FLOAT_EQ(pi().obstacle_hop_time, 0.3f);
}

TEST_F(HeroPropHop, TheHopSyncsOnlyWithALevelObstacleInItsReactionAndHurriesARunningOne) {
  obstacle_als obstacle;
  give_als(arena->enemy, obstacle);
  als_stand_in::scripted_system hero_als;
  hero->als->system = &hero_als.system;
  // The sync needs both sides: the hero in his sync state, and the obstacle in its reaction with
  // no time left.
  hero_als.base.current = compute_string_hash("Obstacle_Hop_Sync");
  obstacle.layer.current = compute_string_hash("Obstacle_Hop_React");
  obstacle.layer.time_left = 0.0f;
  line_info fighter = line_at(arena->enemy);
  EXPECT_TRUE(pi().try_sync_obstacle_hop(&fighter));

  // Still playing the reaction: hurried, and no sync this frame.
  obstacle.layer.time_left = 0.4f;
  EXPECT_FALSE(pi().try_sync_obstacle_hop(&fighter));
  EXPECT_FLOAT_EQ(obstacle.layer.speed, 1.5f);
  obstacle.layer.current = compute_string_hash("AI_Obstacle_Hop_React");
  // Back to 1, so that the next 1.5 can only come from the AI reaction being hurried too.
  obstacle.layer.speed = 1.0f;
  EXPECT_FALSE(pi().try_sync_obstacle_hop(&fighter));
  EXPECT_FLOAT_EQ(obstacle.layer.speed, 1.5f);

  // Tilted: 10 degrees syncs, 20 never does.
  obstacle.layer.current = compute_string_hash("Obstacle_Hop_React");
  obstacle.layer.time_left = 0.0f;
  matrix4x4& m = *arena->enemy->world_po;
  const matrix4x4 saved = m;
  for (const auto& [degrees, expected] : {std::pair{10.0f, true}, std::pair{20.0f, false}}) {
    const float a = degrees * 3.14159265f / 180.0f;
    // Only the up row is replaced, since the lean is measured on that axis. 10 degrees is 0.175
    // radians, inside the 0.262 limit; 20 degrees is 0.349, outside it.
    m.m[1][0] = std::sin(a);
    m.m[1][1] = std::cos(a);
    m.m[1][2] = 0.0f;
    EXPECT_EQ(pi().try_sync_obstacle_hop(&fighter), expected) << degrees;
  }
  m = saved;

  // The hero not in his sync state, or no logic system on the obstacle.
  hero_als.base.current = compute_string_hash("Idle_Walk_Run");
  EXPECT_FALSE(pi().try_sync_obstacle_hop(&fighter));
  // The hero is put back in his sync state, so the vehicle's lack of a logic system is what
  // refuses the sync.
  hero_als.base.current = compute_string_hash("Obstacle_Hop_Sync");
  line_info car = line_at(arena->vehicle);
  EXPECT_FALSE(pi().try_sync_obstacle_hop(&car));
}

// The standing state's start of the synchronised avoid, through its service:
// the obstacle must be able to take its part, whatever the hero plays now
// (he is not in his hop yet: the avoid state puts him there). A reaction
// still playing is hurried to 1.5 and holds the start back.
TEST_F(HeroPropHop, TheSyncAvoidStartsOnceTheObstacleCanTakeItsPart) {
  obstacle_als obstacle;
  give_als(arena->enemy, obstacle);
  als_stand_in::scripted_system hero_als;
  hero->als->system = &hero_als.system;
  hero_als.base.current = compute_string_hash("Idle_Walk_Run");
  const uint32_t react = compute_string_hash("Obstacle_Hop_React");
  const uint32_t ai_react = compute_string_hash("AI_Obstacle_Hop_React");
  const uint32_t idle = compute_string_hash("Idle");
  struct start_case {
    const char* name;
    entity_base* obstacle;
    float tilt_degrees;
    uint32_t obstacle_state;
    float time_left;
    bool started;
    float speed;  // the obstacle layer's play speed afterwards
  };
  // The last two rows separate state from time: 0.4 left holds the start back only while a
  // reaction is playing, so an idle obstacle with the same time is ready.
  const start_case cases[] = {
      {"no entity", nullptr, 0.0f, idle, 0.0f, false, 1.0f},
      {"tilted past 15 degrees", arena->enemy, 20.0f, idle, 0.0f, false, 1.0f},
      {"tilted within them", arena->enemy, 10.0f, idle, 0.0f, true, 1.0f},
      {"no logic system", arena->vehicle, 0.0f, idle, 0.0f, false, 1.0f},
      {"its reaction still playing", arena->enemy, 0.0f, react, 0.4f, false, 1.5f},
      {"its AI reaction still playing", arena->enemy, 0.0f, ai_react, 0.4f, false, 1.5f},
      {"its reaction played out", arena->enemy, 0.0f, react, 0.0f, true, 1.0f},
      {"ready", arena->enemy, 0.0f, idle, 0.4f, true, 1.0f},
  };
  matrix4x4& m = *arena->enemy->world_po;
  const matrix4x4 level = m;
  for (const start_case& c : cases) {
    SCOPED_TRACE(c.name);
    // The matrix belongs to the enemy and keeps the previous row's tilt, so each row starts from
    // the level copy.
    m = level;
    const float a = c.tilt_degrees * 3.14159265f / 180.0f;
    m.m[1][0] = std::sin(a);
    m.m[1][1] = std::cos(a);
    m.m[1][2] = 0.0f;
    obstacle.layer.current = c.obstacle_state;
    obstacle.layer.time_left = c.time_left;
    obstacle.layer.speed = 1.0f;
    const line_info line = line_at(c.obstacle);
    pi().set_obstacle_hop_line(&line);
    EXPECT_EQ(pi().start_sync_obstacle_avoid(false), c.started);
    // Read before the hop check below, which can hurry the layer as well.
    EXPECT_FLOAT_EQ(obstacle.layer.speed, c.speed);
    // The hop check itself still waits for both to be in their states.
    EXPECT_FALSE(pi().try_sync_obstacle_hop(nullptr));
  }
  m = level;
}

}  // namespace

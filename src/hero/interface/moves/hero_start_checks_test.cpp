/*
 * Exercises the checks that let a wall sprint, a wallplant or a web swing start, and the states
 * that ask them. The wall tests put a kit hero in an arena of known geometry, set his place,
 * stick, command and cooldowns, ask one check, then read the answer, the wall sprint record and
 * the transition kind left on his wall sprint module. The crawl layer's edge is scripted through a
 * shared pointer, so a row can decide what lies beyond it. The swing tests replace the web shot
 * with a scripted one to follow hands, misses and delay, and a further fixture runs the real shot.
 * The last test drives the jump flight state frame by frame and reads its exit codes. Rows share
 * one hero within a test, so each loop sets again the state that the check before it may have
 * changed.
 */
#include "hero/interface/moves/hero_start_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_framework_nodes.h"
#include "ai/behaviours/target_search/ai_actor_list_test_support.h"
#include "core/base/service_table.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/kinds/marker.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/hero_kit/scenes/hero_arena.h"
#include "fixtures/hero_kit/hero_kit.h"
#include "hero/cameras/game_axis.h"
#include "hero/interface/crawl_layer_test_support.h"
#include "hero/interface/moves/hero_crawl_search.h"
#include "hero/interface/hero_records_test_support.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player/swing_param_block.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/player_interface_frame.h"
#include "hero/player_interface/webs/web_line.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "hero/states/air/plr_loco_jump_fly_state.h"
#include "hero/states/wall/wall_sprint_inode.h"
#include "hero/traversal/anchor_test_support.h"
#include "ai/names/state_exit_code.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/queries/line_info.h"

namespace {

namespace l = hero_arena_layout;

// These two index the hero's logical controls, as get_logical_control takes them.
constexpr int32_t wall_sprint_attach = 9;
constexpr int32_t swing_command = 3;
// Besides being the step handed to the checks, this is the clock's frame time in the swing tests,
// so one miss adds a thirtieth of a second to web_value_c.
constexpr float frame = 1.0f / 30.0f;
constexpr float deg = 3.14159265f / 180.0f;

// What the wall sprint's set-up leaves on the hero's wall-sprint module:
// the transition kind (onto the wall ahead, or over the edge), and the kind
// the test puts there first to see that no set-up ran.
constexpr int32_t not_set_up = -1;
constexpr int32_t over_edge = 11;
constexpr int32_t onto_wall = 12;

// The crawl layer's scripted edge, and the start of its transition line.
const vector3d edge_line_start{0, 1, 0};
// Exact equality holds here because the start it is used on is a copy of edge_line_start with no
// arithmetic between; a computed point would need a tolerance.
bool same_point(const vector3d& a, const vector3d& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
struct edge_script {
  bool found = false;
  bool collided = true;
  vector3d normal{0.0f, 0.0f, 1.0f};
  uint8_t second_flag = 0;
  // Starts at a value that is neither 0 nor 1, so a row can tell that the layer was never asked
  // from its being asked with the option off.
  uint8_t asked_third = 0xFF;  // the third option the layer was asked with
};
// The scripted outer test captures nothing and reads its answers through this pointer. It points
// at the fixture's own edge member, so assigning a new script to that member changes the answers
// without installing the layer again.
edge_script* g_edge = nullptr;

// The kit hero in the kit arena (with the wall actor), his stick a record
// of the test's, the wall sprint tunables those of a 120 degree start angle,
// a 1.5 start distance and a 2.5 wall height, and the crawl layer's edge
// scripted. The wall sprint's set-up is the interface's own, on the kit
// hero's wall-sprint module.
class HeroWallChecks : public entity_test::world_fixture {
 protected:
  // The order matters: the classes are bound before the arena and the hero are made, and the hero
  // must exist before his stick, tunables, module and crawl layer can be reached. A fatal check
  // here ends the set-up early, and gtest still runs TearDown, which is why that one tests for a
  // missing hero.
  void SetUp() override {
    world_fixture::SetUp();
    hero_kit_bind_classes();
    hero_arena_options o;
    o.enemy = o.prop = o.vehicle = false;
    o.wall_actor = true;
    o.wall_actor_ai = false;
    arena = make_hero_arena(o);
    ASSERT_TRUE(arena->ok());
    hero = make_test_hero();
    ASSERT_NE(hero->player, nullptr);
    ASSERT_NE(hero->standing, nullptr);
    saved_stick = pi().axis_controls[0];
    pi().axis_controls[0] = &stick;
    // This is -0.5. The check wants it greater than the dot product of the wall's normal and the
    // stick direction, so head on (-1) passes, while a stick 70 degrees off the way into the wall
    // gives about -0.34 and is refused.
    pi().wall_sprint_block.max_start_cos = std::cos(120.0f * deg);
    pi().wall_sprint_block.min_start_distance = 1.5f;
    pi().wall_sprint_block.min_height = 2.5f;
    ASSERT_NE(find_wall_sprint_inode(hero->entity), nullptr);
    forget_set_up();
    g_edge = &edge;
    script_edge();
  }
  // The hero's crawl layer module finds the scripted edge with its outer
  // test (and no inner corner); for the hero of the moment, gone before him.
  void script_edge() {
    // Only the outer test is given an answer. The lambda notes the option it was asked with before
    // it looks at found, so even a row where the layer finds nothing shows that the question was
    // put.
    crawl_layer_test::corner_answers c;
    c.outer = [](crawl_layer_inode& layer, bool, bool, bool long_reach) {
      g_edge->asked_third = long_reach ? 1 : 0;
      if (!g_edge->found) return false;
      layer.transition_line = line_info(edge_line_start, vector3d{0, -1, 1});
      layer.transition_line.hit_position = vector3d{0, 0, 1};
      layer.transition_line.hit_normal = g_edge->normal;
      layer.transition_line.collided = g_edge->collided ? 1 : 0;
      layer.transition_outer_edge = 1;
      // Comes back to the ground check as the second of its three flags; when it is raised the
      // check refuses the edge even though the line has hit.
      layer.transition_second_surface = g_edge->second_flag;
      layer.transition_started = 0;
      return true;
    };
    // The scripted tests are tied to this hero's entity. Whoever replaces the hero must drop them
    // first and call script_edge again for the new one.
    layer_on = std::make_unique<crawl_layer_test::scripted_corner_tests>(hero->entity, std::move(c));
    ASSERT_NE(layer_on->layer(), nullptr);
  }
  void TearDown() override {
    // The scripted tests go first, since they use both the hero's entity and g_edge. The hero gets
    // his own stick back while he still exists, because until then he points at a member of this
    // fixture.
    layer_on.reset();
    g_edge = nullptr;
    if (hero != nullptr && hero->player != nullptr) pi().axis_controls[0] = saved_stick;
    hero.reset();
    arena.reset();
    world_fixture::TearDown();
  }
  quellan_dvx_player_interface& pi() { return *hero->player; }
  game_control& command(int32_t i) { return *pi().get_logical_control(i); }
  void hold(int32_t i, bool down) {
    game_control& c = command(i);
    // Writes the whole flag word, so pressed, released and disabled bits from an earlier row are
    // gone as well. The wall checks ask only whether the command is down, so no press edge is
    // needed.
    c.flags = static_cast<uint16_t>(down ? game_control::flag_down : 0);
  }
  // The hero at a place, his up axis as given, facing along forward.
  void place(const vector3d& at, const vector3d& forward, const vector3d& up = vector3d{0, 1, 0}) {
    matrix4x4 m;
    m.set_from_facing_up(forward, up, at);
    hero->entity->set_abs_po(m);
  }
  // Magnitude and direction are set apart because the checks use them apart: the magnitude decides
  // whether the stick counts as still, the direction where the probe goes. A still stick may
  // therefore hold a direction that the ground check must ignore in favour of the facing.
  void push_stick(float magnitude, const vector3d& direction) {
    stick.magnitude = magnitude;
    stick.ground_direction = direction;
  }
  // Changes the one standing bit and keeps the others. The bit alone does not choose the ground
  // case: the state must also be none of crawl, jump and running grind, so the tests set state_id
  // beside it.
  void stand(bool on) {
    if (on)
      hero->standing->flags |= standing_interface::flag_standing;
    else
      hero->standing->flags &= ~standing_interface::flag_standing;
  }
  line_info& record() { return *pi().get_wall_sprint_record(); }
  wall_sprint_inode& module() { return *find_wall_sprint_inode(hero->entity); }
  int32_t set_up_kind() { return module().get_transition_type(); }
  // The set-up writes its own transition kind over this one, so finding -1 after a check means
  // that no set-up was reached.
  void forget_set_up() { module().set_transition_type(not_set_up); }
  // A record that no check wrote: a hit far away.
  void mark_record() {
    // Serves two questions. A check that clears the record turns collided to 0, and one that
    // leaves it alone keeps the height of 100.5, which no wall in these tests yields.
    record() = line_info(vector3d{0, 100, 0}, vector3d{0, 101, 0});
    record().hit_position = vector3d{0, 100.5f, 0};
    record().collided = 1;
  }

  std::unique_ptr<hero_arena> arena;
  std::unique_ptr<test_hero> hero;
  player_axis_control stick;
  player_axis_control* saved_stick = nullptr;
  edge_script edge;
  std::unique_ptr<crawl_layer_test::scripted_corner_tests> layer_on;
};

// ---- the wall sprint on the ground ----

TEST_F(HeroWallChecks, OnTheGroundAWallAheadStartsTheWallSprintWhenSteepFarAndHighEnough) {
  enum class cmd { none, up, down };
  const vector3d toward{1, 0, 0}, away{-1, 0, 0};
  const struct {
    const char* what;
    // With the face at 10 the distance is 10 - x: 8.5 gives exactly 1.5, which the strict
    // comparison refuses, and 8.6 gives 1.4. From 3.5 the face is 6.5 away, past the probe's 6 at
    // rest but within its 8 at full run.
    float x;  // along the line z = 25 toward the block's west face at x = 10
    vector3d facing;
    float magnitude;
    vector3d direction;
    cmd command;
    bool probe_only;
    float run;  // run_speed_pct
    // The height probe crosses the face this far above the first hit, which lies 0.5 over the
    // floor. 2.5 therefore probes at 3, and 30.5 probes at 31, where the block has no face left to
    // meet.
    float min_height;
    float lockout;  // countdown_8
    bool answer;
    bool set_up;        // the wall sprint's set-up was asked
    // Differs from the answer because the first probe writes the record before the distance,
    // height and probe_only tests. A refusal by one of those leaves the wall in it, whereas a
    // refusal before the probe, or a probe that meets nothing, leaves it cleared.
    bool record_holds;  // the record holds the block's face
  } rows[] = {
      {"pushed at the wall, command held", 7, toward, 1, toward, cmd::down, false, 0, 2.5f, 0, true, true, true},
      {"still with the command held", 7, toward, 0, toward, cmd::down, false, 0, 2.5f, 0, false, false, false},
      {"a stick at 0.0001 is still", 7, toward, 0.0001f, toward, cmd::down, false, 0, 2.5f, 0, false, false, false},
      {"the command up", 7, toward, 1, toward, cmd::up, false, 0, 2.5f, 0, false, false, false},
      {"no command: still, the facing finds the wall", 7, toward, 0, away, cmd::none, false, 0, 2.5f, 0, true, true,
       true},
      {"no command: the stick away finds nothing", 7, toward, 1, away, cmd::none, false, 0, 2.5f, 0, false, false,
       false},
      {"only looking: the wall is kept, nothing starts", 7, toward, 1, toward, cmd::down, true, 0, 2.5f, 0, false,
       false, true},
      {"closer than the start distance", 8.6f, toward, 1, toward, cmd::down, false, 0, 2.5f, 0, false, false, true},
      {"exactly at the start distance", 8.5f, toward, 1, toward, cmd::down, false, 0, 2.5f, 0, false, false, true},
      {"6 ahead at rest does not reach", 3.5f, toward, 1, toward, cmd::down, false, 0, 2.5f, 0, false, false, false},
      {"8 ahead at full run does", 3.5f, toward, 1, toward, cmd::down, false, 1, 2.5f, 0, true, true, true},
      {"a wall lower than the height asked", 7, toward, 1, toward, cmd::down, false, 0, 30.5f, 0, false, false, true},
      {"locked out", 7, toward, 1, toward, cmd::down, false, 0, 2.5f, 0.2f, false, false, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // The module and the record outlive a row, so both are marked again; otherwise a set-up or a
    // hit from the row before would pass for this one's.
    forget_set_up();
    mark_record();
    place({r.x, 0, 25}, r.facing);
    stand(true);
    pi().state_id = hero_state_standing;
    pi().run_speed_pct = r.run;
    pi().wall_sprint_block.min_height = r.min_height;
    pi().cooldowns.cooldown_6 = r.lockout;
    // Raised on purpose, so that finding it at 0 afterwards proves the check lowered it. That
    // happens ahead of the lockout test, so the locked row sees it too.
    pi().set_crawl_transition_outer_edge(true);
    push_stick(r.magnitude, r.direction);
    hold(wall_sprint_attach, r.command == cmd::down);
    // A null command skips the held-and-pushed condition altogether, which is not the same as a
    // command that is up: that one refuses at once.
    const game_control* c = r.command == cmd::none ? nullptr : &command(wall_sprint_attach);
    EXPECT_EQ(pi().wants_wall_sprint(frame, c, r.probe_only), r.answer);
    EXPECT_EQ(pi().crawl_transition_flags[0], 0) << "cleared by every check";
    // Fatal on a mismatch, because the lines below read the end and start frames, which mean
    // something only after a set-up.
    ASSERT_EQ(set_up_kind(), r.set_up ? onto_wall : not_set_up);
    if (r.record_holds) {
      EXPECT_EQ(record().collided, 1);
      EXPECT_NEAR(record().hit_position.x, l::block_min.x, 1e-3f);
      EXPECT_NEAR(record().hit_normal.x, -1.0f, 1e-3f);
    } else {
      EXPECT_EQ(record().collided, 0) << "its results cleared";
    }
    if (!r.set_up) continue;
    // The height probe met the face at the height asked; the set-up aims 5
    // above and 2 into the wall from there, and the transition ends where
    // the line from the hero to that aim meets the face.
    const vector3d from{r.x, 0, 25};
    const vector3d aim{l::block_min.x + 2.0f, 0.5f + r.min_height + 5.0f, 25};
    // Share of the way to the aim at which the line meets the face. From x = 7 with a height of
    // 2.5 the aim is (12, 8, 25), so t is 3 / 5 = 0.6 and the transition ends at y = 8 * 0.6 =
    // 4.8.
    const float t = (l::block_min.x - from.x) / (aim.x - from.x);
    const matrix4x4& end = *module().get_end_frame();
    EXPECT_NEAR(end.m[3][0], l::block_min.x, 1e-3f);
    EXPECT_NEAR(end.m[3][1], from.y + (aim.y - from.y) * t, 1e-3f);
    EXPECT_NEAR(end.m[3][2], 25.0f, 1e-3f);
    EXPECT_NEAR(end.m[1][0], -1.0f, 1e-3f) << "the end's up is the face's normal";
    EXPECT_NEAR(module().get_start_frame()->m[3][0], r.x, 1e-3f) << "the start is where the hero stands";
  }
  pi().cooldowns.cooldown_6 = 0.0f;
}

TEST_F(HeroWallChecks, AGlancingWallFallsBackToTheEdgeTest) {
  // The wall's normal is -x; the start angle's cosine is -0.5.
  edge.found = true;
  // Points along +z so that the 70 degree stick, whose z part is about 0.94, has a positive dot
  // product with it and the edge is accepted. A level normal also keeps it from counting as a
  // floor.
  edge.normal = vector3d{0, 0, 1};
  const struct {
    const char* what;
    // The dot product with the wall's normal is minus the cosine of this: -1, about -0.64 and
    // about -0.34 against the limit of -0.5. The wall is met in all three rows, at most about 5.8
    // along the probe, so the angle alone decides between wall and edge.
    float from_normal;  // degrees between the stick and the way into the wall
    bool corner;
  } rows[] = {
      {"head on", 0, false},
      {"50 degrees off", 50, false},
      {"70 degrees off: glancing", 70, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    forget_set_up();
    const vector3d d{std::cos(r.from_normal * deg), 0, std::sin(r.from_normal * deg)};
    // Half a unit over the floor, where the edge's set-up finds the floor
    // below him.
    place({8, 0.5f, 25}, d);
    stand(true);
    pi().state_id = hero_state_standing;
    pi().run_speed_pct = 1.0f;  // 8 ahead
    push_stick(1, d);
    hold(wall_sprint_attach, true);
    EXPECT_TRUE(pi().wants_wall_sprint(frame, &command(wall_sprint_attach), false));
    EXPECT_EQ(set_up_kind(), r.corner ? over_edge : onto_wall);
    if (r.corner) {
      EXPECT_TRUE(same_point(record().start, edge_line_start)) << "the glancing wall is dropped for the edge's line";
    } else {
      EXPECT_NEAR(record().hit_position.x, l::block_min.x, 1e-3f);
    }
  }
}

TEST_F(HeroWallChecks, TheEdgeNeedsASurfaceThatIsNoFloorFacingTheStick) {
  // In the open facing -x: nothing ahead within 8.
  const vector3d d{-1, 0, 0};
  const struct {
    const char* what;
    bool found, collided;
    // Two limits are tried here. A y of 0.7 still passes as a wall while 0.71 is a floor, and the
    // dot product with the stick along -x must be above zero: 0.6 for the first row, exactly 0 for
    // the one across the stick, which is refused.
    vector3d normal;
    uint8_t second_flag;
    bool corner;
  } rows[] = {
      {"an edge facing the stick", true, true, {-0.6f, 0.7f, 0}, 0, true},
      {"the layer finds nothing", false, true, {-1, 0, 0}, 0, false},
      {"its line did not hit", true, false, {-1, 0, 0}, 0, false},
      {"a floor beyond it", true, true, {-0.6f, 0.71f, 0}, 0, false},
      {"the second flag raised", true, true, {-1, 0, 0}, 1, false},
      {"across the stick", true, true, {0, 0, 1}, 0, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    forget_set_up();
    // Fills the first four members and lets asked_third fall back to 0xFF, so the check on it
    // below belongs to this row's question and not to an earlier one.
    edge = edge_script{r.found, r.collided, r.normal, r.second_flag};
    place({0, 0.5f, 0}, d);  // the floor below him for the edge's set-up
    stand(true);
    pi().state_id = hero_state_standing;
    pi().run_speed_pct = 0.0f;
    push_stick(1, d);
    hold(wall_sprint_attach, true);
    EXPECT_EQ(pi().wants_wall_sprint(frame, &command(wall_sprint_attach), false), r.corner);
    EXPECT_EQ(edge.asked_third, 1) << "the layer is asked with its third option";
    EXPECT_EQ(set_up_kind(), r.corner ? over_edge : not_set_up);
    if (r.corner) {
      EXPECT_TRUE(same_point(record().start, edge_line_start)) << "the transition line is handed on";
    }
  }
}

// ---- the wall sprint elsewhere ----

TEST_F(HeroWallChecks, InTheAirTheSphereGrowsWithSpeedAndIsTwoOnAWall) {
  // Flying along the block's west face (velocity along +z, so the sphere's
  // centre stays as far from the face as the hero), d away from it.
  const struct {
    const char* what;
    int32_t state;
    // The radius runs from 0.6 at speed 10 to 1.2 at speed 50 and is clamped outside, so 5 gives
    // 0.6, 30 gives 0.9 and 60 gives 1.2. Each pair of distances lies 0.05 either side of the
    // radius; on a wall the state sets it to 2 whatever the speed.
    float speed, d;
    bool touches;
  } rows[] = {
      {"slow: 0.6 reaches 0.55", hero_state_jump, 5, 0.55f, true},
      {"slow: 0.6 misses 0.65", hero_state_jump, 5, 0.65f, false},
      {"30: 0.9 reaches 0.85", hero_state_jump, 30, 0.85f, true},
      {"30: 0.9 misses 0.95", hero_state_jump, 30, 0.95f, false},
      {"60: 1.2 reaches 1.15", hero_state_jump, 60, 1.15f, true},
      {"60: 1.2 misses 1.25", hero_state_jump, 60, 1.25f, false},
      {"grinding a wall: 2 reaches 1.95", hero_state_wall_grind, 5, 1.95f, true},
      {"running up a wall: 2 misses 2.05", hero_state_running_grind, 5, 2.05f, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    mark_record();
    place({l::block_min.x - r.d, 15, 25}, vector3d{0, 0, 1});
    stand(false);
    pi().state_id = r.state;
    pi().average_velocity = vector3d{0, 0, r.speed};
    hold(wall_sprint_attach, true);
    EXPECT_EQ(pi().wants_wall_sprint(frame, &command(wall_sprint_attach), false), r.touches);
    EXPECT_EQ(record().collided, r.touches ? 1 : 0);
    if (!r.touches) continue;
    EXPECT_NEAR(record().hit_position.x, l::block_min.x, 1e-3f);
    EXPECT_NEAR(record().hit_normal.x, -1.0f, 1e-3f);
    // No entity was touched, so the handle is written as 0 and the contact is known by its static
    // surface instead.
    EXPECT_EQ(record().hit_entity, 0u) << "the static world";
    EXPECT_NE(record().static_hit, nullptr) << "its surface record";
  }
  EXPECT_FLOAT_EQ(hero_wall_sphere_radius(30.0f), 0.9f);
  EXPECT_EQ(set_up_kind(), not_set_up) << "the air case starts nothing";
}

TEST_F(HeroWallChecks, InTheAirTheCommandTheLeadAndTheSurfaceDecide) {
  enum class cmd { none, up, down };
  const struct {
    const char* what;
    // The centre is the place plus half the velocity, capped at 1.5. From 8.5 at speed 2 it
    // reaches 9.5, which is 0.5 from the face and inside 0.6. From 7.25 at speed 60 it stops at
    // 8.75, and the 1.25 left is more than the radius of 1.2.
    vector3d at, velocity;
    cmd command;
    bool timed_b;
    bool standing;
    bool answer;
    // Kept apart from the answer because the contact is written to the record before its surface
    // is judged. Over the floor the sphere touches and the record holds it, yet the upward normal
    // makes the answer no.
    bool touched;
  } rows[] = {
      {"beside the wall, command held", {9.5f, 15, 25}, {0, 0, 1}, cmd::down, false, false, true, true},
      {"the command up", {9.5f, 15, 25}, {0, 0, 1}, cmd::up, false, false, false, false},
      {"the command up under timed enable b", {9.5f, 15, 25}, {0, 0, 1}, cmd::up, true, false, true, true},
      {"no command", {9.5f, 15, 25}, {0, 0, 1}, cmd::none, false, false, true, true},
      // Half the velocity (1) leads the centre into reach of 0.6.
      {"the lead takes the sphere to the wall", {8.5f, 15, 25}, {2, 0, 0}, cmd::down, false, false, true, true},
      // 60 toward the wall: the lead stops at 1.5, the radius is 1.2.
      {"the lead stops at 1.5", {7.25f, 15, 25}, {60, 0, 0}, cmd::down, false, false, false, false},
      {"near the floor: touched, but no wall", {0, 0.5f, 0}, {0, 0, 0}, cmd::down, false, false, false, true},
      {"standing while jumping takes the air case", {9.5f, 15, 25}, {0, 0, 1}, cmd::down, false, true, true, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    mark_record();
    place(r.at, vector3d{0, 0, 1});
    stand(r.standing);
    pi().state_id = hero_state_jump;
    pi().average_velocity = r.velocity;
    pi().timed_flags.flag_b = r.timed_b ? 1 : 0;
    // The row with flag_b raised still expects a start with this timer below zero, so the flag is
    // what excuses the command being up, not the time left.
    pi().timed_flags.timer_b = -1.0f;  // run out
    hold(wall_sprint_attach, r.command == cmd::down);
    const game_control* c = r.command == cmd::none ? nullptr : &command(wall_sprint_attach);
    EXPECT_EQ(pi().wants_wall_sprint(frame, c, false), r.answer);
    EXPECT_EQ(record().collided, r.touched ? 1 : 0);
  }
  pi().timed_flags.flag_b = 0;
}

TEST_F(HeroWallChecks, InTheAirAnEntityMarkedAgainstCrawlingIsNoWall) {
  ASSERT_NE(arena->wall_actor, nullptr);
  // The gap of 0.4 is inside the slow radius of 0.6. The velocity set below runs along the face,
  // so the lead shifts the centre sideways and leaves the gap as it is.
  place({l::wall_actor_at.x, 1.5f, l::wall_actor_face_z - 0.4f}, vector3d{0, 0, 1});
  stand(false);
  pi().state_id = hero_state_jump;
  pi().average_velocity = vector3d{1, 0, 0};
  // Must hold before the flag is raised: it shows that the actor is within reach and accepted, so
  // the refusal that follows can come only from the changed bit.
  ASSERT_TRUE(pi().wants_wall_sprint(frame, nullptr, false));
  EXPECT_EQ(record().hit_entity, arena->wall_actor->handle);
  arena->wall_actor->flags2 |= 0x100;
  EXPECT_FALSE(pi().wants_wall_sprint(frame, nullptr, false));
  EXPECT_EQ(record().hit_entity, arena->wall_actor->handle) << "the contact is kept all the same";
  arena->wall_actor->flags2 &= ~0x100u;
}

// The same for a static wall: the block's faces marked not crawlable (leaf
// flag 0x40) are touched by the sphere and refused.
TEST_F(HeroWallChecks, InTheAirAStaticSurfaceMarkedAgainstCrawlingIsNoWall) {
  for (const uint16_t flags : {uint16_t{0}, uint16_t{0x40}}) {
    SCOPED_TRACE(flags);
    // The old arena is taken down before the next is built, so the sphere cannot touch a block
    // left from the pass before with other flags.
    arena.reset();
    hero_arena_options o;
    o.enemy = o.prop = o.vehicle = false;
    o.piece_flags = {{"block", flags}};
    arena = make_hero_arena(o);
    ASSERT_TRUE(arena->ok());
    mark_record();
    place({l::block_min.x - 0.55f, 15, 25}, vector3d{0, 0, 1});
    stand(false);
    pi().state_id = hero_state_jump;
    pi().average_velocity = vector3d{0, 0, 5};
    EXPECT_EQ(pi().wants_wall_sprint(frame, nullptr, false), flags == 0);
    EXPECT_EQ(record().collided, 1) << "the contact is kept all the same";
    EXPECT_NEAR(record().hit_position.x, l::block_min.x, 1e-3f);
    EXPECT_NE(record().static_hit, nullptr);
  }
}

TEST_F(HeroWallChecks, AHeroWithoutAStandingInterfaceTakesTheAirCase) {
  // Same order as in TearDown: stick back, scripted layer off, then the hero. The new hero needs
  // each step of the set-up again, the saved stick included, since the old pointer belonged to the
  // hero just destroyed.
  pi().axis_controls[0] = saved_stick;
  layer_on.reset();
  hero.reset();
  test_hero_options o;
  o.omit_interfaces = {2};
  hero = make_test_hero(o);
  ASSERT_NE(hero->player, nullptr);
  script_edge();
  ASSERT_EQ(hero->standing, nullptr);
  ASSERT_NE(find_wall_sprint_inode(hero->entity), nullptr);
  forget_set_up();
  saved_stick = pi().axis_controls[0];
  pi().axis_controls[0] = &stick;
  // Standing by his state, 0.5 from the block's face, pushing at it: the
  // ground case would ask the set-up; the sphere touches the face instead.
  place({l::block_min.x - 0.5f, 5, 25}, vector3d{1, 0, 0});
  // Would allow the ground case by itself. With no standing interface to ask, the ground test
  // answers no and the sphere is used, which is why the module must still show no set-up.
  pi().state_id = hero_state_standing;
  pi().average_velocity = vector3d{0, 0, 0};
  push_stick(1, vector3d{1, 0, 0});
  hold(wall_sprint_attach, true);
  EXPECT_TRUE(pi().wants_wall_sprint(frame, &command(wall_sprint_attach), false));
  EXPECT_EQ(set_up_kind(), not_set_up);
  EXPECT_NEAR(record().hit_position.x, l::block_min.x, 1e-3f);
}

// ---- the wallplant ----

TEST_F(HeroWallChecks, AWallplantNeedsAWideWallAheadOrBelowTheFeet) {
  std_carry_inode* carry = static_cast<std_carry_inode*>(hero->inode(15));
  ASSERT_NE(carry, nullptr);
  // The carrying row points the hero's carry module at this local, so carried_by is set back to
  // null before the test returns.
  std_carry_inode carrier;
  const vector3d up{0, 1, 0};
  const struct {
    const char* what;
    // The stick aims the first probe, 2.5 long; the hero's own up axis aims the second, 2 long.
    // Lying at x = 9 with up along -x, the second starts at 8.5 and runs to 10.5, through the face
    // at 10. Standing upright at height 3 it ends at 1.5, short of the floor.
    vector3d at, facing, hero_up, stick;
    bool carrying;
    float lockout;  // countdown_7
    bool parented;  // the wall actor hangs off the hero
    bool answer;
    // The side probes stand 0.75 either way along the wall from this point, and both must hit. At
    // z = 10.5 one starts at 9.75 and at z = 39.5 one starts at 40.25, beyond the block's corners,
    // so those rows keep no record.
    float hit_x, hit_z;  // of the record kept
  } rows[] = {
      {"the block ahead", {8, 3, 25}, {1, 0, 0}, up, {1, 0, 0}, false, 0, false, true, 10, 25},
      {"a narrow pillar", {0, 3, 28}, {0, 0, 1}, up, {0, 0, 1}, false, 0, false, false, 0, 0},
      // The side probes stand 0.75 toward -z first, then toward +z.
      {"by the block's near corner", {8, 3, 10.5f}, {1, 0, 0}, up, {1, 0, 0}, false, 0, false, false, 0, 0},
      {"by the block's far corner", {8, 3, 39.5f}, {1, 0, 0}, up, {1, 0, 0}, false, 0, false, false, 0, 0},
      {"carrying", {8, 3, 25}, {1, 0, 0}, up, {1, 0, 0}, true, 0, false, false, 0, 0},
      {"locked out", {8, 3, 25}, {1, 0, 0}, up, {1, 0, 0}, false, 0.3f, false, false, 0, 0},
      {"out of reach ahead", {7, 3, 25}, {1, 0, 0}, up, {1, 0, 0}, false, 0, false, false, 0, 0},
      {"lying against the wall, the stick away", {9, 3, 25}, {0, 0, 1}, {-1, 0, 0}, {-1, 0, 0}, false, 0, false,
       true, 10, 25},
      {"the floor below is no wall", {0, 1, 0}, {0, 0, 1}, up, {0, 0, 1}, false, 0, false, false, 0, 0},
      {"the wall actor ahead", {l::wall_actor_at.x, 1, l::wall_actor_face_z - 2}, {0, 0, 1}, up, {0, 0, 1}, false,
       0, false, true, l::wall_actor_at.x, l::wall_actor_face_z},
      {"the wall actor hanging off another", {l::wall_actor_at.x, 1, l::wall_actor_face_z - 2}, {0, 0, 1}, up,
       {0, 0, 1}, false, 0, true, false, 0, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    mark_record();
    place(r.at, r.facing, r.hero_up);
    stand(false);
    pi().state_id = hero_state_jump;
    push_stick(1, r.stick);
    carry->carried_by = r.carrying ? &carrier : nullptr;
    pi().cooldowns.cooldown_7 = r.lockout;
    // Only the pointer is set, without a real attachment, so it is put back right after the check
    // and before anything else can follow it.
    arena->wall_actor->parent = r.parented ? hero->entity : nullptr;
    EXPECT_EQ(pi().can_wallplant(), r.answer);
    arena->wall_actor->parent = nullptr;
    if (!r.answer) {
      // A wallplant writes the record only when it answers yes, unlike the wall sprint check,
      // which clears it first. The mark's height therefore survives each refusal.
      EXPECT_FLOAT_EQ(record().hit_position.y, 100.5f) << "the record is left alone";
      continue;
    }
    EXPECT_NEAR(record().hit_position.x, r.hit_x, 1e-3f);
    EXPECT_NEAR(record().hit_position.z, r.hit_z, 1e-3f);
  }
  carry->carried_by = nullptr;
  pi().cooldowns.cooldown_7 = 0.0f;
}

// ---- the swing start ----

// The web shot answers as the test says for each hand (after settling the
// hand as the real one does); the lines let go are recorded.
class scripted_shots : public quellan_dvx_player_interface {
 public:
  bool web_shot(int32_t hand) override {
    // Settling the hand changes swing_hand even if the shot then misses, and the rows rely on it:
    // after last hand 0, one miss leaves 1, and a second try with the other hand leaves 0 again.
    if (select_swing_hand(hand) == nullptr) return false;
    shots.push_back(hand);
    return finds[hand];
  }
  // Notes which of the two webs is handed over, by comparing pointers, and then runs the real
  // method so that its effects still take place. A line that is neither web would show as -1.
  void attach_swing_web(web_line* line, const hero_hand_record* record) override {
    let_go.push_back(line == webs[0] ? 0 : line == webs[1] ? 1 : -1);
    EXPECT_EQ(record, nullptr);
    quellan_dvx_player_interface::attach_swing_web(line, record);
  }
  bool finds[2] = {false, false};
  std::vector<int32_t> shots;
  std::vector<int32_t> let_go;
};

// Global because the event callback is a plain function with no fixture to reach; it is set to
// zero in SetUp and again before each row.
uint32_t g_swing_misses = 0;
void count_swing_miss(event*, uint32_t, uint32_t) { ++g_swing_misses; }

class HeroSwingStart : public hero_test::records_fixture<scripted_shots> {
 protected:
  void SetUp() override {
    records_fixture::SetUp();
    // A copy of the current services with only the frame time replaced. It stays installed while
    // frame_on lives, so TearDown drops it before the rest of the fixture goes.
    hero_world_services f = hero_world();
    f.clock_frame_time = [] { return frame; };
    frame_on = std::make_unique<scoped_install<hero_world_services>>(hero_world, f);
    q().swing_params->no_anchor_blend_time = 0.1f;
    g_swing_misses = 0;
    owner->add_callback(compute_string_hash("TD_SWING_MISS"), count_swing_miss, 0, false);
  }
  void TearDown() override {
    frame_on.reset();
    records_fixture::TearDown();
  }
  std::unique_ptr<scoped_install<hero_world_services>> frame_on;
};

TEST_F(HeroSwingStart, TheDelayTheReleaseTheHandsAndTheMisses) {
  struct row {
    const char* what;
    bool down;
    float delay;  // swing_delay
    bool released;
    // Goes into web_value_c, which also picks the path: at 0 one hand shoots, above 0 both may try
    // and the web of the hand that did not find is let go.
    float miss;  // anchor_miss_time before
    int32_t last_hand;
    bool finds_0, finds_1;
    bool answer;
    std::vector<int32_t> shots;
    int32_t hand_after;
    std::vector<int32_t> let_go;
    // A miss adds one frame and stops at the limit of 0.1: 0 becomes about 0.033, while 0.09 would
    // become about 0.123 and is cut to 0.1. A hit or a command that is up sets it to 0.
    float miss_after;
    uint32_t miss_events;
    bool released_after;
    bool delay_after;
  };
  const float missed = frame, capped = 0.1f;
  const row rows[] = {
      {"the delay runs, swing held", true, 0.5f, true, 0, 0, true, true, false, {}, 0, {}, 0, 0, true, true},
      {"the delay runs, swing let go: it ends", false, 0.5f, false, 0.05f, 0, true, true, false, {}, 0, {}, 0, 0, true,
       false},
      {"not let go since the last swing", true, 0, false, 0, 0, true, true, false, {}, 0, {}, 0, 0, false, false},
      {"the hand after the last swing's shoots", true, 0, true, 0, 0, true, true, true, {1}, 1, {}, 0, 0, true, false},
      {"after a hand-1 swing, hand 0", true, 0, true, 0, 1, true, true, true, {0}, 0, {}, 0, 0, true, false},
      {"no anchor: a miss", true, 0, true, 0, 0, true, false, false, {1}, 1, {}, missed, 1, true, false},
      {"the misses stop at the limit", true, 0, true, 0.09f, 0, false, false, false, {1, 0}, 0, {}, capped, 1, true,
       false},
      {"after misses the other hand shoots, the first lets go", true, 0, true, 0.05f, 0, true, false, true, {1, 0},
       0, {1}, 0, 0, true, false},
      {"after misses the first hand shoots, the other lets go", true, 0, true, 0.05f, 0, false, true, true, {1}, 1,
       {0}, 0, 0, true, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    g_swing_misses = 0;
    q().shots.clear();
    q().let_go.clear();
    q().finds[0] = r.finds_0;
    q().finds[1] = r.finds_1;
    q().cooldowns.cooldown_3 = r.delay;
    q().set_swing_released(r.released);
    q().web_value_c = r.miss;
    q().swing_hand = r.last_hand;
    set_command(swing_command, r.down, false, false);
    EXPECT_EQ(q().try_start_swing(), r.answer);
    EXPECT_EQ(q().shots, r.shots);
    EXPECT_EQ(q().swing_hand, r.hand_after);
    EXPECT_EQ(q().let_go, r.let_go);
    EXPECT_NEAR(q().web_value_c, r.miss_after, 1e-6f);
    EXPECT_EQ(g_swing_misses, r.miss_events);
    EXPECT_EQ(q().swing_released() != 0, r.released_after);
    EXPECT_EQ(q().cooldowns.cooldown_3 > 0.0f, r.delay_after);
  }
}

TEST_F(HeroSwingStart, HoldingThroughTheDelayWaitsAndLettingGoReArmsAtOnce) {
  q().finds[0] = q().finds[1] = true;
  // Five frames are about 0.17 s, well inside this delay, so the refusals in the loop cannot come
  // from its running out.
  q().cooldowns.cooldown_3 = 0.65f;
  q().set_swing_released(false);
  set_command(swing_command, true, true, false);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(q().try_start_swing()) << "frame " << i;
  EXPECT_TRUE(q().shots.empty());
  set_command(swing_command, false, false, true);
  // The frame of the release answers no because nothing is held, but it ends the delay and marks
  // swing as let go. Both are needed for the next press to start at once.
  EXPECT_FALSE(q().try_start_swing());
  EXPECT_EQ(q().cooldowns.cooldown_3, 0.0f);
  set_command(swing_command, true, true, false);
  EXPECT_TRUE(q().try_start_swing()) << "the next press swings";
}

TEST_F(HeroSwingStart, CarryingAlwaysShootsWithHand1) {
  ai_actor_list_test::fake_actor carrier({0, 0, 0}, true);
  auto* carry = static_cast<std_carry_inode*>(carrier.core->add_inode(new std_carry_inode()));
  std_carry_inode held;
  carry->link_actor(&held);
  entity_base* kept = q().owner;
  q().owner = &carrier;
  q().finds[0] = q().finds[1] = true;
  // Last hand 1 is the telling case: the usual change of hands would shoot with 0, while after
  // hand 0 it would choose 1 anyway.
  for (int32_t last : {0, 1}) {
    SCOPED_TRACE(last);
    q().shots.clear();
    q().swing_hand = last;
    q().set_swing_released(true);
    q().cooldowns.cooldown_3 = 0.0f;
    set_command(swing_command, true, true, false);
    EXPECT_TRUE(q().try_start_swing());
    EXPECT_EQ(q().shots, std::vector<int32_t>{1});
  }
  // The carried module and the carrier are locals, so the link between them is undone and the
  // fixture's own owner put back before either is destroyed.
  carry->drop_all();
  q().owner = kept;
}

// ---- the web shot the swing start asks ----

class HeroWebShot : public hero_test::records_fixture<> {
 protected:
  void SetUp() override {
    records_fixture::SetUp();
    made = std::make_unique<anchor_test::entities>();
    owner->place(vector3d(0, 50, 0));
  }
  void TearDown() override {
    made.reset();
    records_fixture::TearDown();
  }
  std::unique_ptr<anchor_test::entities> made;
  test_district place;
};

TEST_F(HeroWebShot, TheShotChoosesForItsHandAndMakesItTheSwingHand) {
  anchor_marker* over = made->marker_at(vector3d(0, 70, 20));
  q().swing_override_anchor = over->handle;
  q().current_anchor_index = -1;
  q().swing_hand = 0;
  // The override anchor is already set, so it is the owner's lack of a region that fails this
  // shot. The index must be back at -1 after a failure as well as after a success.
  EXPECT_FALSE(q().web_shot(1)) << "no region, no anchor";
  EXPECT_EQ(q().current_anchor_index, -1);

  entity_test::add_entity(&place, owner);
  ASSERT_TRUE(q().web_shot(1));
  EXPECT_EQ(hand_records[1].entity, over->handle);
  EXPECT_EQ(hand_records[0].entity, 0u) << "the other hand's record is not touched";
  EXPECT_EQ(q().swing_hand, 1);
  EXPECT_EQ(q().current_anchor_index, -1);
  // Refused before any hand is settled, so an index outside 0 and 1 never reaches the hand
  // records.
  EXPECT_FALSE(q().web_shot(2)) << "no such hand";
  entity_test::remove_entity(&place, owner);
}

// ---- through the flight ----

// The jump flight asks the interface's own checks.
class HeroStartChecksInFlight : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero_ground_test::bind_rig_classes();
  }
  void TearDown() override {
    resource_handler_table_reset();
    world_fixture::TearDown();
  }
};

TEST_F(HeroStartChecksInFlight, TheFlightLeavesForAWallSprintAndForASwing) {
  using hero_ground_test::ground_rig;
  ground_rig rig({"jump_fly", "jump_launch", "wall_sprint", "swing_launch", "wallplant", "falling", "standing"});
  ASSERT_TRUE(rig.ok());
  // Declared after the rig and so destroyed before it, which is why the hero is taken out of the
  // district at the end of the test.
  test_district place;
  entity_test::add_entity(&place, rig.hero->entity);
  quellan_dvx_player_interface& pi = *rig.hero->player;

  // Beside the block's west face with the wall sprint command held.
  rig.place(vector3d(l::block_min.x - 0.5f, 15.0f, 25.0f), vector3d(0.0f, 0.0f, 1.0f));
  rig.standing_on_floor(false);
  pi.state_id = hero_state_jump;
  pi.average_velocity = vector3d(0.0f, 0.0f, 1.0f);
  rig.hold(wall_sprint_attach);
  auto* fly = rig.enter<plr_loco_jump_fly_state>("jump_fly", "jump_launch");
  ASSERT_NE(fly, nullptr);
  // The frame's result is the exit code the flight chose. At 0.5 from the face the slow radius of
  // 0.6 touches, so the wall sprint check answers yes and leaves the wall in the record read
  // below.
  EXPECT_EQ(rig.frame(), static_cast<uint32_t>(EXIT_WITH_WALL_SPRINT));
  EXPECT_NEAR(pi.get_wall_sprint_record()->hit_position.x, l::block_min.x, 1e-3f);
  EXPECT_NEAR(pi.get_wall_sprint_record()->hit_normal.x, -1.0f, 1e-3f);

  // In the open with swing pressed and an anchor to swing from: the hand
  // after the last swing's.
  rig.release(wall_sprint_attach);
  rig.place(vector3d(0.0f, 15.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
  pi.state_id = hero_state_jump;
  // With last hand 0, no load carried and no misses counted, the shot falls to hand 1, so the
  // anchor is expected in that hand's record.
  pi.swing_hand = 0;
  pi.set_swing_released(true);
  pi.cooldowns.cooldown_3 = 0.0f;
  ASSERT_NE(rig.arena->water, nullptr);
  // An entity the arena already has stands in as the anchor, by its handle; the shot needs it
  // together with the district the hero was added to.
  pi.swing_override_anchor = rig.arena->water->handle;
  fly = rig.enter<plr_loco_jump_fly_state>("jump_fly", "jump_launch");
  ASSERT_NE(fly, nullptr);
  rig.press(swing_command);
  EXPECT_EQ(rig.frame(), static_cast<uint32_t>(EXIT_WITH_SWING));
  EXPECT_EQ(pi.swing_hand, 1);
  EXPECT_EQ(pi.hand_records[1].entity, rig.arena->water->handle);
  pi.swing_override_anchor = 0;
  rig.leave();
  entity_test::remove_entity(&place, rig.hero->entity);
}

}  // namespace

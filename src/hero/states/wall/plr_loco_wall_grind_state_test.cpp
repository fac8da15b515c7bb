/*
 * Drives the wall grind state on a full hero rig in the test arena and checks the velocity, hero
 * frame, exit codes, animation parameters and sound calls that come out. The fixture's start()
 * builds a fresh rig, fills the surface record by hand and enters the state, so a table row does
 * not inherit its predecessor's hero. From there a test either calls grind_step,
 * update_grind_angles or probe_grind_ledge directly, with records and clocks it sets itself, or
 * runs a whole rig frame, where the flight frame and the wall probe come first. Direct calls do
 * not advance grind_time, so those tests set it to 1.0 when they need the bands of a direction
 * rather than the opening ones.
 */
#include "hero/states/wall/plr_loco_wall_grind_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ai/framework/states/bases/ai_damage_services.h"
#include "ai/locomotion/jump/jump_layer_inode.h"
#include "ai/names/state_exit_code.h"
#include "audio/game_sound_objects.h"
#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/hero_kit/anims/als_recorder.h"
#include "hero/interface/hero_globals.h"
#include "hero/names/hero_names.h"
#include "hero/player_interface/controls/game_control.h"
#include "hero/player_interface/player_jump_info.h"
#include "hero/states/air/hero_flight_test_support.h"
#include "hero/interface/hero_world.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "hero/states/hero_state_support.h"
#include "hero/states/wall/wall_sprint_inode.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/sound/sound_interface.h"
#include "interfaces/standing_interface.h"
#include "physics/collision/queries/line_info.h"

namespace {

using hero_ground_test::ground_rig;
using pi_t = quellan_dvx_player_interface;
namespace L = hero_arena_layout;

// Rates per second show up as a tenth of their size in one step: a fall at 30 takes 3 off. It also
// equals the opening time, and frame_advance adds it before the grind step, so the first whole
// frame after a start is already past the opening.
constexpr float dt = 0.1f;
const vector3d up(0.0f, 1.0f, 0.0f);
const vector3d down(0.0f, -1.0f, 0.0f);

// The grind's nodes: every flight follow-up the tests take, the ledge
// transition's node, and the wall sprint's, so that its check asks its
// control as in the game's graph (unrouted it asks none, and the sphere of a
// grinding hero always touches his wall).
const std::vector<std::string> nodes = {"wall_grind", "standing", "jump_launch", "falling", "crawl",
                                        "swing_launch", "wallplant", "wall_sprint", "wall_sprint_transition"};

// The names of the hero's own checks that say yes (see
// hero_flight_test::answer); they answer from the scene.
struct answers {
  std::set<std::string> yes;
};

// Copies the current services and replaces one answer, so the rest of the world behaves as usual
// while a dodge request cannot end the frame under test.
hero_world_services fake_ground() {
  hero_world_services s = hero_world();
  s.is_dodge_requested = [](pi_t&, float) { return false; };
  return s;
}

// The same pattern for damage: the copied table answers that a landing does no fall damage.
ai_damage_services fake_layer() {
  ai_damage_services s = ai_damage();
  s.landing_fall_damage = [](actor*, float) { return false; };
  return s;
}

using hero_flight_test::region_member;

struct grind_case {
  explicit grind_case(const std::vector<hero_als_state>& states) : rig(nodes, {}, states) {
    // An unusable rig leaves the optional empty; start() checks the rig again and returns null
    // before touching the hero.
    if (rig.ok()) member.emplace(rig);
  }
  ground_rig rig;
  // Declared after the rig it is made from, so it is destroyed first, while the rig still exists.
  std::optional<region_member> member;
};

// Where the hero meets a wall: the wall's point and its normal.
struct wall_spot {
  vector3d hit;
  vector3d normal;
};
// The block's west face, high up (a probe 25 up or down meets nothing).
const wall_spot block_west{{L::block_min.x, 26.0f, 25.0f}, {-1.0f, 0.0f, 0.0f}};

// Rows of the hero's frame: 0 is his side axis, 1 his up, 2 his forward.
vector3d axis(const actor* a, int r) { return hero_state::row(a, r); }
// The same row numbers for a bare matrix, with row 3 the position.
vector3d row_of(const matrix4x4& m, int r) { return vector3d(m.m[r][0], m.m[r][1], m.m[r][2]); }

// A tolerance of 0 asks for exact equality, and a NaN component fails at any tolerance.
void expect_near(const vector3d& got, const vector3d& want, float tol, const char* what) {
  EXPECT_NEAR(got.x, want.x, tol) << what;
  EXPECT_NEAR(got.y, want.y, tol) << what;
  EXPECT_NEAR(got.z, want.z, tol) << what;
}

class WallGrind : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    // The world is up before the rig classes are bound, and both service tables are in place
    // before a test can build a rig that uses them.
    hero_ground_test::bind_rig_classes();
    ground = std::make_unique<scoped_install<hero_world_services>>(hero_world, fake_ground());
    layer = std::make_unique<scoped_install<ai_damage_services>>(ai_damage, fake_layer());
  }
  void TearDown() override {
    // The rig goes first, while the services it ran with are still installed; the tables then go
    // in the reverse of their setup order, and the world last.
    running.reset();
    layer.reset();
    ground.reset();
    reset_hero_globals();
    resource_handler_table_reset();
    world_fixture::TearDown();
  }

  // The hero `distance` off the wall at the spot, facing into it, in the
  // air; the surface line holds the wall; he moves with `motion` (the
  // interface's smoothed motion) and `velocity`; his state before was
  // `previous`. Then the grind starts. Null when the rig cannot be made.
  plr_loco_wall_grind_state* start(const wall_spot& w, const vector3d& motion, int32_t previous = hero_state_jump,
                                   const std::vector<hero_als_state>& states = hero_als_states(),
                                   float distance = 0.7f) {
    // Assigning a new case straight away would build the second rig before destroying the first.
    // Emptying the pointer first keeps two heroes from existing at once when a test loops over
    // rows.
    running.reset();
    given = answers();
    running = std::make_unique<grind_case>(states);
    ground_rig& rig = running->rig;
    if (!rig.ok()) return nullptr;
    // The hero's sound object is known to the sound layer already (a grind
    // is never his first sound), so the grind's parameters reach it.
    if (rig.hero->sound != nullptr) rig.hero->sound->register_game_object();
    // Cleared after the registration and before the state is entered, so the log holds what this
    // start and the steps after it sent.
    sound_object_calls_clear();
    rig.place(vector3d_add_scaled(w.hit, w.normal, distance), vector3d_scale(w.normal, -1.0f));
    rig.standing_on_floor(false);
    pi_t& pi = *rig.hero->player;
    // Activation runs no grind probe of its own: start_grind and update_grind_angles read the
    // normal from this record, so it has to be filled before the state is entered.
    line_info* surface = pi.get_line_record();
    surface->start = vector3d_add_scaled(w.hit, w.normal, distance);
    surface->end = vector3d_add_scaled(w.hit, w.normal, -1.0f);
    surface->hit_position = w.hit;
    surface->hit_normal = w.normal;
    *pi.get_average_velocity() = motion;
    // The start takes direction and speed from the smoothed motion above, then writes the launch
    // velocity over this one.
    rig.hero->physical->set_velocity(motion);
    // start_grind looks for this id in previous_state_id. A wall sprint there lowers the angle for
    // up from 70 to 45 degrees and for down from 70 to 60, and raises the least speeds from 10 to
    // 25 and from 5 to 15.
    pi.state_id = previous;
    // At rest, but still given a direction: the brake check in grind_step reads the stick's
    // direction without its magnitude. Into the wall is at right angles to a hero facing along, up
    // or down it, so nothing brakes.
    rig.stick(0.0f, vector3d_scale(w.normal, -1.0f));
    return rig.enter<plr_loco_wall_grind_state>("wall_grind", "jump_fly");
  }
  ground_rig& rig() { return running->rig; }
  // What the sound layer was asked for the hero's object: his parameters
  // and events, in order.
  std::vector<sound_object_call> hero_sounds() {
    std::vector<sound_object_call> out;
    sound_interface* voice = rig().hero->sound;
    // Without a voice the list is empty, so last_sound gives NAN and the comparisons that use it
    // fail instead of passing unnoticed.
    if (voice == nullptr) return out;
    const uint32_t id = voice->get_game_object_id();
    for (const sound_object_call& c : sound_object_calls())
      if (c.object == id && (c.kind == sound_object_call::rtpc || c.kind == sound_object_call::post)) out.push_back(c);
    return out;
  }
  // The last value the hero's sound parameter was given; NAN: never.
  float last_sound(const char* n) {
    const uint32_t h = compute_string_hash(n);
    // hero_sounds returns by value; the local copy keeps the reverse iterators below valid.
    const std::vector<sound_object_call> calls = hero_sounds();
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
      if (it->kind == sound_object_call::rtpc && it->name == h) return it->value;
    return NAN;
  }
  // The wall sprint module the ledge transition is set up in.
  wall_sprint_inode* module() { return find_wall_sprint_inode(hero()); }
  pi_t& pi() { return *running->rig.hero->player; }
  actor* hero() { return running->rig.hero->entity; }
  vector3d velocity() {
    vector3d v;
    rig().hero->physical->get_velocity(v);
    return v;
  }
  // The wall record a probe into the spot's wall finds from where he is.
  line_info wall_at(const wall_spot& w) {
    line_info l;
    const vector3d at = hero_state::position(hero());
    l.start = at;
    l.end = vector3d_add_scaled(at, w.normal, -1.5f);
    // The hero's position dropped straight onto the wall's plane. From 0.9 off, the product is 0.9
    // and the point lies 0.9 into the wall at his own height, so grind_step measures exactly that
    // distance. The record says hit even from 3.0 off, beyond the 1.5 of the probe line, which
    // lets the distance test start farther out than a real frame could.
    l.hit_position = vector3d_add_scaled(at, w.normal, -vector3d_dot(vector3d_sub(at, w.hit), w.normal));
    l.hit_normal = w.normal;
    return l;
  }

  // Declared ahead of the running case, so the answers outlive the rig when the fixture is
  // destroyed.
  answers given;
  std::unique_ptr<grind_case> running;
  std::unique_ptr<scoped_install<hero_world_services>> ground;
  std::unique_ptr<scoped_install<ai_damage_services>> layer;
};

// ---- the start ----

TEST_F(WallGrind, TheStartPicksTheDirectionTurnsTheHeroAndLaunchesHimAtLeastAtItsSpeed) {
  const vector3d along(0.0f, 0.0f, 1.0f);  // the west face runs along z
  // The sine of 50 degrees is 0.766, between the sprint's up threshold of 0.707 and the 0.940 used
  // otherwise. One motion thus gives two directions, depending on the state before.
  const vector3d at50 = vector3d(0.0f, std::sin(50.0f * 0.0174533f), std::cos(50.0f * 0.0174533f));
  struct row {
    const char* what;
    int32_t previous;
    vector3d motion;
    int32_t phase;
    vector3d velocity;
    vector3d facing;  // the hero's forward after the start
    vector3d hero_up;
  };
  // The least speed is applied along the grind direction and the rest of the motion is kept. In
  // the first row 12 at 50 degrees is 9.19 up and 7.71 along z: up is raised to 25 and 7.71 stays,
  // while he faces the 50 degree line. From a jump the same motion counts as along the wall, so
  // 7.71 becomes 10 and the 9.19 upward stays.
  const row rows[] = {
      {"50 degrees up from a wall sprint: up", hero_state_wall_sprint, vector3d_scale(at50, 12.0f), 1,
       vector3d_add(vector3d_scale(at50, 12.0f), vector3d_scale(up, 25.0f - 12.0f * at50.y)), at50,
       block_west.normal},
      {"50 degrees up from a jump: along the wall", hero_state_jump, vector3d_scale(at50, 12.0f), 3,
       {0.0f, 12.0f * at50.y, 10.0f}, along, up},
      {"slow up from a wall sprint leaves at 25", hero_state_wall_sprint, {0.0f, 2.0f, 0.0f}, 1, {0.0f, 25.0f, 0.0f},
       up, block_west.normal},
      {"slow up from a jump leaves at 10", hero_state_jump, {0.0f, 2.0f, 0.0f}, 1, {0.0f, 10.0f, 0.0f}, up,
       block_west.normal},
      {"slow down from a wall sprint leaves at 15", hero_state_wall_sprint, {0.0f, -2.0f, 0.0f}, 0,
       {0.0f, -15.0f, 0.0f}, down, block_west.normal},
      {"fast down from a jump keeps its speed", hero_state_jump, {0.0f, -20.0f, 0.0f}, 0, {0.0f, -20.0f, 0.0f}, down,
       block_west.normal},
      {"along -z: the reversed side", hero_state_jump, {0.0f, 0.0f, -3.0f}, 2, {0.0f, 0.0f, -10.0f},
       {0.0f, 0.0f, -1.0f}, up},
      // Too slow to count: the facing, straight into the wall, gives no way
      // along it either; the side axis does.
      {"barely moving, facing the wall", hero_state_jump, {0.0f, 0.5f, 0.0f}, 2, {0.0f, 0.0f, -10.0f},
       {0.0f, 0.0f, -1.0f}, up},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    plr_loco_wall_grind_state* s = start(block_west, r.motion, r.previous);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->grind_phase, r.phase);
    // Activation copies the direction to the player interface after choosing it; other code reads
    // it there.
    EXPECT_EQ(pi().get_wall_grind_dir(), r.phase);
    EXPECT_EQ(pi().state_id, hero_state_wall_grind);
    EXPECT_EQ(s->grind_time, 0.0f);
    expect_near(velocity(), r.velocity, 1e-3f, "velocity");
    expect_near(axis(hero(), 2), r.facing, 1e-4f, "facing");
    expect_near(axis(hero(), 1), r.hero_up, 1e-4f, "up");
  }
}

TEST_F(WallGrind, TheStartAsksForTheGrindWithNoDragAndSilentSpeeds) {
  // Made before the start because the request and the parameters go out during activation; the
  // hero does not exist yet, so there is no animation object to name.
  als_recorder rec(nullptr);
  plr_loco_wall_grind_state* s = start(block_west, {0.0f, 12.0f, 0.0f});
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(rec.requests_of("WALL_GRIND").size(), 1u);
  physical_interface& ph = *rig().hero->physical;
  EXPECT_EQ(ph.drag_coefficient, 0.0f);
  EXPECT_EQ(ph.drag_min_speed, 0.0f);
  EXPECT_EQ(ph.drag_horz_scale, 1.0f);
  for (const char* n : {"vertical_speed", "horizontal_speed", "speed"}) EXPECT_EQ(last_sound(n), 0.0f) << n;
  float dir = -1.0f;
  ASSERT_TRUE(rec.last_float(als_param_id::WALL_GRIND_DIR, &dir));
  EXPECT_EQ(dir, 1.0f);
  vector3d f, u;
  ASSERT_TRUE(rec.last_vector(als_param_id::DESIRED_FORWARD_VECTOR, &f));
  ASSERT_TRUE(rec.last_vector(als_param_id::DESIRED_UP_VECTOR, &u));
  // A motion straight up the wall makes the frame face up with the wall's normal as its up axis,
  // so the hero lies against the wall.
  expect_near(f, up, 1e-4f, "desired forward");
  expect_near(u, block_west.normal, 1e-4f, "desired up");

  rig().leave();
  const std::vector<sound_object_call> sounds = hero_sounds();
  ASSERT_FALSE(sounds.empty());
  // The stop event has to be the last thing sent to the hero's voice: the flight's deactivation,
  // which runs after it, must add no parameter or event.
  EXPECT_EQ(sounds.back().kind, sound_object_call::post);
  EXPECT_EQ(sounds.back().name, compute_string_hash("stop_grind"));
}

// ---- the grind step ----

TEST_F(WallGrind, TheWallDistanceIsPulledInNeverPushedOut) {
  struct row {
    int32_t phase;
    float from;
    float to;  // negative: no farther than the standing interface's floor offset
  };
  // Along the wall the distance kept is 0.7, so 0.9 is pulled in by 0.2 and 0.5 is left alone. Up
  // and down use the hero's floor offset instead, because his feet are then toward the wall.
  const row rows[] = {{2, 0.5f, 0.5f}, {2, 0.9f, 0.7f}, {3, 3.0f, 0.7f}, {1, 3.0f, -1.0f}, {0, 0.05f, -1.0f}};
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.phase << " from " << r.from);
    plr_loco_wall_grind_state* s = start(block_west, {0.0f, 0.0f, 12.0f}, hero_state_jump, hero_als_states(), r.from);
    ASSERT_NE(s, nullptr);
    // The motion along z starts each row in direction 3; the step reads the field afresh, so
    // overwriting it is enough to pick the other distance rule.
    s->grind_phase = r.phase;
    const float want = r.to >= 0.0f ? r.to : std::min(r.from, rig().hero->standing->get_floor_offset());
    s->grind_step(dt, wall_at(block_west));
    const vector3d p = hero_state::position(hero());
    EXPECT_NEAR(p.x, block_west.hit.x - want, 1e-4f);
    EXPECT_NEAR(p.y, block_west.hit.y, 1e-4f) << "only across the wall";
  }
}

TEST_F(WallGrind, TheSpeedsKeepToTheBandsOfTheirDirection) {
  // One step of 0.1 s from the velocity given (y: vertical, z: along the
  // west face), the grind past its first 0.1 s unless said.
  struct row {
    const char* what;
    int32_t phase;
    float v, s;
    float want_v, want_s;
    int32_t want_phase;
    // Rows that give no time are well past the opening; 0.05 selects the opening bands, whatever
    // the direction.
    float time = 1.0f;
  };
  // A speed outside its band moves at the rate and is stopped at the edge: 50.2 less 0.5 would be
  // 49.7 but gives 50, and -22.5 plus 1.5 would be -21 but gives -22. The side rows use -5.05
  // because it lies between -5.1 and -5.0 and so stays put. When 5.001 is spent, the change to a
  // slide comes after the vertical band was applied, so -5.05 is still expected in that step.
  const row rows[] = {
      {"up: 8 stays", 1, 8.0f, 0.0f, 8.0f, 0.0f, 1},
      {"up: 60 falls at 5", 1, 60.0f, 0.0f, 59.5f, 0.0f, 1},
      {"up: not below 50", 1, 50.2f, 0.0f, 50.0f, 0.0f, 1},
      {"up: along speed falls at 20 to 5", 1, 8.0f, 7.0f, 8.0f, 5.0f, 1},
      {"down: from 0 falls at 30", 0, 0.0f, 0.0f, -3.0f, 0.0f, 0},
      {"down: stops at -10", 0, -9.0f, 0.0f, -10.0f, 0.0f, 0},
      {"down: -15 stays", 0, -15.0f, 0.0f, -15.0f, 0.0f, 0},
      {"down: -30 rises at 15", 0, -30.0f, 0.0f, -28.5f, 0.0f, 0},
      {"down: not above -22", 0, -22.5f, 0.0f, -22.0f, 0.0f, 0},
      {"side: 12 holds", 3, -5.05f, 12.0f, -5.05f, 12.0f, 3},
      {"side: 25 falls at 5", 3, -5.05f, 25.0f, -5.05f, 24.5f, 3},
      {"side: the fall settles at -5", 2, 0.0f, 12.0f, -1.5f, 12.0f, 2},
      {"side: 5.001 spent, a slide", 3, -5.05f, 5.001f, -5.05f, 5.0f, 0},
      {"side: in the first 0.1 s it is not spent", 3, -5.05f, 5.001f, -5.05f, 5.001f, 3, 0.05f},
      {"first 0.1 s: 60 falls at 20", 1, 60.0f, 0.0f, 58.0f, 0.0f, 1, 0.05f},
      {"first 0.1 s: 8 up stays", 0, 8.0f, 0.0f, 8.0f, 0.0f, 0, 0.05f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    plr_loco_wall_grind_state* s = start(block_west, {0.0f, 0.0f, 12.0f});
    ASSERT_NE(s, nullptr);
    s->grind_phase = r.phase;
    s->grind_time = r.time;
    rig().hero->physical->set_velocity(vector3d(0.0f, r.v, r.s));
    // The stick toward the wall: no brake, no slide.
    rig().stick(1.0f, vector3d(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(s->grind_step(dt, wall_at(block_west)), uint32_t{NO_EXIT});
    const vector3d v = velocity();
    EXPECT_NEAR(v.y, r.want_v, 1e-4f);
    EXPECT_NEAR(v.z, r.want_s, 1e-4f);
    // The step rebuilds the velocity from the along-wall and vertical parts alone, which drops
    // anything across the wall.
    EXPECT_NEAR(v.x, 0.0f, 1e-6f) << "nothing across the wall";
    EXPECT_EQ(s->grind_phase, r.want_phase);
    EXPECT_NEAR(last_sound("vertical_speed"), r.want_v, 1e-4f);
    // The step turns its along axis to match the motion, so the sound is sent a magnitude, never a
    // negative speed.
    EXPECT_NEAR(last_sound("horizontal_speed"), std::fabs(r.want_s), 1e-4f);
    EXPECT_NEAR(last_sound("speed"), std::hypot(r.want_v, r.want_s), 1e-3f);
  }
}

TEST_F(WallGrind, TheStickPulledBeyond120DegreesBrakes) {
  // The hero faces up the wall while grinding up, down it while sliding.
  struct row {
    const char* what;
    int32_t phase;
    vector3d motion;
    vector3d stick;
    float v, s;
    float want_v, want_s;
  };
  // Angles are measured from straight up, the way the hero faces in the up rows, so y is the
  // cosine the brake compares. At 130 degrees it is -0.643, below the limit of -0.5; at 110 it is
  // -0.342 and nothing happens.
  const vector3d at130 = vector3d(0.0f, std::cos(130.0f * 0.0174533f), std::sin(130.0f * 0.0174533f));
  const vector3d at110 = vector3d(0.0f, std::cos(110.0f * 0.0174533f), std::sin(110.0f * 0.0174533f));
  const row rows[] = {
      {"up, stick 130 degrees off: -10/s", 1, {0.0f, 20.0f, 0.0f}, at130, 20.0f, 0.0f, 19.0f, 0.0f},
      {"up, stick 110 degrees off: nothing", 1, {0.0f, 20.0f, 0.0f}, at110, 20.0f, 0.0f, 20.0f, 0.0f},
      {"down, stick pulled up: +15/s to -10", 0, {0.0f, -20.0f, 0.0f}, up, -15.0f, 0.0f, -13.5f, 0.0f},
      {"side, stick back: -5/s", 3, {0.0f, 0.0f, 12.0f}, {0.0f, 0.0f, -1.0f}, -5.05f, 12.0f, -5.05f, 11.5f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    plr_loco_wall_grind_state* s = start(block_west, r.motion);
    ASSERT_NE(s, nullptr);
    // The direction has to come from the start here, not be overwritten: the brake compares the
    // stick with the hero's facing, which the start turned to match.
    ASSERT_EQ(s->grind_phase, r.phase);
    // The opening bands have a brake rate of 0, so the brake can be seen only after the first 0.1
    // s.
    s->grind_time = 1.0f;
    rig().hero->physical->set_velocity(vector3d(0.0f, r.v, r.s));
    rig().stick(0.1f, r.stick);
    s->grind_step(dt, wall_at(block_west));
    EXPECT_NEAR(velocity().y, r.want_v, 1e-4f);
    EXPECT_NEAR(velocity().z, r.want_s, 1e-4f);
  }
}

TEST_F(WallGrind, ARunUpThatHasSpentItsSpeedTakesHoldOrSlides) {
  struct row {
    const char* what;
    float stick;
    vector3d direction;
    uint32_t code;
    int32_t phase;
  };
  // The slide needs a deflected stick that points behind his forward, or down past -0.785. The
  // last row has y at -0.5, short of that limit, so it is the negative product with his upward
  // forward that makes him slide.
  const row rows[] = {
      {"no stick: he takes hold of the wall", 0.0f, up, EXIT_WITH_CRAWL, 1},
      {"stick pulled down: a slide", 0.1f, down, NO_EXIT, 0},
      {"stick behind him: a slide", 0.1f, {0.0f, -0.5f, 0.866f}, NO_EXIT, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    plr_loco_wall_grind_state* s = start(block_west, {0.0f, 12.0f, 0.0f});
    ASSERT_NE(s, nullptr);
    s->grind_time = 1.0f;
    // Exactly the lower edge of the up band, which counts as spent; 8 would lie inside the band
    // and carry on.
    rig().hero->physical->set_velocity(vector3d(0.0f, 3.0f, 0.0f));
    rig().stick(r.stick, r.direction);
    game_control& swing = rig().command(player_command_swing);
    // Down and suppressed at once, so the check below can tell that the step cleared the
    // suppression. Both the lockout and the release are expected whether he takes hold or slides.
    swing.flags = game_control::flag_down | game_control::flag_suppressed;
    EXPECT_EQ(s->grind_step(dt, wall_at(block_west)), r.code);
    EXPECT_EQ(s->grind_phase, r.phase);
    EXPECT_NEAR(pi().cooldowns.cooldown_3, 0.3f, 1e-6f) << "the swing locked out";
    EXPECT_EQ(swing.flags & game_control::flag_suppressed, 0) << "the swing control unsuppressed";
  }
}

TEST_F(WallGrind, AHoldingAnimationStopsTheHeroAndTurnsHimHeadDownOrUp) {
  std::vector<hero_als_state> states = hero_als_states();
  ASSERT_TRUE(hero_als_set_value(states, "WALL_GRIND", {"wall_grind_transition", 1.0f, true}));
  struct row {
    int32_t phase;
    vector3d forward, up;
  };
  const vector3d along(0.0f, 0.0f, 1.0f);
  // Directions 2 and 3 expect the same forward: the step takes the way along the wall from the
  // sign of the velocity, here +8 in z, and not from the stored direction.
  const row rows[] = {
      {0, down, block_west.normal}, {1, up, block_west.normal}, {3, along, up}, {2, along, up}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.phase);
    plr_loco_wall_grind_state* s = start(block_west, {0.0f, 0.0f, 12.0f}, hero_state_jump, states);
    ASSERT_NE(s, nullptr);
    rig().als->frame(dt);  // the grind's animation plays
    s->grind_phase = r.phase;
    s->grind_time = 1.0f;
    // Both parts are well away from zero, so a standstill afterwards must come from the hold and
    // not from the bands, which move a speed by a few units at most in one step.
    rig().hero->physical->set_velocity(vector3d(0.0f, 6.0f, 8.0f));
    // Zeroed after the start, so a delay found below was set by this step.
    rig().hero->physical->gravity_delay = 0.0f;
    als_recorder rec(rig().hero->als);
    EXPECT_EQ(s->grind_step(dt, wall_at(block_west)), uint32_t{NO_EXIT});
    expect_near(velocity(), vector3d(0.0f, 0.0f, 0.0f), 0.0f, "held still");
    EXPECT_GE(rig().hero->physical->gravity_delay, 0.001f);
    vector3d f, u;
    ASSERT_TRUE(rec.last_vector(als_param_id::DESIRED_FORWARD_VECTOR, &f));
    ASSERT_TRUE(rec.last_vector(als_param_id::DESIRED_UP_VECTOR, &u));
    expect_near(f, r.forward, 1e-4f, "desired forward");
    expect_near(u, r.up, 1e-4f, "desired up");
  }
}

TEST_F(WallGrind, OnAFlatSurfaceTheDesiredFrameKeepsTheForwardItHas) {
  // A ceiling is a flat surface: its normal straight down, the grind's
  // velocity straight along the normal, and no way along it.
  const wall_spot ceiling{{25.0f, 30.0f, 5.0f}, {0.0f, -1.0f, 0.0f}};
  plr_loco_wall_grind_state* s = start(block_west, {0.0f, 0.0f, 12.0f});
  ASSERT_NE(s, nullptr);
  // The hero started on the block's face; the direction, place and wall record are replaced by
  // hand because the step depends on those and not on how the grind began.
  s->grind_phase = 4;
  s->grind_time = 1.0f;
  rig().place(vector3d(25.0f, 29.3f, 5.0f), vector3d(0.0f, 0.0f, 1.0f));
  // Past the opening, direction 4 has bands and rates of 0, so 3 stays 3. That is above 1, so the
  // velocity is taken as the facing, and it is parallel to the ceiling's normal: the frame has to
  // fall back on his forward, +z.
  rig().hero->physical->set_velocity(vector3d(0.0f, 3.0f, 0.0f));
  als_recorder rec(rig().hero->als);
  line_info wall;
  wall.start = vector3d(25.0f, 29.3f, 5.0f);
  wall.end = vector3d(25.0f, 31.0f, 5.0f);
  wall.hit_position = ceiling.hit;
  wall.hit_normal = ceiling.normal;
  s->grind_step(dt, wall);
  vector3d f, u;
  ASSERT_TRUE(rec.last_vector(als_param_id::DESIRED_FORWARD_VECTOR, &f));
  ASSERT_TRUE(rec.last_vector(als_param_id::DESIRED_UP_VECTOR, &u));
  EXPECT_TRUE(std::isfinite(f.x) && std::isfinite(f.y) && std::isfinite(f.z));
  EXPECT_NEAR(f.length(), 1.0f, 1e-4f);
  EXPECT_NEAR(f.z, 1.0f, 1e-4f) << "his forward kept";
  expect_near(u, ceiling.normal, 1e-4f, "desired up");
}

TEST_F(WallGrind, TheStepLeavesTheWallForTheNextStateAndTellsTheAnimation) {
  plr_loco_wall_grind_state* s = start(block_west, {0.0f, 12.0f, 0.0f});
  ASSERT_NE(s, nullptr);
  pi().get_line_record()->hit_normal = vector3d(0.0f, 0.0f, 1.0f);  // a stale surface
  als_recorder rec(rig().hero->als);
  const line_info wall = wall_at(block_west);
  s->grind_step(dt, wall);
  expect_near(pi().get_line_record()->hit_normal, block_west.normal, 0.0f, "the surface");
  expect_near(pi().get_line_record()->hit_position, wall.hit_position, 0.0f, "its point");
  float angle = 99.0f, dir = -1.0f;
  // This also checks an order: the step must write the new wall into the record before working out
  // the angles. With the stale normal, which lies along his side axis, the angle would be 90
  // degrees to one side instead of 0.
  ASSERT_TRUE(rec.last_float(als_param_id::TO_WALL_ANGLE, &angle));
  ASSERT_TRUE(rec.last_float(als_param_id::WALL_GRIND_DIR, &dir));
  EXPECT_EQ(dir, 1.0f);
  // Facing up the wall, the wall lies along his up axis: neither ahead nor
  // to a side.
  EXPECT_NEAR(angle, 0.0f, 1e-3f);
}

TEST_F(WallGrind, TheAnglesFollowTheHerosFrame) {
  struct row {
    const char* what;
    vector3d facing, hero_up;
    float to_wall, blend;
  };
  // The blend is the heading of world up around the hero's up axis, as a share of a full turn.
  // Upright, world up has no part along his forward or side, which gives 0; head down it lies
  // behind him, 180 of 360, so 0.5; lying along +z it is his side axis, 90 of 360, so 0.25.
  const row rows[] = {
      {"facing the wall, upright", {1.0f, 0.0f, 0.0f}, up, 0.0f, 0.0f},
      {"facing along +z, upright", {0.0f, 0.0f, 1.0f}, up, 90.0f, 0.0f},
      {"facing along -z, upright", {0.0f, 0.0f, -1.0f}, up, -90.0f, 0.0f},
      {"back to the wall, upright", {-1.0f, 0.0f, 0.0f}, up, 180.0f, 0.0f},
      {"facing up the wall", up, block_west.normal, 0.0f, 0.0f},
      {"facing down the wall", down, block_west.normal, 0.0f, 0.5f},
      {"lying along the wall", {0.0f, 0.0f, 1.0f}, block_west.normal, 0.0f, 0.25f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    plr_loco_wall_grind_state* s = start(block_west, {0.0f, 12.0f, 0.0f});
    ASSERT_NE(s, nullptr);
    matrix4x4 m;
    m.set_from_facing_up(r.facing, r.hero_up, hero_state::position(hero()));
    // The surface record still holds the block's normal from the start, so turning the hero is all
    // that changes between rows.
    hero()->set_abs_po(m);
    als_recorder rec(rig().hero->als);
    s->update_grind_angles(rig().hero->als);
    float angle = 0.0f, blend = -1.0f;
    ASSERT_TRUE(rec.last_float(als_param_id::TO_WALL_ANGLE, &angle));
    ASSERT_TRUE(rec.last_float(als_param_id::META_LINEAR_BLEND_AMOUNT, &blend));
    EXPECT_NEAR(angle, r.to_wall, 1e-3f);
    EXPECT_NEAR(blend, r.blend, 1e-4f);
  }
}

// ---- the ledge probe ----

TEST_F(WallGrind, TheLedgeProbeSetsUpTheTransitionOntoAFloorAndFallsAtAnythingElse) {
  // Over the ledge wall's top (y 4 over z 20..24) and in front of its face.
  struct row {
    const char* what;
    vector3d at, facing;
    float speed;
    uint32_t code;
  };
  // The reach is 0.6 times the speed, held within 5 to 25: 2 gives 1.2 and so 5, 20 gives 12, 100
  // gives 60 and so 25. In the last row the face is 3 ahead and within 6, but its normal is level,
  // so it counts as an obstacle and not a floor.
  const row rows[] = {
      {"the top 2 below, slow: within 5", {-20.0f, 6.0f, 22.0f}, down, 2.0f, EXIT_WITH_TRANSITION},
      {"the top 6 below, slow: beyond 5", {-20.0f, 10.0f, 22.0f}, down, 2.0f, NO_EXIT},
      {"the top 6 below at 20: within 12", {-20.0f, 10.0f, 22.0f}, down, 20.0f, EXIT_WITH_TRANSITION},
      {"the top 26 below at 100: beyond 25", {-20.0f, 30.0f, 22.0f}, down, 100.0f, NO_EXIT},
      {"the wall's face ahead", {-20.0f, 2.0f, 17.0f}, {0.0f, 0.0f, 1.0f}, 10.0f, EXIT_WITH_FALL},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    plr_loco_wall_grind_state* s = start(block_west, {0.0f, 12.0f, 0.0f});
    ASSERT_NE(s, nullptr);
    // The hero faces +x while the transform faces elsewhere: the probe must start at his position
    // but look along the transform's forward.
    rig().place(r.at, vector3d(1.0f, 0.0f, 0.0f));
    matrix4x4 m;
    // The up axis must not be parallel to the facing, so the rows that look down use -z in place
    // of world up.
    m.set_from_facing_up(r.facing, r.facing.y != 0.0f ? vector3d(0.0f, 0.0f, -1.0f) : up, r.at);
    wall_sprint_inode* w = module();
    ASSERT_NE(w, nullptr);
    // A value the setup does not leave behind, so the rows without a transition can show that
    // nothing was written.
    w->set_transition_type(-1);
    // The time and the wall are not read, hence 0 and null; of the velocity just the length
    // counts, which is why it may point down even where the transform looks ahead.
    EXPECT_EQ(s->probe_grind_ledge(0.0f, nullptr, vector3d(0.0f, -r.speed, 0.0f), m), r.code);
    if (r.code != EXIT_WITH_TRANSITION) {
      EXPECT_EQ(w->get_transition_type(), -1) << "no transition set up";
      continue;
    }
    // The grind's own speed is slow: the short climb onto the top, from
    // the hero's place in the transform's frame, to the top's point lifted
    // by his floor offset along its normal.
    EXPECT_EQ(w->get_transition_type(), 8);
    const matrix4x4& end = *w->get_end_frame();
    EXPECT_NEAR(end.m[3][1], L::ledge_max.y + rig().hero->standing->get_floor_offset(), 1e-3f) << "onto the top";
    EXPECT_GT(end.m[1][1], 0.7f) << "its up: the top's normal";
    const matrix4x4& from = *w->get_start_frame();
    expect_near(row_of(from, 2), row_of(m, 2), 1e-5f, "the transform's forward handed on");
    expect_near(row_of(from, 1), row_of(m, 1), 1e-5f, "the transform's up handed on");
    expect_near(row_of(from, 3), hero_state::position(hero()), 1e-5f, "from where the hero is");
  }
}

TEST_F(WallGrind, ASlideDownNearTheFloorHandsItsDesiredFrameToTheLedgeTransition) {
  // Low enough for the look ahead: sliding at 12 reaches 7.2 down, past the floor 3 below. The
  // speed lies inside the down band, so the step leaves it as it is.
  const wall_spot low{{L::block_min.x, 3.0f, 25.0f}, block_west.normal};
  plr_loco_wall_grind_state* s = start(low, {0.0f, -12.0f, 0.0f});
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->grind_phase, 0);
  s->grind_time = 1.0f;
  als_recorder rec(rig().hero->als);
  wall_sprint_inode* w = module();
  ASSERT_NE(w, nullptr);
  w->set_transition_type(-1);
  EXPECT_EQ(s->grind_step(dt, wall_at(low)), uint32_t{EXIT_WITH_TRANSITION});
  // Near the floor: the short climb onto it.
  ASSERT_EQ(w->get_transition_type(), 8);
  EXPECT_NEAR(w->get_end_frame()->m[3][1], rig().hero->standing->get_floor_offset(), 1e-3f) << "the floor";
  vector3d f;
  ASSERT_TRUE(rec.last_vector(als_param_id::DESIRED_FORWARD_VECTOR, &f));
  // The start frame must carry the same axes the animation was told to turn to, or the transition
  // would begin from a different pose.
  const matrix4x4& m = *w->get_start_frame();
  expect_near(row_of(m, 2), f, 1e-5f, "the desired frame");
  expect_near(row_of(m, 1), low.normal, 1e-5f, "its up: the wall's normal");
}

// ---- the frame ----

TEST_F(WallGrind, TheStickPushedAwayFromTheWallEndsTheGrind) {
  struct row {
    const char* what;
    float magnitude;
    float degrees;  // off the wall's normal, along the wall
    uint32_t code;
  };
  // The magnitude must exceed 0.25 and the cosine to the normal 0.5: 50 degrees gives 0.643 and
  // falls, 70 gives 0.342 and grinds on.
  const row rows[] = {
      {"a quarter and more, straight away", 0.3f, 0.0f, EXIT_WITH_FALL},
      {"a quarter and more, 50 degrees off", 0.3f, 50.0f, EXIT_WITH_FALL},
      {"a quarter and more, 70 degrees off", 0.3f, 70.0f, NO_EXIT},
      {"less than a quarter, straight away", 0.2f, 0.0f, NO_EXIT},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    plr_loco_wall_grind_state* s = start(block_west, {0.0f, 12.0f, 0.0f});
    ASSERT_NE(s, nullptr);
    const float a = r.degrees * 0.0174533f;
    rig().stick(r.magnitude, vector3d(-std::cos(a), 0.0f, std::sin(a)));
    EXPECT_EQ(rig().frame(dt), r.code);
    EXPECT_NEAR(s->grind_time, dt, 1e-6f);
  }
}

TEST_F(WallGrind, WhenTheWallEndsHeFallsUprightFromARunUpOrDown) {
  // Above the ledge wall's top: the probe into the wall meets nothing.
  const wall_spot top{{-20.0f, 4.5f, L::ledge_min.z}, {0.0f, 0.0f, -1.0f}};
  struct row {
    const char* what;
    vector3d motion;
    int32_t phase;
    bool upright;
    bool clear;  // the launch clearance's answer
  };
  // Running up is the one direction whose fall asks for the launch clearance; the other two have
  // the flag cleared.
  const row rows[] = {
      {"running up: upright, the rise over the top clears it", {0.0f, 12.0f, 0.0f}, 1, true, true},
      {"sliding down: upright", {0.0f, -12.0f, 0.0f}, 0, true, false},
      {"along: as he was", {12.0f, 0.0f, 0.0f}, 2, false, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    plr_loco_wall_grind_state* s = start(top, r.motion);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->grind_phase, r.phase);
    // Set beforehand, so that a false afterwards proves the frame cleared it.
    pi().set_launch_clear(true);
    // Read after the start has turned him. In a run up or down his up axis is the wall's normal,
    // so its opposite is the way he must face once stood upright.
    const vector3d was_up = axis(hero(), 1);
    const vector3d was_forward = axis(hero(), 2);
    EXPECT_EQ(rig().frame(dt), uint32_t{EXIT_WITH_FALL});
    if (r.upright) {
      expect_near(axis(hero(), 1), up, 1e-5f, "up");
      expect_near(axis(hero(), 2), vector3d_scale(was_up, -1.0f), 1e-5f, "facing where the wall was");
    } else {
      expect_near(axis(hero(), 2), was_forward, 1e-6f, "facing");
    }
    EXPECT_EQ(pi().get_launch_clear(), r.clear);
  }
}

TEST_F(WallGrind, AWallJumpOffARunUpReleasesUpAndASwingKeepsItsRequest) {
  struct row {
    const char* what;
    vector3d motion;
    const char* check;
    int32_t request;  // what the launch will take
  };
  // A plain wall jump is changed to the release upward in direction 1 alone. The swing leaves its
  // request during the flight frame; choosing the kind takes it, so the grind has to put it back.
  const row rows[] = {
      {"jump while running up", {0.0f, 12.0f, 0.0f}, "jump", jump_kind_wall_release_up},
      {"jump while sliding down", {0.0f, -12.0f, 0.0f}, "jump", jump_kind_wall},
      {"swing while running up", {0.0f, 12.0f, 0.0f}, "swing", jump_kind_wall_to_swing},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    ASSERT_NE(start(block_west, r.motion), nullptr);
    given.yes = {r.check};
    hero_flight_test::answer(rig(), given.yes);
    pi().set_launch_clear(true);
    EXPECT_EQ(rig().frame(dt), uint32_t{EXIT_WITH_JUMP});
    EXPECT_FALSE(pi().get_launch_clear());
    // Choosing again stands in for the launch: it must find what the grind's frame left.
    EXPECT_EQ(pi().choose_jump_kind(), r.request);
  }
}

TEST_F(WallGrind, NeitherADoubleJumpNorASecondGrindFromAGrind) {
  // Low enough on the block that the flight's look ahead up the wall still
  // meets it.
  const wall_spot mid{{L::block_min.x, 12.0f, 25.0f}, block_west.normal};
  plr_loco_wall_grind_state* s = start(mid, {0.0f, 12.0f, 0.0f});
  ASSERT_NE(s, nullptr);
  pi().set_double_jump_available(true);
  rig().press(player_command_double_jump);
  // The stick into the wall he rises along: a flight here would grind.
  rig().stick(0.5f, vector3d(1.0f, 0.0f, 0.0f));
  // The qualified call skips the grind's override and shows that the flight's own check would say
  // yes in this scene, so the missing exit below is due to the override.
  ASSERT_TRUE(s->plr_loco_jump_fly_state::find_wall_grind());
  EXPECT_EQ(rig().frame(dt), uint32_t{NO_EXIT});
  // Still available although the control was pressed: the double jump was neither made nor used
  // up.
  EXPECT_TRUE(pi().is_double_jump_available());
  EXPECT_NE(pi().get_jump_kind(), jump_kind_double);
}

TEST_F(WallGrind, TheWallPlantWantsTheJumpControlsAnalogValueAtLeastAt015) {
  struct row {
    float analog;
    uint32_t code;
  };
  // The limit itself counts: 0.15 plants and 0.14 does not.
  for (const row& r : {row{0.14f, NO_EXIT}, row{0.15f, EXIT_WITH_WALLPLANT}}) {
    SCOPED_TRACE(r.analog);
    ASSERT_NE(start(block_west, {0.0f, 12.0f, 0.0f}), nullptr);
    // Facing the block's face he grinds on: the wall plant's probes find it.
    // Down (a flight would plant on that alone), at the analog level given.
    rig().hold(player_command_jump);
    // Written after the hold, so the level under test is the one the frame reads.
    rig().command(player_command_jump).analog = r.analog;
    EXPECT_EQ(rig().frame(dt), r.code);
  }
}

TEST_F(WallGrind, TheFrameKeepsTheInterfacesCopyOfTheDirection) {
  plr_loco_wall_grind_state* s = start(block_west, {0.0f, 0.0f, 12.0f});
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->grind_phase, 3);
  // Running along at just over 5 past the first 0.1 s: the run is spent and
  // he slides; the interface hears of it in the same frame.
  s->grind_time = 1.0f;
  // At 5.0 the run is within 0.001 of the band's lower edge and counts as spent, so direction 3
  // turns into 0 during the step. The frame copies the direction to the interface after the step;
  // copied earlier, it would still read 3 here.
  rig().hero->physical->set_velocity(vector3d(0.0f, -5.05f, 5.0f));
  rig().stick(0.1f, vector3d(1.0f, 0.0f, 0.0f));
  EXPECT_EQ(rig().frame(dt), uint32_t{NO_EXIT});
  EXPECT_EQ(s->grind_phase, 0);
  EXPECT_EQ(pi().get_wall_grind_dir(), 0);
}

}  // namespace

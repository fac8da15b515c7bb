// The ground course, first leg: on recorded input the hero stands, runs a
// lap of the arena's open floor, stops, runs at the block, goes up its face
// in the running grind and jumps off, all through his state machine on the
// kit's reference graph. The input is recorded once by a pilot that steers
// by where the hero is, written out as text and read back; the runs that
// replay it must agree frame for frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ai/framework/states/enhanced_state.h"
#include "ai/framework/states/bases/state_bases.h"
#include "ai/framework/states/state_factory.h"
#include "ai/names/state_exit_code.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_test_support.h"
#include "hero/states/ground/hero_ground_course_test_support.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "hero/states/hero_state_support.h"
#include "interfaces/physical/launch_arcs.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"
#include "ai/locomotion/jump/jump_layer_inode.h"
#include "fixtures/entities/player_interface_image_writer.h"
#include "hero/interface/hero_globals.h"
#include "hero/names/hero_names.h"
#include "hero/player_interface/player_jump_info.h"
#include "interfaces/standing_interface.h"
#include "resources/classes/mash_name_hash.h"

namespace {

using hero_ground_test::course_driver;
using hero_ground_test::ground_rig;

using namespace hero_ground_course;

const std::vector<std::string>& course_nodes = first_leg_nodes;

// A square lap from the start, then straight at the block's face.
const vector3d lap[] = {{33.0f, 1.0f, -2.0f}, {33.0f, 1.0f, -10.0f}, {25.0f, 1.0f, -10.0f}, {25.0f, 1.0f, -2.0f}};

vector3d facing(const ground_rig& rig) { return hero_state::row(rig.hero->entity, 2); }

// What one run of the course saw, frame by frame.
struct course_run {
  std::vector<int32_t> ids;
  std::vector<vector3d> positions;
  std::vector<vector3d> facings;
  std::vector<uint32_t> codes;
  uint64_t digest = 0;
  // At the end of a replay: the jump asked for, and whether gravity is back.
  int32_t jump_kind = 0;
  bool gravity = false;
};

class GroundCourse : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero_ground_test::bind_rig_classes();
    ASSERT_TRUE(state_factory_bind(mash_name_hash("plr_loco_jump_launch_state"), make_jump_stand_in,
                                   sizeof(jump_stand_in)));
  }
  void TearDown() override {
    resource_handler_table_reset();
    world_fixture::TearDown();
  }

  // A rig with the hero at the start, facing the lap's first leg.
  std::unique_ptr<ground_rig> make_rig() {
    hero_arena_options arena;
    arena.enemy = arena.prop = arena.vehicle = false;
    auto rig = std::make_unique<ground_rig>(course_nodes, test_hero_options{}, hero_als_states(), arena);
    if (rig->ok()) rig->place(start_at, vector3d(1.0f, 0.0f, 0.0f));
    return rig;
  }

  // The pilot: stands, runs to each corner in turn (turning when within
  // half a unit of it), stops, runs at the block pressing R1 once the wall
  // is within reach, climbs for half a second and pushes the stick away
  // from the wall. Each frame's input is recorded before it is played.
  input_replay record(course_run& seen) {
    input_replay out;
    auto rig = make_rig();
    EXPECT_TRUE(rig->ok());
    if (!rig->ok()) return out;
    course_driver driver(*rig);
    replay_digest digest;
    auto play = [&](const input_frame& f) {
      out.frames.push_back(f);
      seen.codes.push_back(driver.frame(f));
      seen.ids.push_back(state_id(*rig));
      seen.positions.push_back(where(*rig));
      seen.facings.push_back(facing(*rig));
      digest.add(*rig->hero->player);
    };
    for (int i = 0; i < 15; ++i) play(rest());
    for (const vector3d& corner : lap) {
      for (int i = 0; i < 300 && flat_distance(where(*rig), corner) > 0.5f; ++i)
        play(toward(vector3d_sub(corner, where(*rig))));
    }
    for (int i = 0; i < 20; ++i) play(rest());
    const vector3d at_wall(start_at.x, start_at.y, wall_z);
    bool pressed = false;
    for (int i = 0; i < 300 && state_id(*rig) == hero_state_standing; ++i) {
      input_frame f = toward(vector3d_sub(at_wall, where(*rig)));
      if (!pressed && wall_z - where(*rig).z < 1.4f) {
        f.hold(button_r1);
        pressed = true;
      }
      play(f);
    }
    for (int i = 0; i < 15 && state_id(*rig) == hero_state_running_grind; ++i) play(toward(vector3d(0, 0, 1)));
    for (int i = 0; i < 5 && state_id(*rig) == hero_state_running_grind; ++i) play(toward(vector3d(0, 0, -1)));
    seen.digest = digest.value();
    return out;
  }

  course_run replay(const input_replay& input) {
    course_run seen;
    auto rig = make_rig();
    EXPECT_TRUE(rig->ok());
    if (!rig->ok()) return seen;
    course_driver driver(*rig);
    replay_digest digest;
    for (const input_frame& f : input.frames) {
      seen.codes.push_back(driver.frame(f));
      seen.ids.push_back(state_id(*rig));
      seen.positions.push_back(where(*rig));
      seen.facings.push_back(facing(*rig));
      digest.add(*rig->hero->player);
    }
    seen.digest = digest.value();
    seen.jump_kind = rig->hero->player->loco_request_id;
    seen.gravity = (rig->hero->physical->flags & physical_interface::flag_gravity) != 0;
    return seen;
  }
};

std::vector<int32_t> deduplicated(const std::vector<int32_t>& ids) {
  std::vector<int32_t> out;
  for (int32_t id : ids)
    if (out.empty() || out.back() != id) out.push_back(id);
  return out;
}

// The frames at which the recorded stick turns to a new direction (the
// pilot reached a corner), after the first push.
std::vector<size_t> turn_frames(const input_replay& input, size_t first, size_t count) {
  std::vector<size_t> out;
  for (size_t i = first + 1; i < first + count && i < input.frames.size(); ++i) {
    const auto& a = input.frames[i - 1].axes;
    const auto& b = input.frames[i].axes;
    if (a[0] * b[0] + a[1] * b[1] < 0.5f) out.push_back(i);
  }
  return out;
}

TEST_F(GroundCourse, TheStickSteersInTheWorldsAxes) {
  auto rig = make_rig();
  ASSERT_TRUE(rig->ok());
  course_driver driver(*rig);
  driver.frame(rest());
  const vector3d ways[] = {{1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 0, -1}};
  for (const vector3d& w : ways) {
    SCOPED_TRACE(testing::Message() << w.x << " " << w.z);
    driver.frame(toward(w));
    const vector3d d = hero_state::move_direction(rig->hero->player);
    EXPECT_NEAR(hero_state::move_magnitude(rig->hero->player), 1.0f, 1e-3f);
    EXPECT_NEAR(d.x, w.x, 1e-3f);
    EXPECT_NEAR(d.z, w.z, 1e-3f);
  }
}

TEST_F(GroundCourse, FirstLegStandRunALapStopRunUpTheWallAndJumpOff) {
  course_run recorded;
  const input_replay made = record(recorded);
  ASSERT_FALSE(made.frames.empty());
  // Written out and read back as a recording is kept.
  const std::string text = made.text();
  input_replay input;
  ASSERT_TRUE(input_replay::parse(text, input));
  ASSERT_EQ(input.frames, made.frames);

  const course_run a = replay(input);
  const course_run b = replay(input);
  ASSERT_EQ(a.ids.size(), input.frames.size());

  // Standing, the run up the wall, the jump node the run leaves by.
  EXPECT_EQ(deduplicated(a.ids), (std::vector<int32_t>{hero_state_standing, hero_state_running_grind, hero_state_jump}));
  size_t grind_at = 0;
  while (grind_at < a.ids.size() && a.ids[grind_at] != hero_state_running_grind) ++grind_at;
  ASSERT_LT(grind_at, a.ids.size());
  EXPECT_EQ(a.codes[grind_at], EXIT_WITH_WALL_GRIND) << "the standing state ran up the wall";
  EXPECT_EQ(a.codes.back(), EXIT_WITH_JUMP) << "the run up the wall ended by jumping off";
  EXPECT_TRUE(input.frames[grind_at].held(button_r1)) << "on the crawl-attach press";

  // Standing still at the start.
  for (size_t i = 0; i < 15; ++i) EXPECT_LT(flat_distance(a.positions[i], start_at), 1e-3f) << "frame " << i;
  // At each turn of the stick the hero is at the lap's corner.
  const std::vector<size_t> turns = turn_frames(input, 15, grind_at - 15);
  // Three corners turn the stick, then the run to the wall starts after the
  // stop (a turn back from the lap's last leg).
  ASSERT_GE(turns.size(), 3u);
  for (size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_LT(flat_distance(a.positions[turns[k] - 1], lap[k]), 1.0f);
  }
  // The lap closes at the start, and the hero stops there.
  size_t stop_from = 0;
  for (size_t i = 15; i < grind_at; ++i)
    if (input.frames[i].axes[0] == 0.0f && input.frames[i].axes[1] == 0.0f) {
      stop_from = i;
      break;
    }
  ASSERT_GT(stop_from, 15u);
  // Round the lap he keeps to the square (no wandering off the legs).
  for (size_t i = 15; i < stop_from; ++i) {
    SCOPED_TRACE(i);
    EXPECT_GE(a.positions[i].x, lap[3].x - 1.0f);
    EXPECT_LE(a.positions[i].x, lap[0].x + 1.0f);
    EXPECT_GE(a.positions[i].z, lap[1].z - 1.0f);
    EXPECT_LE(a.positions[i].z, lap[0].z + 1.0f);
    EXPECT_NEAR(a.positions[i].y, start_at.y, 1e-3f) << "on the floor";
  }
  EXPECT_LT(flat_distance(a.positions[stop_from - 1], start_at), 1.0f);
  // The run speed falls at 100 a second: he stops on the frame the stick
  // lets go, and holds still while it rests.
  for (size_t i = stop_from; i < stop_from + 20; ++i)
    EXPECT_LT(flat_distance(a.positions[i], a.positions[stop_from - 1]), 1e-4f) << "still at frame " << i;
  // He left the wall on the stick pushed away from it, before the run's
  // clip (1 s) had played out.
  EXPECT_GT(input.frames.back().axes[0], 0.5f) << "the stick pulled back, away from the wall";
  EXPECT_LT(a.ids.size() - grind_at, 30u);
  // Up the wall: every frame of the run held half a unit to one unit off the
  // block's face, rising 5 a second from the floor he ran on.
  for (size_t i = grind_at + 1; i < a.ids.size(); ++i) {
    SCOPED_TRACE(i);
    const vector3d& p = a.positions[i];
    EXPECT_NEAR(p.x, start_at.x, 0.5f);
    EXPECT_GE(p.z, wall_z - 1.0f - 1e-3f);
    EXPECT_LE(p.z, wall_z - 0.5f + 1e-3f);
    EXPECT_NEAR(p.y - a.positions[i - 1].y, 5.0f * frame_time, 1e-3f);
  }
  EXPECT_GT(a.positions.back().y, start_at.y + 1.0f);
  // Off the wall: the jump backward off a wall met head-on, turned away from
  // it, with gravity back.
  EXPECT_GT(a.facings[a.ids.size() - 2].z, 0.99f) << "facing the wall while on it";
  EXPECT_LT(a.facings.back().z, -0.99f) << "turned away from the wall";
  EXPECT_EQ(a.jump_kind, 32);
  EXPECT_TRUE(a.gravity);

  // Two runs of the same recording agree frame for frame, and with the run
  // it was recorded from.
  EXPECT_EQ(a.digest, b.digest);
  EXPECT_EQ(a.digest, recorded.digest);
  EXPECT_EQ(a.ids, recorded.ids);
  // A recording changed in one frame is told apart.
  input_replay changed = input;
  changed.frames[20] = rest();
  EXPECT_NE(replay(changed).digest, a.digest);
}


// ---- the second leg: off the ledge, then the three jumps ----
//
// The hero starts on the ledge, runs off its edge and falls to the floor,
// then jumps from rest (IDLE), from a run (RUN) and from a run again with
// the double-jump press past the top of the flight (DOUBLE), landing each
// time, all on the real launch, flight and fall states and with the
// world's physics and standing frames carrying him. The air drag is 0, so
// each flight is the ballistic arc of the launch velocity the jump layer
// holds.

// The kit's hero carries the jump table the leg flies by (hero_kit.h): the
// first value set of a kind's row.
struct jump_row {
  float height, distance;
};
jump_row kit_jump(int32_t kind) {
  const player_jump_fields* j = hero_kit_jump(kind);
  return j != nullptr ? jump_row{j->values[0][0], j->values[0][1]} : jump_row{0.0f, 0.0f};
}

// The standing probe takes a body coming down once its origin is less than
// this above its height on the floor.
constexpr float landing_snap = 0.2f;

// On the ledge's top, half way along it, facing its edge toward the origin
// (z = 20); below the edge the open floor runs toward -z.
const vector3d ledge_start(-20.0f, 5.0f, 22.0f);
const vector3d off_the_ledge(0.0f, 0.0f, -1.0f);
constexpr float floor_height = 1.0f;  // the hero's origin stands 1 above the floor's top

const std::vector<std::string> second_leg_nodes = {"standing", "jump_launch", "jump_fly", "falling"};

// What the second leg saw, frame by frame, beyond the first leg's record.
struct leg_run {
  course_run seen;
  std::vector<int32_t> kinds;       // the running jump kind
  std::vector<bool> standing;       // the standing interface's answer after the frame
  std::vector<vector3d> launches;   // the launch velocity the jump layer holds
  std::vector<vector3d> velocities;
  std::vector<float> drags;
  float gravity = 0.0f;             // the acceleration the hero falls with
};

class GroundCourseSecondLeg : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero_ground_test::bind_rig_classes();
  }
  void TearDown() override {
    reset_hero_globals();
    resource_handler_table_reset();
    world_fixture::TearDown();
  }

  std::unique_ptr<ground_rig> make_rig() {
    hero_arena_options arena;
    arena.enemy = arena.prop = arena.vehicle = false;
    auto rig = std::make_unique<ground_rig>(second_leg_nodes, test_hero_options{}, hero_als_states(), arena);
    if (rig->ok()) rig->place(ledge_start, off_the_ledge);
    return rig;
  }
  static hero_ground_test::course_pace pace() {
    hero_ground_test::course_pace p;
    p.physics = true;
    p.drag = 0.0f;
    return p;
  }

  static void note(leg_run& run, ground_rig& rig, uint32_t code, replay_digest& digest) {
    quellan_dvx_player_interface* pi = rig.hero->player;
    physical_interface* ph = rig.hero->physical;
    run.seen.codes.push_back(code);
    run.seen.ids.push_back(state_id(rig));
    run.seen.positions.push_back(where(rig));
    run.seen.facings.push_back(facing(rig));
    run.kinds.push_back(pi->get_jump_kind());
    run.standing.push_back(rig.hero->standing->is_standing());
    run.launches.push_back(find_jump_layer(rig.hero->ai)->get_launch_velocity());
    vector3d v;
    ph->get_velocity(v);
    run.velocities.push_back(v);
    run.drags.push_back(ph->drag_coefficient);
    run.gravity = physical_interface::gravity_constant * ph->get_gravity();
    digest.add(*pi);
  }

  // The pilot: stands on the ledge, runs off its edge, lets go of the stick
  // as he falls and rests once down; jumps from rest; runs up to speed and
  // jumps on the run, letting go of the stick once the launch has begun;
  // does so again and presses for the double jump once the flight has
  // passed its top.
  input_replay record(leg_run& run) {
    input_replay out;
    auto rig = make_rig();
    EXPECT_TRUE(rig->ok());
    if (!rig->ok()) return out;
    course_driver driver(*rig, pace());
    replay_digest digest;
    auto play = [&](const input_frame& f) {
      out.frames.push_back(f);
      note(run, *rig, driver.frame(f), digest);
    };
    auto id = [&] { return state_id(*rig); };
    // Long enough for the run speed to pass the run jump's share of it.
    constexpr int run_up = 60;
    auto land = [&] {
      for (int i = 0; i < 150 && id() != hero_state_standing; ++i) play(rest());
      for (int i = 0; i < 20; ++i) play(rest());
    };
    auto jump = [&](bool running) {
      input_frame press = running ? toward(off_the_ledge) : rest();
      press.hold(button_x);
      play(press);
      play(running ? toward(off_the_ledge) : rest());  // the release fires it
    };
    for (int i = 0; i < 15; ++i) play(rest());
    for (int i = 0; i < 120 && id() == hero_state_standing; ++i) play(toward(off_the_ledge));
    land();
    jump(false);
    land();
    for (int i = 0; i < run_up; ++i) play(toward(off_the_ledge));
    jump(true);
    land();
    for (int i = 0; i < run_up; ++i) play(toward(off_the_ledge));
    jump(true);
    for (int i = 0; i < 60 && !(id() == hero_state_jump && run.velocities.back().y < 0.0f); ++i) play(rest());
    input_frame press = rest();
    press.hold(button_x);
    play(press);
    land();
    run.seen.digest = digest.value();
    return out;
  }

  leg_run replay(const input_replay& input) {
    leg_run run;
    auto rig = make_rig();
    EXPECT_TRUE(rig->ok());
    if (!rig->ok()) return run;
    course_driver driver(*rig, pace());
    replay_digest digest;
    for (const input_frame& f : input.frames) note(run, *rig, driver.frame(f), digest);
    run.seen.digest = digest.value();
    return run;
  }
};

// One flight of the leg: the frame whose physics step first carries the
// launch, the frame the standing probe lands him in, and where he left from.
struct flight {
  size_t launch = 0, landing = 0;
  vector3d from;
};

std::vector<flight> flights_of(const leg_run& run) {
  std::vector<flight> out;
  const size_t n = run.seen.ids.size();
  for (size_t i = 1; i < n; ++i) {
    if (run.seen.codes[i] != EXIT_WITH_SUCCESS || run.seen.ids[i] != hero_state_jump) continue;
    flight f;
    f.launch = i;
    f.from = run.seen.positions[i - 1];
    f.landing = i;
    while (f.landing < n && !run.standing[f.landing]) ++f.landing;
    out.push_back(f);
  }
  return out;
}

float horizontal(const vector3d& v) { return std::sqrt(v.x * v.x + v.z * v.z); }

// The highest the flight's frames rose above `from.y`, from frame `first`
// to its landing.
float apex_of(const leg_run& run, size_t first, size_t landing, float from_y) {
  float top = -1e9f;
  for (size_t i = first; i < landing; ++i) top = std::max(top, run.seen.positions[i].y - from_y);
  return top;
}

// The flight's frames are samples of the arc every 1/30 s (the motion step
// is exact for constant gravity), so the highest frame lies below the apex
// v_y^2 / 2g by at most the drop of half a frame from it, g (dt/2)^2 / 2.
// The 1e-3 is the floats' own slack over a flight.
constexpr float float_slack = 1e-3f;
void expect_apex(const leg_run& run, size_t first, size_t landing, float from_y, float v_y) {
  const float g = run.gravity;
  const float analytic = v_y * v_y / (2.0f * g);
  const float measured = apex_of(run, first, landing, from_y);
  EXPECT_LE(measured, analytic + float_slack) << "apex " << analytic;
  EXPECT_GE(measured, analytic - g * frame_time * frame_time / 8.0f - float_slack) << "apex " << analytic;
}

TEST_F(GroundCourseSecondLeg, OffTheLedgeThroughTheFallThenIdleRunAndDoubleJumpsOnTheirArcs) {
  leg_run recorded;
  const input_replay made = record(recorded);
  ASSERT_FALSE(made.frames.empty());
  const std::string text = made.text();
  input_replay input;
  ASSERT_TRUE(input_replay::parse(text, input));
  ASSERT_EQ(input.frames, made.frames);
  const leg_run a = replay(input);
  const leg_run b = replay(input);
  // The three kinds flown are plain rows of the kit's table.
  for (int32_t kind : {jump_kind_idle, jump_kind_run, jump_kind_double}) {
    const player_jump_fields* row = hero_kit_jump(kind);
    ASSERT_NE(row, nullptr) << kind;
    ASSERT_EQ(row->cls, player_jump_fields::plain) << kind;
    ASSERT_GT(row->values[0][0], 0.0f) << kind;
  }
  ASSERT_EQ(a.seen.ids.size(), input.frames.size());
  const size_t n = a.seen.ids.size();

  // Standing on the ledge, the fall off it, standing, then three jumps each
  // back in standing.
  EXPECT_EQ(deduplicated(a.seen.ids),
            (std::vector<int32_t>{hero_state_standing, hero_state_falling, hero_state_standing, hero_state_jump,
                                  hero_state_standing, hero_state_jump, hero_state_standing, hero_state_jump,
                                  hero_state_standing}));
  EXPECT_EQ(a.seen.ids.back(), hero_state_standing);
  EXPECT_TRUE(a.standing.back());

  // The drop: the standing state falls once he has run past the ledge's
  // edge, the fall carries no jump kind and lands him on the floor below.
  size_t fall = 0;
  while (fall < n && a.seen.ids[fall] != hero_state_falling) ++fall;
  ASSERT_LT(fall, n);
  EXPECT_EQ(a.seen.codes[fall], EXIT_WITH_FALL);
  EXPECT_LT(a.seen.positions[fall].z, hero_arena_layout::ledge_min.z) << "past the edge";
  EXPECT_NEAR(a.seen.positions[fall - 1].y, ledge_start.y, 0.05f) << "at the ledge's height";
  size_t down = fall;
  while (down < n && a.seen.ids[down] == hero_state_falling) {
    EXPECT_EQ(a.kinds[down], 0) << "frame " << down;
    ++down;
  }
  ASSERT_LT(down, n);
  EXPECT_EQ(a.seen.codes[down], EXIT_WITH_LAND);
  EXPECT_FLOAT_EQ(a.seen.positions[down].y, floor_height) << "on the floor";

  const std::vector<flight> flights = flights_of(a);
  ASSERT_EQ(flights.size(), 3u);
  const float g = a.gravity;
  EXPECT_FLOAT_EQ(g, 9.8f) << "the kit's gravity multiplier is 1";
  const int32_t asked[] = {jump_kind_idle, jump_kind_run, jump_kind_run};
  for (size_t k = 0; k < flights.size(); ++k) {
    SCOPED_TRACE(testing::Message() << "flight " << k);
    const flight& f = flights[k];
    ASSERT_LT(f.landing, n);
    EXPECT_EQ(a.kinds[f.launch], asked[k]);
    EXPECT_FLOAT_EQ(f.from.y, floor_height) << "from the floor";
    // Air drag 0 all the way.
    for (size_t i = f.launch; i < f.landing; ++i) EXPECT_EQ(a.drags[i], 0.0f) << "frame " << i;
    // The launch the jump layer holds is the table's arc for the kind along
    // the facing he left with.
    const jump_row row = kit_jump(asked[k]);
    const vector3d v = a.launches[f.launch];
    vector3d arc;
    calc_jump_arc(arc, vector3d_unit(a.seen.facings[f.launch]), row.height, row.distance, g / 9.8f,
                  vector3d(0.0f, -1.0f, 0.0f), 0.0f, 0.0f);
    EXPECT_NEAR(v.x, arc.x, 1e-4f);
    EXPECT_NEAR(v.y, arc.y, 1e-4f);
    EXPECT_NEAR(v.z, arc.z, 1e-4f);
    // Back in standing on the frame after the landing.
    ASSERT_LT(f.landing + 1, n);
    EXPECT_EQ(a.seen.ids[f.landing + 1], hero_state_standing);
    EXPECT_EQ(a.seen.codes[f.landing + 1], EXIT_WITH_LAND);
  }
  // Each landing clip hands back to the locomotion by itself once played
  // out, and the locomotion carries him on the run-up that follows: the RUN
  // jumps leave well ahead of where the flight before came down (60 frames
  // from rest toward the run speed of 6).
  for (size_t k = 1; k < flights.size(); ++k) {
    const float covered = flat_distance(flights[k].from, a.seen.positions[flights[k - 1].landing]);
    EXPECT_GT(covered, 4.0f) << "run-up before flight " << k;
  }

  // The IDLE and RUN flights: the apex and the landing distance against the
  // ballistic values of the launch. The floor is flat, so he comes back to
  // the height he left from after T = 2 v_y / g, a range R = |v_h| T. The
  // standing probe takes him on the first frame less than landing_snap above
  // that height on the way down: after t_s = (v_y + sqrt(v_y^2 - 2 g s)) / g
  // and at most a frame later, short of R by |v_h| (T - t_s) less at most a
  // frame's travel.
  for (size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(testing::Message() << "flight " << k);
    const flight& f = flights[k];
    const vector3d v = a.launches[f.launch];
    expect_apex(a, f.launch, f.landing, f.from.y, v.y);
    const float vh = horizontal(v);
    const float T = 2.0f * v.y / g;
    const float R = vh * T;
    const float t_s = (v.y + std::sqrt(v.y * v.y - 2.0f * g * landing_snap)) / g;
    const float measured = flat_distance(a.seen.positions[f.landing], f.from);
    EXPECT_GE(measured, R - vh * (T - t_s) - float_slack) << "range " << R;
    EXPECT_LE(measured, R - vh * (T - t_s - frame_time) + float_slack) << "range " << R;
    EXPECT_GT(vh, 0.5f) << "a jump that goes somewhere";
  }

  // The third flight: a RUN jump until the double-jump press past its top,
  // then DOUBLE. The press cancels the fall and adds the double jump's arc
  // along his facing; from there he rises to that arc's apex.
  const flight& third = flights[2];
  size_t press = third.launch;
  while (press < third.landing && a.kinds[press] != jump_kind_double) ++press;
  ASSERT_LT(press, third.landing) << "the double jump was taken";
  EXPECT_TRUE(input.frames[press].held(button_x));
  EXPECT_LT(a.velocities[press - 1].y, 0.0f) << "pressed past the top";
  for (size_t i = third.launch; i < press; ++i) EXPECT_EQ(a.kinds[i], jump_kind_run) << "frame " << i;
  for (size_t i = press; i < third.landing; ++i) {
    EXPECT_EQ(a.kinds[i], jump_kind_double) << "frame " << i;
    EXPECT_EQ(a.seen.ids[i], hero_state_jump) << "the same flight, frame " << i;
  }
  vector3d dbl;
  const jump_row second = kit_jump(jump_kind_double);
  calc_jump_arc(dbl, vector3d_unit(a.seen.facings[press]), second.height, second.distance, g / 9.8f,
                vector3d(0.0f, -1.0f, 0.0f), 0.0f, 0.0f);
  const vector3d before = a.velocities[press - 1];
  const vector3d after = a.velocities[press];
  EXPECT_NEAR(after.y, dbl.y - g * frame_time, 1e-3f) << "the fall cancelled, the double jump's rise added";
  EXPECT_NEAR(after.x, before.x + dbl.x, 1e-3f);
  EXPECT_NEAR(after.z, before.z + dbl.z, 1e-3f);
  expect_apex(a, press, third.landing, a.seen.positions[press - 1].y, dbl.y);

  // Two replays agree frame for frame, and with the run recorded.
  EXPECT_EQ(a.seen.digest, b.seen.digest);
  EXPECT_EQ(a.seen.digest, recorded.seen.digest);
  EXPECT_EQ(a.seen.ids, recorded.seen.ids);
  // Without the double-jump press the flight is another one.
  input_replay changed = input;
  changed.frames[press] = rest();
  const leg_run c = replay(changed);
  EXPECT_NE(c.seen.digest, a.seen.digest);
  EXPECT_EQ(std::count(c.kinds.begin(), c.kinds.end(), jump_kind_double), 0);
}


// Kept as the standing frame does it (the course lets go itself): a hero
// standing past the ledge's edge, 4 above the floor and so beyond the floor
// probe's reach (floor offset and 1 more), keeps standing on the air and
// only sinks by the half frame of gravity the motion step gives each frame.
TEST_F(GroundCourseSecondLeg, TheStandingFrameKeepsAHeroPastAHighEdgeStanding) {
  auto rig = make_rig();
  ASSERT_TRUE(rig->ok());
  test_district place;
  entity_test::add_entity(&place, rig->hero->entity);
  rig->place(vector3d(ledge_start.x, ledge_start.y, hero_arena_layout::ledge_min.z - 0.5f), off_the_ledge);
  rig->standing_on_floor(true);
  rig->hero->physical->set_gravity_enabled(true);
  const float sink = 0.5f * 9.8f * frame_time * frame_time;
  for (int i = 1; i <= 10; ++i) {
    physical_interface_frame_update(frame_time);
    standing_interface_frame_update(frame_time);
    EXPECT_TRUE(rig->hero->standing->is_standing()) << "frame " << i;
    EXPECT_NEAR(where(*rig).y, ledge_start.y - i * sink, 1e-4f) << "frame " << i;
  }
  entity_test::remove_entity(&place, rig->hero->entity);
}

}  // namespace

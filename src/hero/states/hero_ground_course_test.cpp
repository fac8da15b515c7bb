// The ground course, first leg: on recorded input the hero stands, runs a
// lap of the arena's open floor, stops, runs at the block, goes up its face
// in the running grind and jumps off, all through his state machine on the
// kit's reference graph. The input is recorded once by a pilot that steers
// by where the hero is, written out as text and read back; the runs that
// replay it must agree frame for frame.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ai/core/enhanced_state.h"
#include "ai/core/state_bases.h"
#include "ai/core/state_factory.h"
#include "ai/names/state_exit_code.h"
#include "core/strings/string_hash.h"
#include "entity/model/entity_test_support.h"
#include "hero/states/hero_ground_test_support.h"
#include "hero/states/hero_state_support.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"
#include "resources/classes/mash_name_hash.h"

namespace {

using hero_ground_test::course_driver;
using hero_ground_test::ground_rig;

constexpr float frame_time = 1.0f / 30.0f;

// The course's first leg ends at the jump-off: a plain state stands in for
// the launch on the graph's jump node (bound over the launch state's own
// binding), so that the machine's follow-up of the jump-off can be seen. It
// announces the jump's hero state id and stays.
class jump_stand_in : public enhanced_state {
 public:
  void activate(state_machine* machine, const state_graph_node* node, const state_graph_node* previous,
                uint32_t argument) override {
    enhanced_state::activate(machine, node, previous, argument);
    announce_hero_state_id(get_actor(), hero_state_jump, false);
  }
  uint32_t frame_advance(float) override { return NO_EXIT; }
};

enhanced_state* make_jump_stand_in(void* at) { return ::new (at) jump_stand_in(); }

// The course's nodes: the ground, the run up the wall, the jump the run
// leaves by, and the transition node whose follow-up the standing state asks
// before it runs up a wall.
const std::vector<std::string> course_nodes = {"standing", "running_grind", "wall_sprint_transition",
                                               "jump_launch"};

// The course on the arena's open floor, clear of the kerb, the pool and the
// block: a square lap from the start, then straight at the block's face
// (z = 10).
const vector3d start_at(25.0f, 1.0f, -2.0f);
const vector3d lap[] = {{33.0f, 1.0f, -2.0f}, {33.0f, 1.0f, -10.0f}, {25.0f, 1.0f, -10.0f}, {25.0f, 1.0f, -2.0f}};
constexpr float wall_z = 10.0f;

constexpr uint32_t button_x = 1;   // JUMP
constexpr uint32_t button_r1 = 5;  // CRAWL_ATTACH

// The left stick pushed fully toward a world direction on the floor (the
// interface's frame has no camera: the stick reads in the world's axes).
input_frame toward(const vector3d& d) {
  const vector3d u = vector3d_unit(vector3d(d.x, 0.0f, d.z));
  input_frame f;
  f.dt = frame_time;
  f.axis(25, -u.z);  // stick y, up negative
  f.axis(26, u.x);
  return f;
}
input_frame rest() {
  input_frame f;
  f.dt = frame_time;
  return f;
}

float flat_distance(const vector3d& a, const vector3d& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z));
}

vector3d where(const ground_rig& rig) { return hero_state::position(rig.hero->entity); }
vector3d facing(const ground_rig& rig) { return hero_state::row(rig.hero->entity, 2); }
int32_t state_id(const ground_rig& rig) { return static_cast<int32_t>(rig.hero->player->state_id); }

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

}  // namespace

// The course's wall leg: on recorded pad input the hero stands before the
// tower's south face, runs at it with the wall-sprint button down and runs
// up it, tops out onto the roof and stands there, turns back and runs over
// the same edge down the face, jumps off it into a wall grind down the face
// and lands on the floor below, all through his state machine on the kit's
// reference graph with his clips' motion, his logic system's wall-sprint
// compensator and the world's physics carrying him between.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ai/names/state_exit_code.h"
#include "anim/als/frame/als_frame_services.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/hero_kit/anims/hero_als.h"
#include "fixtures/hero_kit/input_replay.h"
#include "hero/interface/hero_globals.h"
#include "hero/player_interface/player_interface_frame.h"
#include "hero/states/ground/hero_ground_course_test_support.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "hero/states/hero_state_support.h"
#include "hero/states/wall/wall_sprint_inode.h"
#include "hero/states/wall/wall_tower_test_support.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"

namespace {

using hero_ground_test::course_driver;
using hero_ground_test::ground_rig;
using namespace hero_ground_course;
namespace l = hero_arena_layout;

// The leg's nodes: the ground, the wall sprint and its transitions, the
// flights a wall leaves by, and the grind.
const std::vector<std::string> wall_leg_nodes = {"standing", "running_grind", "wall_sprint", "wall_sprint_transition",
                                                 "jump_launch", "jump_fly",   "falling",     "wall_grind"};

// He starts on the open floor south of the tower, facing its south face
// (z = 10) across it.
const vector3d toward_tower(0.0f, 0.0f, 1.0f);
const vector3d away_from_tower(0.0f, 0.0f, -1.0f);
constexpr float south_face_z = 10.0f;
constexpr float roof = 30.0f;
// Where he jumps off the face on his way down.
constexpr float jump_below = 20.0f;

const uint32_t wall_sprint_clip = compute_string_hash("WALL_SPRINT");

struct frame_note {
  int32_t id = 0;
  uint32_t code = NO_EXIT;
  vector3d at, up;
  uint32_t clip = 0;
  int32_t kind = 0;  // the inode's transition kind after the frame
};

struct leg_run {
  std::vector<frame_note> frames;
  uint64_t digest = 0;
  bool gravity = false;  // at the end
};

std::vector<int32_t> ids_of(const leg_run& run) {
  std::vector<int32_t> out;
  for (const frame_note& n : run.frames)
    if (out.empty() || out.back() != n.id) out.push_back(n.id);
  return out;
}
std::vector<size_t> frames_with(const leg_run& run, uint32_t code) {
  std::vector<size_t> out;
  for (size_t i = 0; i < run.frames.size(); ++i)
    if (run.frames[i].code == code) out.push_back(i);
  return out;
}

class WallCourse : public entity_test::world_fixture {
 protected:
  std::optional<scoped_install<als_owner_services>> sprint_answers;
  void SetUp() override {
    world_fixture::SetUp();
    hero_ground_test::bind_rig_classes();
    reset_hero_globals();
    // The compensator reaches the sprint module through the hero's answers,
    // as the app's mocomp answers install them.
    als_owner_services answers = als_owner();
    wall_sprint_inode_answers(answers);
    sprint_answers.emplace(als_owner, answers);
  }
  void TearDown() override {
    sprint_answers.reset();
    reset_hero_globals();
    resource_handler_table_reset();
    world_fixture::TearDown();
  }

  // The hero on the tower course, his logic system held as the world holds
  // it so that each state's compensator moves him: the clips' root motion,
  // and in the sprint the wall-sprint compensator, which carries the
  // sprint's clip along the wall frame the sprint keeps.
  std::unique_ptr<ground_rig> make_rig() {
    auto rig = std::make_unique<ground_rig>(wall_leg_nodes, test_hero_options{}, hero_als_states(),
                                            wall_tower_test::tower_arena());
    if (!rig->ok()) return rig;
    rig->als.reset();
    rig->hero->entity->ensure_extension()->als = &holder;
    hero_als_rig_options o;
    o.owner = rig->hero->entity;
    o.mocomp_class_hash = compute_string_hash("als::use_anim_only");
    for (hero_als_state& st : o.states)
      if (st.state == "WALL_SPRINT") st.mocomp_class_hash = compute_string_hash("als::wallsprint_mocomp");
    rig->als = std::make_unique<hero_als_rig>(o);
    rig->als->bind(*rig->hero->als);
    rig->als->frame();
    rig->hero->entity->set_hero(true);
    rig->place(start_at, toward_tower);
    return rig;
  }

  static void note(leg_run& run, ground_rig& rig, uint32_t code, replay_digest& digest) {
    frame_note n;
    n.id = state_id(rig);
    n.code = code;
    n.at = where(rig);
    n.up = hero_state::row(rig.hero->entity, 1);
    n.clip = rig.als->state();
    const wall_sprint_inode* w = find_wall_sprint_inode(rig.hero->entity);
    n.kind = w != nullptr ? w->transition_kind : -1;
    run.frames.push_back(n);
    digest.add(*rig.hero->player);
  }

  // The leg played by a pilot who watches the hero, and the input he gave.
  input_replay record(leg_run& run) {
    input_replay out;
    auto rig = make_rig();
    EXPECT_TRUE(rig->ok());
    if (!rig->ok()) return out;
    course_driver driver(*rig, hero_ground_test::physics_pace());
    replay_digest digest;
    auto play = [&](const input_frame& f) {
      out.frames.push_back(f);
      note(run, *rig, driver.frame(f), digest);
    };
    auto last = [&]() -> const frame_note& { return run.frames.back(); };
    auto toward_with_l1 = [](const vector3d& d) {
      input_frame f = toward(d);
      f.hold(button_l1);
      return f;
    };
    for (int i = 0; i < 15; ++i) play(rest());
    // The run at the face, then up it until the top-out lands him on the roof.
    for (int i = 0; i < 10; ++i) play(toward(toward_tower));
    for (int i = 0; i < 300 && !(last().id == hero_state_standing && last().at.y > roof); ++i)
      play(toward_with_l1(toward_tower));
    for (int i = 0; i < 10; ++i) play(toward(toward_tower));
    // Back toward the edge he came over, and over it down the face.
    for (int i = 0; i < 20; ++i) play(toward(away_from_tower));
    for (int i = 0; i < 200 && !(last().clip == wall_sprint_clip && last().at.y < jump_below); ++i)
      play(toward_with_l1(away_from_tower));
    // The jump (answered as the button comes up), the stick still along the
    // way he runs: the grind down, the stick held down the face.
    input_frame jump = toward(away_from_tower);
    jump.hold(button_x);
    play(jump);
    for (int i = 0; i < 200 && !(last().id == hero_state_standing && last().code == EXIT_WITH_LAND); ++i)
      play(toward(away_from_tower));
    for (int i = 0; i < 15; ++i) play(rest());
    run.digest = digest.value();
    return out;
  }

  leg_run replay(const input_replay& input) {
    leg_run run;
    auto rig = make_rig();
    EXPECT_TRUE(rig->ok());
    if (!rig->ok()) return run;
    course_driver driver(*rig, hero_ground_test::physics_pace());
    replay_digest digest;
    for (const input_frame& f : input.frames) note(run, *rig, driver.frame(f), digest);
    run.digest = digest.value();
    run.gravity = (rig->hero->physical->flags & physical_interface::flag_gravity) != 0;
    return run;
  }

  als_holder holder{};
};

TEST_F(WallCourse, SprintsUpTheTowerTopsOutRunsBackOverAndGrindsDownToTheFloor) {
  leg_run recorded;
  const input_replay made = record(recorded);
  ASSERT_FALSE(made.frames.empty());
  input_replay input;
  ASSERT_TRUE(input_replay::parse(made.text(), input));
  const leg_run a = replay(input);
  ASSERT_EQ(a.frames.size(), input.frames.size());
  const size_t n = a.frames.size();

  // Standing, the run up onto the face and the sprint (both wall sprint),
  // standing on the roof, over the edge and down, the grind, and the
  // landing below.
  EXPECT_EQ(ids_of(a), (std::vector<int32_t>{hero_state_standing, hero_state_wall_sprint, hero_state_standing,
                                             hero_state_wall_sprint, hero_state_wall_grind, hero_state_wall_sprint,
                                             hero_state_standing}));
  // Each surface change is a transition with its kind: onto the face from
  // the run, the top-out over the roof's edge, back over it downward, and
  // the grind's landing near the floor.
  const std::vector<size_t> transitions = frames_with(a, EXIT_WITH_TRANSITION);
  ASSERT_EQ(transitions.size(), 4u);
  std::vector<int32_t> kinds;
  for (size_t i : transitions) kinds.push_back(a.frames[i].kind);
  EXPECT_EQ(kinds, (std::vector<int32_t>{12, 7, 11, 8}));
  // From standing a wall sprint starts only on the wall-sprint button.
  for (size_t i : transitions)
    EXPECT_TRUE(input.frames[i].held(button_l1) || a.frames[i - 1].id != hero_state_standing) << i;
  const std::vector<size_t> handed = frames_with(a, EXIT_WITH_SUCCESS);
  ASSERT_EQ(handed.size(), 2u) << "the two transitions onto the face go on sprinting";
  const std::vector<size_t> lands = frames_with(a, EXIT_WITH_LAND);
  ASSERT_EQ(lands.size(), 2u);
  const std::vector<size_t> grinds = frames_with(a, EXIT_WITH_WALL_GRIND);
  ASSERT_EQ(grinds.size(), 1u);
  EXPECT_TRUE(input.frames[grinds[0] - 1].held(button_x) || input.frames[grinds[0]].held(button_x));
  ASSERT_LT(transitions[0], handed[0]);
  ASSERT_LT(handed[0], transitions[1]);
  ASSERT_LT(transitions[1], lands[0]);
  ASSERT_LT(lands[0], transitions[2]);
  ASSERT_LT(transitions[2], handed[1]);
  ASSERT_LT(handed[1], grinds[0]);
  ASSERT_LT(grinds[0], transitions[3]);
  ASSERT_LT(transitions[3], lands[1]);

  auto on_south_face = [&](const frame_note& f) {
    EXPECT_NEAR(f.at.z, south_face_z - 0.4f, 0.35f);
    EXPECT_NEAR(f.at.x, start_at.x, 0.6f);
    EXPECT_GT(f.at.y, l::floor_top);
    EXPECT_LT(f.at.y, roof + 1.0f);
  };
  // Up the face: each sprint frame on the face and higher than the last,
  // in the sprint's clip.
  size_t up_frames = 0;
  for (size_t i = handed[0] + 1; i < transitions[1]; ++i) {
    SCOPED_TRACE(i);
    const frame_note& f = a.frames[i];
    EXPECT_EQ(f.id, hero_state_wall_sprint);
    EXPECT_EQ(f.clip, wall_sprint_clip);
    on_south_face(f);
    EXPECT_GT(f.at.y, a.frames[i - 1].at.y);
    ++up_frames;
  }
  EXPECT_GT(up_frames, 30u);
  EXPECT_GT(a.frames[transitions[1]].at.y, roof - 5.0f) << "the top-out is asked near the top";
  // On the roof: standing on it, over the block, upright.
  for (size_t i = lands[0]; i < transitions[2]; ++i) {
    SCOPED_TRACE(i);
    const frame_note& f = a.frames[i];
    EXPECT_EQ(f.id, hero_state_standing);
    EXPECT_NEAR(f.at.y, roof + 1.0f, 1e-3f);
    EXPECT_GT(f.at.z, l::block_min.z);
    EXPECT_LT(f.at.z, l::block_max.z);
    EXPECT_GT(f.up.y, 0.999f);
  }
  // Down the face, sprinting and then grinding: each frame lower, on it.
  for (size_t i = handed[1] + 1; i < transitions[3]; ++i) {
    SCOPED_TRACE(i);
    const frame_note& f = a.frames[i];
    EXPECT_EQ(f.id, i < grinds[0] ? hero_state_wall_sprint : hero_state_wall_grind);
    on_south_face(f);
    EXPECT_LT(f.at.y, a.frames[i - 1].at.y);
  }
  EXPECT_LT(a.frames[grinds[0]].at.y, jump_below);
  EXPECT_GT(transitions[3] - grinds[0], 5u) << "a grind, not only its start";
  // Landed on the floor before the face, upright, under gravity again.
  EXPECT_GE(n - lands[1], 15u);
  for (size_t i = lands[1]; i < n; ++i) {
    SCOPED_TRACE(i);
    const frame_note& f = a.frames[i];
    EXPECT_EQ(f.id, hero_state_standing);
    EXPECT_NEAR(f.at.y, l::floor_top + 1.0f, 1e-3f);
    EXPECT_LT(f.at.z, south_face_z);
    EXPECT_GT(f.at.z, south_face_z - 1.5f);
    EXPECT_GT(f.up.y, 0.999f);
  }
  EXPECT_TRUE(a.gravity);

  // Twice the same, and the recording's own.
  const leg_run b = replay(input);
  EXPECT_EQ(a.digest, b.digest);
  EXPECT_EQ(a.digest, recorded.digest);
  EXPECT_EQ(ids_of(a), ids_of(recorded));
  ASSERT_EQ(b.frames.size(), n);
  for (size_t i = 0; i < n; ++i) EXPECT_EQ(a.frames[i].kind, b.frames[i].kind) << i;
}

// The leg's digest is the recording's own, and the jump off the face left
// out gives another: he sprints on down the face instead of grinding.
TEST_F(WallCourse, TheLegsDigestChangesWithoutTheJump) {
  leg_run recorded;
  const input_replay input = record(recorded);
  const std::vector<size_t> grinds = frames_with(recorded, EXIT_WITH_WALL_GRIND);
  ASSERT_EQ(grinds.size(), 1u);
  EXPECT_EQ(replay(input).digest, recorded.digest);
  input_replay changed = input;
  for (size_t i = grinds[0] - 1; i <= grinds[0]; ++i) changed.frames[i].hold(button_x, false);
  const leg_run c = replay(changed);
  EXPECT_NE(c.digest, recorded.digest);
  EXPECT_TRUE(frames_with(c, EXIT_WITH_WALL_GRIND).empty());
}

// Pushed out of the world's allowed volume while sprinting up the face, the
// hero's frame asks the wall states to let go (the interface's surface-lost
// flag): the sprint drops him off by the fall that very frame, its end
// clears the flag, and he falls.
TEST_F(WallCourse, LeavingTheAllowedVolumeDropsTheSprintOffTheFace) {
  auto rig = make_rig();
  ASSERT_TRUE(rig->ok());
  course_driver driver(*rig, hero_ground_test::physics_pace());
  for (int i = 0; i < 15; ++i) driver.frame(rest());
  input_frame run = toward(toward_tower);
  run.hold(button_l1);
  for (int i = 0; i < 200 && !(rig->als->state() == wall_sprint_clip && where(*rig).y > 10.0f); ++i)
    driver.frame(run);
  ASSERT_EQ(rig->als->state(), wall_sprint_clip);
  ASSERT_EQ(state_id(*rig), hero_state_wall_sprint);
  EXPECT_EQ(driver.frame(run), uint32_t{NO_EXIT});
  uint32_t code = NO_EXIT;
  {
    hero_world_services outside = hero_world();
    outside.glass_house_test = [](const vector3d&) { return false; };
    scoped_install<hero_world_services> in_force(hero_world, outside);
    code = driver.frame(run);
  }
  EXPECT_EQ(code, uint32_t{EXIT_WITH_FALL});
  EXPECT_EQ(state_id(*rig), hero_state_falling);
  EXPECT_FALSE(rig->hero->player->is_surface_lost());
  // Back inside, the frame's count of frames outside starts over.
  driver.frame(rest());
  EXPECT_EQ(player_interface_out_of_bounds_count(), 0u);
}

}  // namespace

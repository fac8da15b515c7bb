#include "hero/states/wall/plr_loco_wall_sprint_transition_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/states/state_factory.h"
#include "ai/names/state_exit_code.h"
#include "core/base/service_table.h"
#include "core/math/matrix4x4.h"
#include "core/math/geometry/spline.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/hero_kit/anims/als_recorder.h"
#include "fixtures/hero_kit/anims/hero_als.h"
#include "fixtures/scripts/script_test_natives.h"
#include "fixtures/scripts/kits/web_shooter_script.h"
#include "hero/interface/hero_globals.h"
#include "hero/names/hero_names.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/states/air/hero_flight_test_support.h"
#include "hero/interface/hero_world.h"
#include "hero/states/ground/hero_ground_test_support.h"
#include "hero/states/hero_state_support.h"
#include "hero/states/wall/wall_sprint_inode.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/standing_interface.h"
#include "resources/handlers/resource_handler.h"
#include "script/script_scene_test_support.h"

namespace {

using hero_ground_test::ground_rig;

constexpr float frame_time = 1.0f / 30.0f;

// The transition's node and the nodes its exits lead to.
const std::vector<std::string> transition_nodes = {"wall_sprint_transition", "standing", "falling", "crawl",
                                                   "combat", "evade", "jump_launch"};

// The transition's clip: its length, where the path ends, and the web
// events the animation raises.
struct trans_clip {
  float length = 0.6f;
  float move_end = 0.3f;
  std::vector<hero_clip_event> events = {};
};

// Where the test's transitions start and end: up a wall facing -z, then
// onto the top, in open floor space.
const vector3d start_at(-60.0f, 2.0f, 60.0f);
const vector3d start_forward(0.0f, 1.0f, 0.0f);
const vector3d start_up(0.0f, 0.0f, -1.0f);
const vector3d middle_at(-60.0f, 4.0f, 59.0f);
const vector3d end_at(-60.0f, 5.0f, 61.0f);
const vector3d end_forward(0.0f, 0.0f, 1.0f);
const vector3d end_up(0.0f, 1.0f, 0.0f);
const vector3d anchors[2] = {{-59.0f, 5.0f, 62.0f}, {-61.0f, 5.0f, 62.0f}};

struct web_call {
  bool shoot;
  float hand;   // shots
  vector3d at;  // shots
  uint32_t id;  // the id shot or released
};

float float_of(uint32_t w) {
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}

// The shots and releases the hero's web shooter made, read from what its
// test script recorded: each call runs a thread of its own, and a thread's
// words are its arguments (a shot's ten, a release's two; the constructor
// and the frame and kill-all calls record one and are no web call). A
// shot's id is the one the script answers.
struct shooter_calls {
  std::vector<web_call> read() const {
    std::vector<std::vector<uint32_t>> threads;
    uint32_t thread = 0;
    for (const script_test_native_call& c : script_test_native_calls()) {
      if (threads.empty() || c.thread_id != thread) threads.emplace_back();
      thread = c.thread_id;
      threads.back().push_back(c.argument);
    }
    std::vector<web_call> out;
    for (const std::vector<uint32_t>& w : threads) {
      if (w.size() == 10) {
        out.push_back({true, float_of(w[0]), vector3d(float_of(w[2]), float_of(w[3]), float_of(w[4])),
                       web_shooter_script_fired_web_id});
      } else if (w.size() == 2) {
        out.push_back({false, 0.0f, vector3d(0.0f, 0.0f, 0.0f), w[0]});
      }
    }
    return out;
  }
  size_t size() const { return read().size(); }
  bool empty() const { return read().empty(); }
  web_call operator[](size_t i) const { return read().at(i); }
  void clear() { script_test_native_calls().clear(); }
};

class WallSprintTransition : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    hero_ground_test::bind_rig_classes();
    // The hero's web shooter script, which each rig's hero sets his
    // shooter up with.
    const std::string failed = scripts.start(web_shooter_script_source(), web_shooter_script_executable);
    ASSERT_TRUE(failed.empty()) << failed;
  }
  void TearDown() override {
    rig.reset();
    // The world's last moved-entity pass before the scripts' stop frees the
    // handle table it reads.
    moved_entity_list_process();
    scripts.stop();
    reset_hero_globals();
    resource_handler_table_reset();
    world_fixture::TearDown();
  }

  // The kit hero with a wall-sprint module of his own, his animation
  // knowing the transition's clip, standing at the start of the transition.
  void make_rig(const trans_clip& c = {}) {
    test_hero_options o;
    o.inode_kinds = {10, 19, 22, 0, 15, 1, 30};
    std::vector<hero_als_state> states = hero_als_states();
    hero_clip clip{"hero_wall_sprint_trans", c.length, false, {0.0f, 0.0f, 0.0f}, c.events, {}};
    clip.values.push_back({hero_anim_text(hero_anim::MOVE_END), c.move_end});
    // This test's clip in place of the kit's own.
    std::erase_if(states, [](const hero_als_state& s) { return s.state == hero_anim_text(hero_anim::Wall_Sprint_Trans); });
    states.push_back({hero_anim_text(hero_anim::Wall_Sprint_Trans), clip});
    rig = std::make_unique<ground_rig>(transition_nodes, o, states);
    ASSERT_TRUE(rig->ok());
    module = new wall_sprint_inode();
    ASSERT_NE(rig->hero->ai->add_inode(module), nullptr);
    ASSERT_EQ(find_wall_sprint_inode(rig->hero->entity), module);
    matrix4x4 m;
    m.set_from_facing_up(start_forward, start_up, start_at);
    rig->hero->entity->set_abs_po(m);
  }

  // The module as the sprint or a set-up leaves it.
  void set_up(int32_t kind, int32_t hands = 0) {
    module->set_transition_kind(kind);
    module->set_transition_start_frame(start_forward, start_up, start_at);
    module->middle_point = middle_at;
    module->set_transition_end_frame(end_forward, end_up, end_at);
    module->web_anchor_points[0] = anchors[0];
    module->web_anchor_points[1] = anchors[1];
    module->web_hand_selector = hands;
  }

  plr_loco_wall_sprint_transition_state* enter(int32_t kind, int32_t hands = 0) {
    set_up(kind, hands);
    return rig->enter<plr_loco_wall_sprint_transition_state>("wall_sprint_transition", nullptr);
  }

  // Frames until the state answers something else than NO_EXIT (at most
  // `limit` of them); the frames run in *frames.
  uint32_t run(int limit = 60, int* frames = nullptr) {
    for (int i = 1; i <= limit; ++i) {
      const uint32_t code = rig->frame(frame_time);
      if (code != NO_EXIT) {
        if (frames != nullptr) *frames = i;
        return code;
      }
    }
    if (frames != nullptr) *frames = limit;
    return NO_EXIT;
  }

  vector3d at() const { return hero_state::position(rig->hero->entity); }
  quellan_dvx_player_interface& pi() { return *rig->hero->player; }

  std::unique_ptr<ground_rig> rig;
  wall_sprint_inode* module = nullptr;
  script_test_scene scripts;
  shooter_calls web;
};

void expect_near(const vector3d& a, const vector3d& b, float tolerance, const char* what) {
  EXPECT_NEAR(a.x, b.x, tolerance) << what;
  EXPECT_NEAR(a.y, b.y, tolerance) << what;
  EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

TEST_F(WallSprintTransition, TheFactoryMakesItForTheGraphsNode) {
  make_rig();
  enhanced_state* s = create_state_from_hash(rig->node("wall_sprint_transition")->class_hash);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->get_class_hash(), plr_loco_wall_sprint_transition_state::mash_class_hash);
  EXPECT_EQ(s->get_size(), sizeof(plr_loco_wall_sprint_transition_state));
  EXPECT_TRUE(s->is_a(plr_loco_wall_sprint_base_state::mash_class_hash));
  delete s;
}

// What activation sets and deactivation puts back on the hero.
TEST_F(WallSprintTransition, ActivationHoldsTheHeroAndDeactivationLetsHimGo) {
  make_rig();
  physical_interface& ph = *rig->hero->physical;
  standing_interface& si = *rig->hero->standing;
  ph.set_velocity(vector3d(3.0f, 4.0f, 5.0f));
  si.flags &= ~(standing_interface::flag_allow_manage | standing_interface::flag_adv_standing |
                standing_interface::flag_adv_surface_sweep);
  pi().set_timed_flag_a(true, 5.0f);
  pi().set_timed_flag_b(true, 5.0f);
  pi().set_transition_request(0, true);
  pi().set_transition_request(2, true);
  als_recorder rec(rig->hero->als);
  plr_loco_wall_sprint_transition_state* s = enter(11);
  ASSERT_NE(s, nullptr);

  EXPECT_EQ(pi().state_id, 7);
  EXPECT_EQ(ph.flags & physical_interface::flag_enabled, 0u);
  EXPECT_EQ(ph.flags & physical_interface::flag_gravity, 0u);
  vector3d v(1.0f, 1.0f, 1.0f);
  ph.get_velocity(v);
  expect_near(v, vector3d(0.0f, 0.0f, 0.0f), 0.0f, "velocity zeroed");
  EXPECT_NE(si.flags & standing_interface::flag_allow_manage, 0u);
  EXPECT_NE(si.flags & standing_interface::flag_adv_standing, 0u);
  EXPECT_NE(si.flags & standing_interface::flag_adv_surface_sweep, 0u);
  EXPECT_TRUE(pi().get_mode_flag());
  EXPECT_FALSE(pi().is_timed_flag_a());
  EXPECT_FALSE(pi().is_timed_flag_b());
  // The module faces the end of the transition; its timer starts.
  const matrix4x4& wall = *module->get_sprint_frame();
  EXPECT_FLOAT_EQ(wall.m[2][2], end_forward.z);
  EXPECT_FLOAT_EQ(wall.m[1][1], end_up.y);
  EXPECT_EQ(module->transition_timer, 0.0f);
  // The clip is asked for even when it already plays.
  const std::vector<als_recorded_call> asked = rec.requests_of("Wall_Sprint_Trans");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].force);
  ASSERT_NE(s->path, nullptr);
  EXPECT_EQ(s->path->mode, 2u);
  EXPECT_NE(s->web_shoot_events.callback_id, 0u);
  EXPECT_NE(s->web_release_events.callback_id, 0u);

  rig->leave();
  EXPECT_EQ(module->transition_kind, 0);
  EXPECT_EQ(module->previous_transition_kind, 11);
  EXPECT_NE(ph.flags & physical_interface::flag_enabled, 0u);
  EXPECT_NE(ph.flags & physical_interface::flag_gravity, 0u);
  ph.get_velocity(v);
  expect_near(v, vector3d(0.0f, 0.0f, 0.0f), 0.0f, "no velocity back for an ordinary kind");
  EXPECT_NE(si.flags & standing_interface::flag_allow_manage, 0u) << "the manage bit stays";
  EXPECT_EQ(si.flags & standing_interface::flag_adv_standing, 0u);
  EXPECT_EQ(si.flags & standing_interface::flag_adv_surface_sweep, 0u);
  EXPECT_FALSE(pi().get_mode_flag());
}

// Per kind: the path's points, the animation's crawl type, the way out
// when the clip has played, and the velocity the hero leaves with.
TEST_F(WallSprintTransition, EachKindBuildsItsPathAndLeavesItsWay) {
  struct row {
    int32_t kind;
    size_t points;
    float crawl_type;
    uint32_t exit;
    bool velocity_back;
  };
  const row rows[] = {
      {3, 3, 1.0f, EXIT_WITH_SUCCESS, false}, {6, 3, 1.0f, EXIT_WITH_SUCCESS, false},
      {7, 3, 1.0f, EXIT_WITH_LAND, false},    {8, 2, 0.0f, EXIT_WITH_LAND, false},
      {9, 2, 0.0f, EXIT_WITH_LAND, false},    {10, 2, 0.0f, EXIT_WITH_FALL, true},
      {11, 3, 1.0f, EXIT_WITH_SUCCESS, false}, {12, 2, 0.0f, EXIT_WITH_SUCCESS, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.kind);
    make_rig();
    const vector3d running(0.0f, 12.0f, -3.0f);
    *pi().get_average_velocity() = running;
    als_recorder rec(rig->hero->als);
    plr_loco_wall_sprint_transition_state* s = enter(r.kind);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->path, nullptr);
    ASSERT_EQ(s->path->control_points.size(), r.points);
    expect_near(s->path->control_points.front(), start_at, 0.0f, "first point");
    expect_near(s->path->control_points.back(), end_at, 0.0f, "last point");
    if (r.points == 3) expect_near(s->path->control_points[1], middle_at, 0.0f, "middle point");
    float type = -1.0f;
    ASSERT_TRUE(rec.last_float(als_param_id::CRAWL_TRANSITION_TYPE, &type));
    EXPECT_EQ(type, r.crawl_type);
    ASSERT_TRUE(rec.last_float(als_param_id::WALLSPRINT_TRANS_TYPE, &type));
    EXPECT_EQ(type, static_cast<float>(r.kind));
    EXPECT_NEAR(s->exit_time, 0.6f, 0.01f) << "the clip's time left";
    EXPECT_FLOAT_EQ(s->move_end_time, 0.3f);

    int frames = 0;
    EXPECT_EQ(run(60, &frames), r.exit);
    EXPECT_NEAR(frames * frame_time, 0.6f, frame_time + 1e-4f);
    rig->leave();
    vector3d v(9.0f, 9.0f, 9.0f);
    rig->hero->physical->get_velocity(v);
    expect_near(v, r.velocity_back ? running : vector3d(0.0f, 0.0f, 0.0f), 1e-5f, "velocity after");
    rig.reset();
  }
}

// The short hop keeps fixed times and, played out with the stick at rest,
// leaves the wall the sprint's way; with the stick pushed it succeeds.
TEST_F(WallSprintTransition, TheShortHopTakesFixedTimes) {
  for (const bool pushed : {false, true}) {
    SCOPED_TRACE(pushed);
    make_rig();
    plr_loco_wall_sprint_transition_state* s = enter(1);
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->move_end_time, 0.65f);
    EXPECT_FLOAT_EQ(s->exit_time, 0.65f);
    rig->stick(pushed ? 0.8f : 0.1f, vector3d(0.0f, 0.0f, 1.0f));
    int frames = 0;
    const uint32_t code = run(60, &frames);
    if (pushed) {
      EXPECT_EQ(code, uint32_t{EXIT_WITH_SUCCESS});
    } else {
      EXPECT_TRUE(code == EXIT_WITH_CRAWL || code == EXIT_WITH_FALL) << code;
    }
    EXPECT_NEAR(frames * frame_time, 0.65f, frame_time + 1e-4f);
    rig.reset();
  }
}

// Along the path until the move end, then held where the path left him, in
// the end pose, until the clip has played.
TEST_F(WallSprintTransition, TheHeroRunsThePathThenWaitsInTheEndPose) {
  // Times a step divides exactly: four steps to the move end, ten to the end.
  constexpr float step = 0.0625f;
  trans_clip c;
  c.length = 0.625f;
  c.move_end = 0.25f;
  make_rig(c);
  plr_loco_wall_sprint_transition_state* s = enter(12);
  ASSERT_NE(s, nullptr);
  als_recorder rec(rig->hero->als);
  vector3d last = start_at;
  int on_path = 0, held = 0;
  uint32_t code = NO_EXIT;
  for (int i = 0; i < 30 && code == NO_EXIT; ++i) {
    code = rig->frame(step);
    const vector3d p = at();
    if (module->transition_timer <= s->move_end_time) {
      ++on_path;
      EXPECT_GT(p.y, last.y) << "frame " << i;
      EXPECT_NEAR(p.x, start_at.x, 1e-4f);
      if (on_path == 4) expect_near(p, end_at, 1e-3f, "the path's end at the move end");
    } else {
      ++held;
      expect_near(p, last, 0.0f, "held past the move end");
      vector3d f(0.0f, 0.0f, 0.0f), u(0.0f, 0.0f, 0.0f);
      ASSERT_TRUE(rec.last_vector(als_param_id::DESIRED_FORWARD_VECTOR, &f));
      ASSERT_TRUE(rec.last_vector(als_param_id::DESIRED_UP_VECTOR, &u));
      expect_near(f, end_forward, 0.0f, "end forward");
      expect_near(u, end_up, 0.0f, "end up");
    }
    last = p;
  }
  EXPECT_EQ(code, uint32_t{EXIT_WITH_SUCCESS});
  EXPECT_EQ(on_path, 4);
  EXPECT_EQ(held, 6);
}

TEST_F(WallSprintTransition, HalfWayTheOrientationIsBlendedHalfWay) {
  make_rig();
  ASSERT_NE(enter(12), nullptr);
  als_recorder rec(rig->hero->als);
  // 0.15 s of 0.3.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(rig->frame(0.0375f), uint32_t{NO_EXIT});
  vector3d f(0.0f, 0.0f, 0.0f), u(0.0f, 0.0f, 0.0f);
  ASSERT_TRUE(rec.last_vector(als_param_id::DESIRED_FORWARD_VECTOR, &f));
  ASSERT_TRUE(rec.last_vector(als_param_id::DESIRED_UP_VECTOR, &u));
  // Row by row, not renormalised.
  expect_near(f, vector3d(0.0f, 0.5f, 0.5f), 1e-5f, "forward");
  expect_near(u, vector3d(0.0f, 0.5f, -0.5f), 1e-5f, "up");
  // The hero's own frame is the orthonormal one of those.
  const matrix4x4& po = *rig->hero->entity->world_po;
  const float r = 0.70710678f;
  EXPECT_NEAR(po.m[1][1], r, 1e-4f);
  EXPECT_NEAR(po.m[1][2], -r, 1e-4f);
  EXPECT_NEAR(po.m[2][1], r, 1e-4f);
  EXPECT_NEAR(po.m[2][2], r, 1e-4f);
}

// A forward blend that passes through nothing (start and end forwards
// opposed) keeps the hero's own forward instead of a frame of no numbers.
TEST_F(WallSprintTransition, AForwardBlendThroughNothingKeepsTheHerosForward) {
  make_rig();
  set_up(12);
  module->set_transition_end_frame(vector3d(0.0f, -1.0f, 0.0f), start_up, end_at);
  ASSERT_NE(rig->enter<plr_loco_wall_sprint_transition_state>("wall_sprint_transition", nullptr), nullptr);
  // 0.15 s of 0.3: the blend of (0, 1, 0) and (0, -1, 0) is zero.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(rig->frame(0.0375f), uint32_t{NO_EXIT});
  const matrix4x4& po = *rig->hero->entity->world_po;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_TRUE(std::isfinite(po.m[r][c])) << r << "," << c;
  EXPECT_NEAR(po.m[2][1], 1.0f, 1e-4f) << "the forward he had";
}

// A move end of 0 has no path: the end pose at once, the hero not moved.
// A negative one takes the fixed time.
TEST_F(WallSprintTransition, AMoveEndOfZeroGivesTheEndPoseAtOnce) {
  trans_clip c;
  c.move_end = 0.0f;
  make_rig(c);
  ASSERT_NE(enter(12), nullptr);
  {
    // Gone before its hero is: it watches that hero's animation module.
    als_recorder rec(rig->hero->als);
    for (const float dt : {0.0f, frame_time}) {
      SCOPED_TRACE(dt);
      ASSERT_EQ(rig->frame(dt), uint32_t{NO_EXIT});
      expect_near(at(), start_at, 0.0f, "not moved");
      vector3d f(0.0f, 0.0f, 0.0f);
      ASSERT_TRUE(rec.last_vector(als_param_id::DESIRED_FORWARD_VECTOR, &f));
      expect_near(f, end_forward, 0.0f, "end forward");
    }
  }
  rig.reset();

  c.move_end = -1.0f;
  make_rig(c);
  plr_loco_wall_sprint_transition_state* s = enter(12);
  ASSERT_NE(s, nullptr);
  EXPECT_FLOAT_EQ(s->move_end_time, 0.65f);
}

// The mode lock holds every finished way out but success, frame after
// frame.
TEST_F(WallSprintTransition, TheModeLockHoldsALandingButNotASuccess) {
  for (const int32_t kind : {7, 8, 9, 10}) {
    SCOPED_TRACE(kind);
    make_rig();
    pi().set_mode_locked(true);
    ASSERT_NE(enter(kind), nullptr);
    for (int i = 0; i < 40; ++i) ASSERT_EQ(rig->frame(frame_time), uint32_t{NO_EXIT}) << "frame " << i;
    rig.reset();
  }

  make_rig();
  pi().set_mode_locked(true);
  ASSERT_NE(enter(11), nullptr);
  EXPECT_EQ(run(40), uint32_t{EXIT_WITH_SUCCESS});
}

// The animation's web events: a shot lets go what is out first, two hands
// shoot two lines, a release lets them go; kinds below 9 shoot nothing.
TEST_F(WallSprintTransition, WebEventsShootAndReleaseTheLines) {
  trans_clip c;
  c.events = {{"WEB_SHOOT", 0.1f}, {"WEB_SHOOT", 0.2f}, {"WEB_RELEASE", 0.4f}};
  struct row {
    int32_t kind;
    int32_t hands;
    std::vector<float> first_hands;  // hands of the first volley
  };
  const row rows[] = {{11, 2, {1.0f, 0.0f}}, {10, 0, {1.0f}}, {12, 1, {0.0f}}, {8, 2, {}}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.kind);
    make_rig(c);
    web.clear();
    plr_loco_wall_sprint_transition_state* s = enter(r.kind, r.hands);
    ASSERT_NE(s, nullptr);
    for (int i = 0; i < 5; ++i) rig->frame(frame_time);  // past the first shot
    const size_t n = r.first_hands.size();
    ASSERT_EQ(web.size(), n);
    for (size_t i = 0; i < n; ++i) {
      EXPECT_TRUE(web[i].shoot);
      EXPECT_EQ(web[i].hand, r.first_hands[i]);
      expect_near(web[i].at, anchors[i], 0.0f, "anchor");
      EXPECT_EQ(s->web_line_ids[i], web[i].id);
    }
    if (n == 0) {
      rig.reset();
      continue;
    }
    for (int i = 0; i < 3; ++i) rig->frame(frame_time);  // past the second shot
    ASSERT_EQ(web.size(), 3 * n);
    for (size_t i = 0; i < n; ++i) {
      EXPECT_FALSE(web[n + i].shoot) << "the first volley let go first";
      EXPECT_EQ(web[n + i].id, web[i].id);
      EXPECT_TRUE(web[2 * n + i].shoot);
    }
    for (int i = 0; i < 6; ++i) rig->frame(frame_time);  // past the release
    ASSERT_EQ(web.size(), 4 * n);
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(web[3 * n + i].id, web[2 * n + i].id);
    EXPECT_EQ(s->web_line_ids[0], 0u);
    EXPECT_EQ(s->web_line_ids[1], 0u);
    rig.reset();
  }
}

// Without a web shooter at work (here one shut down) nothing is shot or let
// go; lines still out when the state ends are let go with it.
TEST_F(WallSprintTransition, LinesNeedAShooterAndGoWithTheState) {
  trans_clip c;
  c.events = {{"WEB_SHOOT", 0.1f}};
  make_rig(c);
  pi().get_web_shooter()->shut_down(0);
  plr_loco_wall_sprint_transition_state* s = enter(11, 2);
  ASSERT_NE(s, nullptr);
  for (int i = 0; i < 5; ++i) rig->frame(frame_time);
  EXPECT_TRUE(web.empty());
  EXPECT_EQ(s->web_line_ids[0], 0u);
  rig.reset();

  make_rig(c);
  s = enter(11, 2);
  ASSERT_NE(s, nullptr);
  for (int i = 0; i < 5; ++i) rig->frame(frame_time);
  ASSERT_EQ(web.size(), 2u);
  rig->leave();
  ASSERT_EQ(web.size(), 4u);
  EXPECT_FALSE(web[2].shoot);
  EXPECT_FALSE(web[3].shoot);
}

// The short hop may jump off the wall: the jump's code ends it before the
// hero moves on.
TEST_F(WallSprintTransition, AJumpFromTheShortHopSkipsTheMove) {
  make_rig();
  plr_loco_wall_sprint_transition_state* s = enter(1);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->can_jump, 1);
  hero_flight_test::open_jump(*rig);
  const uint32_t code = rig->frame(frame_time);
  if (code != NO_EXIT) {
    EXPECT_EQ(module->transition_timer, 0.0f) << "no move after the jump";
  } else {
    EXPECT_GT(module->transition_timer, 0.0f);
  }
}

}  // namespace

/*
 * Checks the chase mode's numbers on a bare hero entity at the origin, and on a kit hero whose
 * real interfaces feed the mode. Most tests set a patch that rewrites the hero view after the real
 * read, then either run whole frames or call a single step of the mode. A step called directly
 * works from the view stored in the mode, so read_hero has to come first, and fields that a frame
 * would have filled are set by hand. Sight tests replace the world's line check with one that
 * answers from a rule and records the lines it is asked about.
 */
#include "hero/cameras/modes/chase/chase_mode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/als_stand_in_test_support.h"
#include "core/math/scalar/fast_math.h"
#include "core/strings/string_hash.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/model/entity_math.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/render_data/camera_kit.h"
#include "fixtures/hero_kit/hero_kit.h"
#include "hero/cameras/game_axis.h"
#include "hero/cameras/camera.h"
#include "hero/cameras/modes/camera_mode_math.h"
#include "hero/cameras/modes/camera_mode_services.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/traversal/anchor_test_support.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/standing_interface.h"

namespace {

// The default step of run. It is long against the fast rates: a ramp of 2000 a second or a fade of
// 3000 a second finishes within one such frame, so tests of those rates use steps near 0.0001.
constexpr float frame = 1.0f / 30.0f;
constexpr float deg = 0.017453292f;

void expect_near(const vector3d& v, const vector3d& e, float tolerance, const char* what = "") {
  EXPECT_NEAR(v.x, e.x, tolerance) << what;
  EXPECT_NEAR(v.y, e.y, tolerance) << what;
  EXPECT_NEAR(v.z, e.z, tolerance) << what;
}

// Both vectors must be non-zero. The clamp is needed because rounding can push the dot product of
// two equal unit vectors past 1, where acos gives NaN.
float angle_of(const vector3d& a, const vector3d& b) {
  return std::acos(std::clamp(vector3d_dot(vector3d_unit(a), vector3d_unit(b)), -1.0f, 1.0f));
}

// The line checks as a test sets them: a rule answers each line (clear by
// default); every checked line is recorded.
struct line_world {
  struct line {
    vector3d from, to;
  };
  // Kept in the order of the checks. Its size is how the search test proves how many candidates
  // were tried.
  std::vector<line> checked;
  // Returns true for a blocked line and must then fill in the hit point. An empty function leaves
  // all lines clear.
  std::function<bool(const vector3d&, const vector3d&, vector3d*)> rule;
};
// Global because ruled_line is a free function with no argument for the test's state. SetUp
// replaces it, so neither a rule nor a record carries over into the next test.
line_world lines;

// The line is recorded before the rule is asked, so clear lines count as well. Hit and normal are
// written on a block and left untouched otherwise; the normal is fixed at -z whatever the line's
// direction.
bool ruled_line(const vector3d& from, const vector3d& to, vector3d* hit, vector3d* normal) {
  lines.checked.push_back({from, to});
  vector3d h;
  if (!lines.rule || !lines.rule(from, to, &h)) return false;
  if (hit != nullptr) *hit = h;
  if (normal != nullptr) *normal = vector3d(0.0f, 0.0f, -1.0f);
  return true;
}

// The chase with the hero's view patched after the real read: the tests
// give the hero what the player interface does not answer yet.
class test_chase : public camera_mode_chase {
 public:
  // The id is a parameter so that one camera can hold two chase modes that differ in nothing else,
  // as the activation test needs.
  explicit test_chase(quellan_camera* owner_camera, int32_t id = camera_mode_id_chase)
      : camera_mode_chase(owner_camera), id(id) {}
  int32_t get_mode_id() const override { return id; }
  // The patch runs after the real read, so what it sets wins, and what it leaves alone keeps the
  // value read from the entity. It runs again on each read, so a captured variable changed by the
  // test shows up in the next frame.
  void read_hero(chase_hero_view& out) override {
    camera_mode_chase::read_hero(out);
    if (patch) patch(out);
  }
  std::function<void(chase_hero_view&)> patch;
  int32_t id;
};

class Chase : public entity_test::world_fixture {
 protected:
  // The hero has to exist before the camera that is built on it, and the camera before its mode.
  // Nothing is activated here: a test calls start_at, or works on the mode's fields directly.
  void SetUp() override {
    world_fixture::SetUp();
    lines = line_world();
    hero = new entity(string_hash("HERO"), 0);
    place(*hero, vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f));
    cam = new quellan_camera(string_hash("HERO_CAM"), hero);
    chase = new test_chase(cam);
    cam->install_mode(chase);
  }
  // The camera goes before the hero it was built with. The mode was handed over by install_mode
  // and is not deleted here. Resetting hero_world drops the line check that a sight test put in.
  void TearDown() override {
    delete cam;
    delete hero;
    hero_world.reset();
    world_fixture::TearDown();
  }
  // Starts from a copy of the current services, so that only the line check changes and the others
  // go on answering as before.
  void use_ruled_lines() {
    hero_world_services s = hero_world();
    s.camera_line_blocked = ruled_line;
    hero_world.install(s);
  }
  static void place(entity_base& e, const vector3d& at, const vector3d& facing,
                    const vector3d& up = vector3d(0.0f, 1.0f, 0.0f)) {
    matrix4x4 m;
    m.set_from_facing_up(facing, up, at);
    e.set_rel_po(m);
  }
  // The camera at eye looking at the point, then the chase activated from
  // nothing.
  void start_at(const vector3d& eye, const vector3d& target) {
    // The pose comes first: with no earlier mode to inherit from, the chase starts from where the
    // camera stands.
    cam->set_rel_po(matrix4x4_look_at_up(eye, target, vector3d(0.0f, 1.0f, 0.0f)));
    chase->activate(nullptr);
  }
  // Runs whole steps, so a length between two frames is rounded up. The small margin keeps
  // rounding in the summed time from adding a step: 0.3 s is meant to be nine frames, not ten.
  void run(float seconds, float dt = frame) {
    for (float t = 0.0f; t < seconds - 1e-6f; t += dt) chase->frame_advance(dt);
  }

  entity* hero = nullptr;
  quellan_camera* cam = nullptr;
  test_chase* chase = nullptr;
};

// ---- distance band and field of view ----

TEST_F(Chase, TheBandFollowsSpeedSwingStandingAndFall) {
  // Slow, the band is 7 to 7.5 at a scale of 1; fast, it is 4.5 to 5 at 1.25. Speed 3.75 of 10
  // lies half way between, hence 5.75, 6.25 and 1.125. A fall pulls in by up to 3 between 60 and
  // 90: at 89 the share is 29/30, so the near distance is 7 - 2.9 = 4.1, and at 91 it stops at 4.
  struct {
    const char* what;
    int32_t state;
    float speed, lo, hi;
    float fall;  // downward speed
    bool swinging;
    uint32_t standing_flags;
    int32_t surface_state;
    float near_d, far_d, fov;
  } cases[] = {
      {"standing", hero_state_standing, 0, 0, 10, 0, false, 0, 0, 7.0f, 7.5f, 1.0f},
      {"a quarter of the range is still slow", hero_state_standing, 2.5f, 0, 10, 0, false, 0, 0, 7.0f, 7.5f, 1.0f},
      {"half way up the fast part", hero_state_standing, 3.75f, 0, 10, 0, false, 0, 0, 5.75f, 6.25f, 1.125f},
      {"full speed", hero_state_standing, 10, 0, 10, 0, false, 0, 0, 4.5f, 5.0f, 1.25f},
      {"falling at 89", hero_state_falling, 0, 0, 10, 89, false, 0, 0, 4.1f, 4.6f, 1.0f - 0.25f * 29.0f / 30.0f},
      {"falling at 91", hero_state_falling, 0, 0, 10, 91, false, 0, 0, 4.0f, 4.5f, 0.75f},
      {"jumping up", hero_state_jump, 0, 0, 10, -30, false, 0, 0, 7.0f, 7.5f, 1.0f},
      {"swinging", hero_state_swing, 0, 0, 10, 0, true, 0, 0, 7.0f, 8.0f, 1.0f},
      {"standing flag 2", hero_state_standing, 0, 0, 10, 0, false, 0x2, 0, 6.5f, 7.0f, 1.0f},
      {"on a surface the view widens", hero_state_crawl, 0, 0, 10, 0, false, 0, 3, 7.0f, 7.5f, 1.05f},
      {"hi = lo, faster", hero_state_standing, 6, 5, 5, 0, false, 0, 0, 4.5f, 5.0f, 1.25f},
      {"hi = lo, at it", hero_state_standing, 5, 5, 5, 0, false, 0, 0, 7.0f, 7.5f, 1.0f},
      {"hi < lo, below", hero_state_standing, 1, 5, 2, 0, false, 0, 0, 7.0f, 7.5f, 1.0f},
  };
  // An empty or inverted range: only a speed above its floor counts, and
  // nothing divides by the empty width.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Set anew for each row, because it refers to the row by reference.
    chase->patch = [&](chase_hero_view& v) {
      v.state = c.state;
      v.speed = c.speed;
      v.speed_lo = c.lo;
      v.speed_hi = c.hi;
      v.velocity = vector3d(0.0f, -c.fall, 0.0f);
      v.swinging = c.swinging;
      v.has_standing = c.standing_flags != 0;
      v.standing_flags = c.standing_flags;
    };
    chase->read_hero(chase->hero);
    chase->surface_state = c.surface_state;
    // The fall is measured along the mode's up vector, and nothing has been activated to fill it.
    // Against +y the velocity (0, -91, 0) is a fall of 91.
    chase->up = vector3d(0.0f, 1.0f, 0.0f);
    chase->compute_distances();
    // The targets are compared, not the smoothed values, so no frame has to run between the rows.
    EXPECT_NEAR(chase->min_distance.target, c.near_d, 1e-5f);
    EXPECT_NEAR(chase->max_distance.target, c.far_d, 1e-5f);
    EXPECT_NEAR(chase->fov_scale.target, c.fov, 1e-5f);
    // A division by the empty width of a range such as 5 to 5 would show up here as infinity or
    // NaN.
    EXPECT_TRUE(std::isfinite(chase->min_distance.target));
  }
}

TEST_F(Chase, AStandingHeroKeepsTheCameraAnywhereInsideTheBand) {
  // Equal to the eye's height in the rows below, so that the start distance lies wholly along z
  // and is exactly the row's number.
  const vector3d look(0.0f, 0.4f, 0.0f);  // 0.4 above the hero
  struct {
    const char* what;
    float start, expected;
  } cases[] = {
      {"too far: pulled in", 10.0f, 7.5f},
      {"inside: kept", 7.2f, 7.2f},
      {"too near: pushed out", 5.0f, 7.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    start_at(vector3d(0.0f, 0.4f, -c.start), look);
    // Long enough for the smoothed distance to settle within the thousandth allowed below.
    run(2.0f);
    EXPECT_NEAR(vector3d_distance(chase->get_camera_position(), chase->compute_target()), c.expected, 1e-3f);
    expect_near(chase->compute_target(), look, 1e-4f, "the look-at point");
  }
}

TEST_F(Chase, TheHerosFieldOfViewOverrideOf69IsAScaleOfExactlyOne) {
  // The speed is set as well, to show that the override replaces the speed's share instead of
  // being multiplied with it.
  chase->patch = [](chase_hero_view& v) {
    v.param_override_fov = 69.0f;
    v.param_override_min = 3.0f;
    v.param_override_max = 4.0f;
    v.speed = 10.0f;  // would widen the view to 1.25
  };
  start_at(vector3d(0.0f, 0.4f, -7.2f), vector3d(0.0f, 0.4f, 0.0f));
  run(3.0f);
  // Compared exactly: 69 has to come out as 1 with no rounding left, while the smoothed scale
  // further down is given a tolerance.
  EXPECT_EQ(chase->override_fov_scale, 1.0f);
  EXPECT_EQ(chase->fov_scale.target, 1.0f);
  EXPECT_NEAR(chase->get_fov_scale(), 1.0f, 1e-4f);
  // The camera starts 7.2 away, outside the overridden band of 3 to 4, so it is pulled in as far
  // as the far edge and stops there.
  EXPECT_NEAR(vector3d_distance(chase->get_camera_position(), chase->compute_target()), 4.0f, 1e-3f);
}

TEST_F(Chase, TheLookAtOffsetAboveTheHeroIsSmoothed) {
  start_at(vector3d(0.0f, 0.4f, -7.2f), vector3d(0.0f, 0.4f, 0.0f));
  run(1.0f);
  expect_near(chase->compute_target(), vector3d(0.0f, 0.4f, 0.0f), 1e-4f, "0.4 along the hero's up");
  // The hero tips over: his up is now +x, and the offset swings round
  // through its corrector instead of jumping.
  place(*hero, vector3d(0.0f, 0.0f, 0.0f), vector3d(0.0f, 0.0f, 1.0f), vector3d(1.0f, 0.0f, 0.0f));
  // One frame only. A jump would already give (0.4, 0, 0) and fail both checks that follow: the
  // height must still be above 0.05 and the sideways part below 0.35.
  chase->frame_advance(frame);
  const vector3d first = chase->compute_target();
  EXPECT_GT(first.y, 0.05f);
  EXPECT_LT(first.x, 0.35f);
  run(4.0f);
  expect_near(chase->compute_target(), vector3d(0.4f, 0.0f, 0.0f), 1e-3f, "settled");
}

// ---- fade and input ramps ----

TEST_F(Chase, TheFadeAndTheInputRampsMoveAtTheirFixedRates) {
  // The camera 0.5 from the hero: invisible, and at 3000 a second the fade
  // is all but instant.
  cam->set_rel_po(matrix4x4_look_at_up(vector3d(0.0f, 0.0f, -0.5f), vector3d(0.0f, 0.0f, 0.0f),
                                       vector3d(0.0f, 1.0f, 0.0f)));
  // update_hero_alpha is called directly here, so the view has to be read first.
  chase->read_hero(chase->hero);
  chase->hero_alpha = 1.0f;
  // 3000 a second over 0.0001 s is a step of 0.3, which takes the alpha from 1 to 0.7. The next
  // call, a whole frame, has far more than enough to reach 0.
  chase->update_hero_alpha(0.0001f);
  EXPECT_NEAR(chase->hero_alpha, 0.7f, 1e-5f);
  chase->update_hero_alpha(frame);
  EXPECT_EQ(chase->get_hero_alpha(), 0.0f);
  struct {
    // The alpha climbs from 0 at a distance of 1 to 1 at 1.5, so 1.1 gives 0.1 / 0.5 = 0.2.
    float distance, alpha;
  } fades[] = {{0.9f, 0.0f}, {1.1f, 0.2f}, {1.5f, 1.0f}, {3.0f, 1.0f}};
  for (const auto& f : fades) {
    cam->set_rel_po(matrix4x4_look_at_up(vector3d(0.0f, 0.0f, -f.distance), vector3d(0.0f, 0.0f, 0.0f),
                                         vector3d(0.0f, 1.0f, 0.0f)));
    chase->update_hero_alpha(frame);
    EXPECT_NEAR(chase->get_hero_alpha(), f.alpha, 1e-4f) << f.distance;
  }

  // The ramps climb and fall by 2000 a second.
  EXPECT_NEAR(chase->ramp_yaw_input(0.0002f), 0.4f * 0.0002f, 1e-9f);
  // 2000 a second over 0.0002 s. The call returned this ramp times dt, not the ramp alone.
  EXPECT_NEAR(chase->yaw_ramp, 0.4f, 1e-5f);
  // A whole frame asks for a rise of about 67, and the clamp holds it at 1.
  chase->ramp_pitch_input(frame);
  EXPECT_EQ(chase->pitch_ramp, 1.0f);
  // The first call keeps both ramps and clears the marks left by the two inputs; without fresh
  // input the second lowers each by 2000 times 0.0001 = 0.2.
  chase->update_timers(0.0001f);  // both seen this frame: kept
  EXPECT_NEAR(chase->yaw_ramp, 0.4f, 1e-5f);
  EXPECT_EQ(chase->pitch_ramp, 1.0f);
  chase->update_timers(0.0001f);  // none seen: down by 0.2
  EXPECT_NEAR(chase->yaw_ramp, 0.2f, 1e-5f);
  EXPECT_NEAR(chase->pitch_ramp, 0.8f, 1e-5f);
}

// ---- heading, turn rates and pitch ----

TEST_F(Chase, TheHeadingRulesTakeTheFirstThatApplies) {
  // The heading before each rule is applied, so a row that expects (1, 0, 0) says the heading is
  // kept.
  const vector3d current(1.0f, 0.0f, 0.0f);
  const vector3d u(0.0f, 1.0f, 0.0f);
  struct {
    const char* what;
    std::function<void(chase_hero_view&, camera_mode_chase&)> set;
    // A zero vector marks the wall-plant row, where either way along the wall is accepted and only
    // the part along the plant direction is checked.
    vector3d expected;
    float rate_a2;  // the second rate of pair a afterwards
    // The weight of the turn. A run at a level speed of 22.5 gives 0.5, as a ramp from 5 to 40
    // does (17.5 / 35), and 4.9 gives 0. The 7 upwards in the running row adds nothing.
    float blend;
  } cases[] = {
      {"edge turn: towards the look-at point from the blended point",
       [](chase_hero_view&, camera_mode_chase& m) {
         m.surface_state = 4;
         // From here to the look-at point is (0, -5, 3), whose level part is +z.
         m.transition_point = vector3d(0, 5, -3);
         m.look_at = vector3d(0, 0, 0);
         // Set to show that the edge turn comes before a manual look.
         m.manual_yaw_active = true;
       },
       {0, 0, 1}, 150.0f, 1.0f},
      {"manual look beats a forced heading",
       [](chase_hero_view& v, camera_mode_chase& m) {
         m.manual_yaw_active = true;
         m.manual_direction = vector3d(0, 0, -1);
         // Set without a forced direction of its own; the manual direction has to win. Its rate,
         // 3000 divided by the frame time, is enough for 3000 degrees in one frame.
         v.heading_forced = true;
       },
       {0, 0, -1}, 3000.0f / frame, 1.0f},
      {"forced heading, made level",
       [](chase_hero_view& v, camera_mode_chase&) {
         v.heading_forced = true;
         // Flattened, this is (0, 0, 4), hence +z. The wall-plant state set next to it would pick
         // another direction if it were asked first.
         v.forced_heading = vector3d(0, 3, 4);
         v.state = hero_state_wall_plant;
       },
       {0, 0, 1}, 500.0f, 1.0f},
      {"wall plant: along the wall",
       [](chase_hero_view& v, camera_mode_chase&) {
         v.state = hero_state_wall_plant;
         v.wall_plant_direction = vector3d(1, 1, 0);  // its level part is +x
       },
       {0, 0, 0}, 150.0f, 1.0f},
      {"pole swing, pole let go: across the hero's side axis",
       [](chase_hero_view& v, camera_mode_chase&) {
         v.state = hero_state_pole_swinging;
         // Crossed with the up vector +y this gives +z, the heading expected.
         v.x_axis = vector3d(1, 0, 0);
       },
       {0, 0, 1}, 1000.0f, 1.0f},
      {"pole held: kept",
       [](chase_hero_view& v, camera_mode_chase&) {
         v.cam_use_anchor = true;
         v.pole_held = true;
       },
       {1, 0, 0}, 150.0f, 1.0f},
      {"wall sprint without the lock: the anchor's facing",
       [](chase_hero_view& v, camera_mode_chase&) {
         v.state = hero_state_wall_sprint;
         v.on_surface = true;
         // The anchor's transform counts only with this flag, so the row sets both.
         v.anchor_present = true;
         v.anchor_transforms[0].set_from_facing_up(vector3d(0, 0, -1), vector3d(0, 1, 0), vector3d(0, 0, 0));
       },
       {0, 0, -1}, 350.0f, 1.0f},
      {"after a reset: the hero's facing",
       [](chase_hero_view& v, camera_mode_chase& m) {
         m.reset_pause = 0.2f;
         m.reset_facing = vector3d(0, 0, 1);
         // Running the other way: if the motion were followed, the heading would be -z instead of
         // the captured +z.
         v.velocity = vector3d(0, 0, -40);
       },
       {0, 0, 1}, 1000.0f, 1.0f},
      {"running: behind the motion, blended by speed",
       [](chase_hero_view& v, camera_mode_chase&) { v.velocity = vector3d(0, 7, 22.5f); },
       {0, 0, 1}, 150.0f, 0.5f},
      {"walking below 5: kept",
       [](chase_hero_view& v, camera_mode_chase&) { v.velocity = vector3d(0, 0, 4.9f); },
       {1, 0, 0}, 150.0f, 0.0f},
      {"hero only: kept whatever the motion",
       [](chase_hero_view& v, camera_mode_chase&) {
         v.cam_use_hero_only = true;
         v.velocity = vector3d(0, 0, 40);
       },
       {1, 0, 0}, 150.0f, 1.0f},
      {"settling on a surface: the captured facing",
       [](chase_hero_view& v, camera_mode_chase& m) {
         m.surface_state = 2;
         m.surface_facing = vector3d(0, 0, -1);
         // The motion points opposite to the captured facing, so the row fails if settling lets
         // the motion steer.
         v.velocity = vector3d(0, 0, 40);
       },
       {0, 0, -1}, 100.0f, 1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Without a patch the read puts the view back to its defaults. Together with the resets below
    // it keeps one row's settings from reaching the next.
    chase->patch = nullptr;
    chase->read_hero(chase->hero);
    chase->surface_state = 0;
    chase->manual_yaw_active = false;
    chase->reset_pause = 0.0f;
    c.set(chase->hero, *chase);
    // Must come before wanted_heading, which then puts the rate and blend of the chosen rule over
    // these starting values. A row whose rule sets no rate of its own reads 150 afterwards.
    chase->init_turn_rates();
    const vector3d g = chase->wanted_heading(frame, u, current);
    if (c.expected.length() > 0.0f) {
      // The heading may come back with any length, so it is normalised before the comparison.
      expect_near(vector3d_unit(g), c.expected, 1e-5f);
    } else {
      // Along the wall: nothing of the wall-plant direction is left.
      EXPECT_NEAR(vector3d_dot(g, vector3d(1, 0, 0)), 0.0f, 1e-5f);
    }
    EXPECT_NEAR(chase->turn_rate_a2, c.rate_a2, 1e-2f);
    EXPECT_NEAR(chase->turn_blend, c.blend, 1e-5f);
  }
}

TEST_F(Chase, OnItsOwnTheChaseTurnsAtAFifthOfADegreeASecond) {
  const vector3d u(0.0f, 1.0f, 0.0f);
  chase->init_turn_rates();
  // 90 degrees off at full blend: 0.2 degrees a second.
  vector3d h(1.0f, 0.0f, 0.0f);
  const vector3d wanted(0.0f, 0.0f, 1.0f);
  // Ten steps of 0.1 s make one second, so the total turn is the rate itself.
  for (int i = 0; i < 10; ++i) h = chase->turn_towards(0.1f, u, h, wanted);
  EXPECT_NEAR(angle_of(h, vector3d(1, 0, 0)), 0.2f * deg, 1e-5f);
  // At half blend the step of a 30th of a second is below the least turn.
  chase->turn_blend = 0.5f;
  // The step would be 0.2 x 0.5 / 30, about 0.003 degrees. The exact comparison shows that the
  // heading is returned unchanged rather than turned by a trifle.
  EXPECT_EQ(chase->turn_towards(frame, u, vector3d(1, 0, 0), wanted).x, 1.0f);
  // Opposite directions turn about the up vector.
  chase->turn_blend = 1.0f;
  chase->turn_angle_a = 0.0f;
  // 90 degrees a second for one second stops half way round, on the z axis. The cross product of
  // opposite directions is zero and gives no axis, hence the up vector; the side is left open by
  // the fabs below.
  chase->turn_rate_a = chase->turn_rate_a2 = 90.0f;
  const vector3d turned = chase->turn_towards(1.0f, u, vector3d(1, 0, 0), vector3d(-1, 0, 0));
  EXPECT_NEAR(turned.y, 0.0f, 1e-5f);
  EXPECT_NEAR(std::fabs(turned.z), 1.0f, 1e-5f);
  // Manual: the heading is taken in one frame.
  chase->manual_yaw_active = true;
  // Already of unit length, and about 127 degrees from +x. The manual rate covers that within a
  // single frame.
  chase->manual_direction = vector3d(-0.6f, 0.0f, -0.8f);
  chase->read_hero(chase->hero);
  chase->init_turn_rates();
  // This call also raises the turn rate for the manual look, so it has to come between
  // init_turn_rates and turn_towards.
  const vector3d g = chase->wanted_heading(frame, u, vector3d(1, 0, 0));
  expect_near(chase->turn_towards(frame, u, vector3d(1, 0, 0), g), vector3d(-0.6f, 0.0f, -0.8f), 1e-5f);
}

TEST_F(Chase, PitchFollowsTheFallAndStaysInsideItsLimits) {
  const vector3d u(0.0f, 1.0f, 0.0f);
  const float q = chase->get_default_pitch();
  EXPECT_FLOAT_EQ(q, -0.15707964f);
  chase->patch = [](chase_hero_view& v) {
    v.state = hero_state_falling;
    // Equal parts down and forward give a slope of 45 degrees. At a fall of 30 the pitch is half
    // the default and half that slope.
    v.velocity = vector3d(0.0f, -30.0f, 30.0f);  // 45 degrees down
  };
  chase->read_hero(chase->hero);
  EXPECT_NEAR(chase->wanted_pitch(frame, u), 0.5f * q + 0.5f * (-45.0f * deg), 1e-5f) << "half way at 30";
  chase->patch = [](chase_hero_view& v) {
    v.state = hero_state_falling;
    // The slope is over 83 degrees, so the pitch would dip sharply if the fall counted. Below a
    // speed of 10 it does not.
    v.velocity = vector3d(0.0f, -9.0f, 1.0f);
  };
  chase->read_hero(chase->hero);
  EXPECT_FLOAT_EQ(chase->wanted_pitch(frame, u), q) << "slower than 10";
  chase->patch = [](chase_hero_view& v) { v.state = hero_state_obstacle_hop; };
  chase->read_hero(chase->hero);
  // 20 degrees down, whatever the hero's speed, which the patch leaves alone.
  EXPECT_FLOAT_EQ(chase->wanted_pitch(frame, u), -0.34906587f);

  // The spring never goes past 70 degrees, or 85 under manual pitch.
  for (int i = 0; i < 300; ++i) chase->step_pitch(frame, -3.0f);
  EXPECT_NEAR(chase->pitch.value, -70.0f * deg, 1e-4f);
  // The flag alone widens the limit from 70 to 85 degrees, the same bound the stick and the
  // scripted pitch are clamped to.
  chase->manual_pitch_active = true;
  for (int i = 0; i < 300; ++i) chase->step_pitch(frame, 3.0f);
  EXPECT_NEAR(chase->pitch.value, 85.0f * deg, 1e-4f);
}

// ---- line of sight ----

// The view line runs along +z from the camera to the look-at point; S (up x
// view) is +x. A rule blocks the probes on one side by where they end.
class ChaseSight : public Chase {
 protected:
  // The tests below call the probe and the search without running a frame, so the camera position,
  // look-at point and distances that a frame would work out are set here.
  void SetUp() override {
    Chase::SetUp();
    use_ruled_lines();
    chase->camera_position = vector3d(0.0f, 0.0f, -7.0f);
    chase->look_at = vector3d(0.0f, 0.0f, 0.0f);
    chase->min_distance.value = 7.0f;
    chase->max_distance.value = 7.5f;
    chase->read_hero(chase->hero);
  }
};

TEST_F(ChaseSight, TheSearchStartsAwayFromTheSideBlockedNearerTheHero) {
  // A probe goes 0.4 sideways from the look-at point and then bends towards the camera. The
  // distances count along both legs: 3 is a block 2.6 past the bend.
  struct {
    const char* what;
    float block_plus_at, block_minus_at;  // distance along the probe; < 0: clear
    float first_turn;  // sign of the first candidate's turn of the azimuth; 0: no search
  } cases[] = {
      {"both clear: no search", -1, -1, 0},
      {"S side blocked", 3.0f, -1, +1},
      {"the other side blocked", -1, 3.0f, -1},
      {"both, S nearer", 2.0f, 3.0f, +1},
      {"both, the other nearer", 3.0f, 2.0f, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    lines = line_world();
    lines.rule = [&](const vector3d& from, const vector3d& to, vector3d* hit) {
      // The first leg. A candidate line starts at the same point but runs about 7 units, so the
      // length is what tells the two apart.
      const bool probe_start = vector3d_distance(from, vector3d(0, 0, 0)) < 1e-5f &&
                               vector3d_distance(to, vector3d(0, 0, 0)) < 0.41f;
      if (probe_start) {
        const float at = to.x > 0 ? c.block_plus_at : c.block_minus_at;
        if (at < 0) return false;
        *hit = vector3d_scale(vector3d_unit(to), std::min(at, 0.4f));
        // Beyond 0.4 the block belongs to the second leg. The hit point written above is then
        // ignored, because ruled_line passes it on only for a blocked line.
        if (at > 0.4f) return false;
        return true;
      }
      // The second leg is known by where it starts, 0.4 to one side, and the sign of x there tells
      // which probe it is.
      const bool probe_end = std::fabs(std::fabs(from.x) - 0.4f) < 1e-4f;
      if (probe_end) {
        const float at = from.x > 0 ? c.block_plus_at : c.block_minus_at;
        if (at < 0) return false;
        *hit = vector3d_add_scaled(from, vector3d_unit(vector3d_sub(to, from)), at - 0.4f);
        return true;
      }
      return false;  // every candidate clear
    };
    // The search leaves a hold of 0.2 s behind. Clearing both timers lets the next row probe at
    // once.
    chase->los_pause = 0.0f;
    chase->los_hold = 0.0f;
    const vector3d g(0.0f, 0.0f, 1.0f);
    const vector3d out = chase->keep_line_of_sight(frame, vector3d(0, 1, 0), g);
    // With both sides clear the heading must come back exactly as it went in, hence the tolerance
    // of zero.
    if (c.first_turn == 0) {
      expect_near(out, g, 0.0f, "unchanged");
      EXPECT_FALSE(chase->los_probe_hit);
      continue;
    }
    EXPECT_TRUE(chase->los_probe_hit);
    // Every candidate is clear, so the first is taken: the heading's
    // azimuth turned by 0.35 degrees, the way the side says.
    EXPECT_NEAR(to_spherical(out).theta - to_spherical(g).theta, c.first_turn * 0.0625f * 0.0625f * half_pi, 1e-5f);
    // Having found a way round, the mode keeps to it for 0.2 s and turns at 200 degrees a second,
    // against 150 for an ordinary run.
    EXPECT_FLOAT_EQ(chase->los_hold, 0.2f);
    EXPECT_FLOAT_EQ(chase->turn_rate_a2, 200.0f);
  }
}

TEST_F(ChaseSight, AProbeMeasuresAlongItsBendAndTheSearchFallsBackToTheLongestView) {
  // A first leg of 0.4 along x and a long second leg from its end. The rules below tell the legs
  // apart by whether a line starts at x = 0.
  const vector3d a(0, 0, 0), b(0.4f, 0, 0), c(0.8f, 0, -7);
  lines.rule = nullptr;
  // A negative result stands for a clear probe; a distance is zero or more.
  EXPECT_EQ(chase->probe_line(a, b, c), -1.0f);
  lines.rule = [](const vector3d& from, const vector3d&, vector3d* hit) {
    if (from.x != 0.0f) return false;
    *hit = vector3d(0.1f, 0, 0);
    return true;
  };
  // Blocked on the first leg, so the distance is counted from the start of the probe and the
  // second leg does not enter.
  EXPECT_NEAR(chase->probe_line(a, b, c), 0.1f, 1e-6f);
  lines.rule = [](const vector3d& from, const vector3d& to, vector3d* hit) {
    if (from.x == 0.0f) return false;
    *hit = vector3d_add_scaled(from, vector3d_unit(vector3d_sub(to, from)), 2.0f);
    return true;
  };
  // The whole first leg plus the part of the second: 0.4 + 2.0.
  EXPECT_NEAR(chase->probe_line(a, b, c), 2.4f, 1e-5f);

  // Every candidate blocked short of the near distance: all sixteen are
  // tried and the one that saw farthest wins (the fifth, k = 2 on the
  // second side).
  lines = line_world();
  int n = 0;
  lines.rule = [&](const vector3d& from, const vector3d& to, vector3d* hit) {
    // The sixth line sees 5 units and the others 1. As none gets past the near distance of 7, the
    // search has to remember the best one while it goes on.
    const float h = ++n == 6 ? 5.0f : 1.0f;
    *hit = vector3d_add_scaled(from, vector3d_unit(vector3d_sub(to, from)), h);
    return true;
  };
  const vector3d g(0, 0, 1);
  const vector3d out = chase->search_clear_direction(true, chase->look_at, g, 7.0f, 7.5f);
  EXPECT_EQ(lines.checked.size(), 16u);
  EXPECT_FALSE(chase->los_probe_hit);
  // The turn grows with the square of the step: (5 x 0.0625) squared is about 0.098 of 90 degrees,
  // or 8.8 degrees.
  const float s2 = (5.0f * 0.0625f) * (5.0f * 0.0625f) * half_pi;
  EXPECT_NEAR(angle_of(out, g), s2, 1e-4f);
  // A hit beyond the near distance stops the search there.
  lines = line_world();
  n = 0;
  lines.rule = [&](const vector3d& from, const vector3d& to, vector3d* hit) {
    // 7.2 is past the near distance of 7 but short of the far one of 7.5. The third line is still
    // blocked, yet good enough to end the search.
    const float h = ++n == 3 ? 7.2f : 1.0f;
    *hit = vector3d_add_scaled(from, vector3d_unit(vector3d_sub(to, from)), h);
    return true;
  };
  chase->search_clear_direction(true, chase->look_at, g, 7.0f, 7.5f);
  EXPECT_EQ(lines.checked.size(), 3u);
}

// ---- manual control ----

TEST_F(Chase, AManualLookHoldsUntilTheHeroMovesThenOneAndAHalfSecondsMore) {
  // Captured by reference in the patch, so an assignment further down reaches the mode with the
  // next frame's read.
  float stick = 0.0f;
  int32_t state = hero_state_standing;
  chase->patch = [&](chase_hero_view& v) {
    v.movement_magnitude = stick;
    // The release of the pitch looks at this frame's state and the last one's. Setting both makes
    // the landing count at once.
    v.state = v.last_frame_state = state;
  };
  start_at(vector3d(0.0f, 0.4f, -7.2f), vector3d(0.0f, 0.4f, 0.0f));
  // Straight after a start the view is not the player's yet.
  chase->manual_look(vector3d(1.0f, 0.0f, 0.0f), false);
  EXPECT_FALSE(chase->is_manual_active(false));
  run(0.3f);
  chase->manual_look(vector3d(1.0f, 0.0f, 0.0f), false);
  ASSERT_TRUE(chase->is_manual_active(false));
  // Much longer than the 1.5 s hold, which does not start to run down until the stick moves.
  run(10.0f);
  EXPECT_TRUE(chase->is_manual_active(false)) << "standing still: held";
  EXPECT_NEAR(vector3d_dot(vector3d_unit(plane_project(chase->direction, vector3d(0, 1, 0))), vector3d(1, 0, 0)), 1.0f,
              1e-4f);
  stick = 0.5f;
  // 1.4 s is just short of the hold and the next 0.2 s passes it. The pitch goes in the same
  // stretch, since its own hold started with the same movement.
  run(1.4f);
  EXPECT_TRUE(chase->is_manual_active(false));
  EXPECT_TRUE(chase->is_manual_active(true));
  run(0.2f);
  EXPECT_FALSE(chase->is_manual_active(false));
  EXPECT_FALSE(chase->is_manual_active(true));

  // Moving off into a jump: the pitch waits for the landing, then 0.1 s.
  stick = 0.0f;
  chase->manual_look(vector3d(0.0f, 0.0f, 1.0f), false);
  ASSERT_TRUE(chase->is_manual_active(true));
  state = hero_state_jump;
  stick = 0.5f;
  // Two seconds outlast the yaw's 1.5 s hold. The pitch started to wait when the stick moved in
  // the air, so its time does not run until the landing.
  run(2.0f);
  EXPECT_FALSE(chase->is_manual_active(false));
  EXPECT_TRUE(chase->is_manual_active(true)) << "still in the air";
  state = hero_state_standing;
  // The hold after landing is 0.1 s, three frames. Two frames leave about a third of it, and the
  // three that follow are clearly past its end.
  run(2 * frame);
  EXPECT_TRUE(chase->is_manual_active(true));
  run(3 * frame);
  EXPECT_FALSE(chase->is_manual_active(true)) << "0.1 s after landing";
}

TEST_F(Chase, ScriptedPitchAndLookSetTheManualPitch) {
  start_at(vector3d(0.0f, 0.4f, -7.2f), vector3d(0.0f, 0.4f, 0.0f));
  // Gets the surface timer past 0.25 s; before that the calls below would store their pitch
  // without making it active.
  run(0.3f);
  chase->set_pitch_degrees(100.0f);
  EXPECT_NEAR(chase->manual_pitch, 85.0f * deg, 1e-5f);
  EXPECT_TRUE(chase->is_manual_active(true));
  // Straight along x from the look-at point, so the angle is zero and what remains is the default
  // pitch that the non-3D form adds.
  chase->manual_look_at_target(vector3d_add(chase->get_look_at(), vector3d(5.0f, 0.0f, 0.0f)), false);
  EXPECT_NEAR(chase->manual_pitch, chase->get_default_pitch(), 1e-6f) << "level point, not 3D";
  // The offset is 5 long, so its upward share is 0.6 and its level share 0.8. These are the sine
  // behind the pitch and the length left in the direction.
  chase->manual_look_at_target(vector3d_add(chase->get_look_at(), vector3d(0.0f, 3.0f, 4.0f)), true);
  EXPECT_NEAR(chase->manual_pitch, std::asin(0.6f), 1e-5f);
  expect_near(chase->manual_direction, vector3d(0.0f, 0.0f, 0.8f), 1e-5f, "level part kept unnormalised");
  // Stick input over an edge changes nothing.
  chase->manual_yaw_active = chase->manual_pitch_active = false;
  // Both flags were dropped first, since begin_manual_control refuses a new view over an edge but
  // does not end one already held.
  chase->surface_state = chase_surface_edge_turn;
  chase->manual_yaw(frame, 1.0f);
  chase->manual_pitch_input(frame, 1.0f);
  EXPECT_FALSE(chase->is_manual_active(false));
  EXPECT_FALSE(chase->is_manual_active(true));
}

TEST_F(Chase, AViewResetTurnsBackToTheHerosFacingQuickly) {
  start_at(vector3d(-7.2f, 0.4f, 0.0f), vector3d(0.0f, 0.4f, 0.0f));  // looking along +x
  run(0.5f);
  // Without the reset this would hold the view along +x for as long as the hero stands still, so
  // the turn below also proves that the hold was dropped.
  chase->manual_look(vector3d(1, 0, 0), false);
  chase->reset_view();
  EXPECT_FALSE(chase->is_manual_active(false));
  expect_near(chase->reset_facing, vector3d(0, 0, 1), 1e-5f);
  // The length of the pause that reset_view starts, during which the heading turns to the captured
  // facing at 1000 degrees a second. The 90 degrees must be all but done by its end.
  run(0.4f);
  const vector3d level = vector3d_unit(plane_project(chase->direction, vector3d(0, 1, 0)));
  EXPECT_LT(angle_of(level, vector3d(0, 0, 1)), 5.0f * deg);
}

// ---- activation ----

TEST_F(Chase, ActivationFromAnotherChaseModeDoesNotMoveTheCamera) {
  start_at(vector3d(0.0f, 3.0f, -7.2f), vector3d(0.0f, 0.4f, 0.0f));
  run(3.0f);
  // The same class under another id, on the same camera, so a difference after the switch comes
  // from the activation and not from another mode's rules.
  auto* other = new test_chase(cam, camera_mode_id_chase_combat);
  cam->install_mode(other);
  const vector3d before = chase->get_camera_position();
  other->activate(chase);
  // Exact, because the position is to be taken over and not worked out again. The first frame
  // afterwards may move the camera by no more than a thousandth.
  expect_near(other->get_camera_position(), before, 0.0f, "inherited");
  other->frame_advance(frame);
  expect_near(other->get_camera_position(), before, 1e-3f, "first frame");
  EXPECT_NEAR(other->pitch.value, chase->pitch.value, 1e-4f);
}

// ---- collision ----

class ChaseKit : public Chase {
 protected:
  void SetUp() override {
    Chase::SetUp();
    // Made once the world is up, and let go in TearDown before the world is taken down.
    kit = std::make_unique<camera_kit>();
    ASSERT_TRUE(kit->ok());
  }
  void TearDown() override {
    kit.reset();
    Chase::TearDown();
  }
  std::unique_ptr<camera_kit> kit;
};

TEST_F(ChaseKit, TheCameraStaysAQuarterInFrontOfTheWallAndTheLookAtPointMovesWithIt) {
  namespace l = camera_kit_layout;
  // With the camera 0.1 in front, the line to it is clear and the sphere finds the wall; both
  // points then move by 0.15. Behind the wall the camera comes back 3.25 but the look-at point
  // moves only 0.25. Two units away, even the sphere is clear.
  struct {
    const char* what;
    float camera_z;
    int32_t result;
    float camera_after, look_after;
  } cases[] = {
      {"0.1 in front of the wall", l::wall_face_z - 0.1f, 7, l::wall_face_z - 0.25f, 15.0f - 0.15f},
      {"behind the wall", l::wall_face_z + 3.0f, 7, l::wall_face_z - 0.25f, 15.0f - 0.25f},
      {"clear", l::wall_face_z - 2.0f, 0, l::wall_face_z - 2.0f, 15.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Made anew for each row, because collide changes both points in place.
    vector3d position(0.0f, 2.0f, c.camera_z), look(0.0f, 2.0f, 15.0f);
    EXPECT_EQ(chase->collide(position, look), c.result);
    expect_near(position, vector3d(0.0f, 2.0f, c.camera_after), 1e-3f, "camera");
    expect_near(look, vector3d(0.0f, 2.0f, c.look_after), 1e-3f, "look-at point");
  }
  // Through the wall entity, whose geometry lets cameras pass, nothing is
  // moved.
  vector3d position(0.0f, 1.0f, l::wall_entity_face_z - 3.0f), look(0.0f, 1.0f, -15.0f);
  // A result of 0 says nothing was moved, although the camera lies beyond the wall entity as seen
  // from the look-at point.
  EXPECT_EQ(chase->collide(position, look), 0);
  expect_near(position, vector3d(0.0f, 1.0f, l::wall_entity_face_z - 3.0f), 0.0f, "camera kept");
}

// ---- wall lock and up vector ----

TEST_F(Chase, TheWallLockFollowsTheHerosState) {
  struct {
    const char* what;
    int32_t state;
    // The lock before the update, the owner's wall up, a tracked hero facing steeply upwards, and
    // an anchor of kind 11. Rows that differ only in the first show which states keep a lock
    // without being able to start one.
    bool before, wall_up, tracked_vertical, anchor_11;
    uint32_t standing_flags;
    bool after;
  } cases[] = {
      {"crawl locks", hero_state_crawl, false, false, false, false, 0, true},
      {"wall evade locks", hero_state_wall_evade, false, false, false, false, 0, true},
      {"blocking with flag 8 locks", hero_state_blocking, false, false, false, false, 0x8, true},
      {"blocking without it unlocks", hero_state_blocking, true, false, false, false, 0, false},
      {"blocking with the wall up keeps", hero_state_blocking, true, true, false, false, 0, true},
      {"wall sprint facing up locks", hero_state_wall_sprint, false, false, true, false, 0, true},
      {"wall grind on an anchor of kind 11 locks", hero_state_wall_grind, false, false, false, true, 0, true},
      {"wall sprint otherwise unchanged", hero_state_wall_sprint, false, false, false, false, 0, false},
      {"wall sprint keeps a lock", hero_state_wall_sprint, true, false, false, false, 0, true},
      {"standing unlocks", hero_state_standing, true, false, false, false, 0, false},
      {"standing with the wall up keeps", hero_state_standing, true, true, false, false, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    chase->patch = [&](chase_hero_view& v) {
      v.state = c.state;
      v.wall_up_active = c.wall_up;
      v.mission_tracked = c.tracked_vertical;
      // Faces about 53 degrees above the level. It is paired with mission_tracked because the row
      // tests the two together.
      if (c.tracked_vertical) v.z_axis = vector3d(0.0f, 0.8f, 0.6f);
      v.on_surface = v.anchor_present = c.anchor_11;
      v.anchor_kind = c.anchor_11 ? 11 : 0;
      v.has_standing = c.standing_flags != 0;
      v.standing_flags = c.standing_flags;
    };
    chase->read_hero(chase->hero);
    // The lock is carried from frame to frame, so the row sets it after the read and just before
    // the update that may change it.
    chase->wall_lock = c.before;
    chase->update_wall_lock();
    EXPECT_EQ(chase->wall_lock, c.after);
  }
}

TEST_F(Chase, TheUpVectorLeansToTheAnchorOrTheWallUpOnlyWithTheLock) {
  // At right angles to the facing used for the anchor below, (0, 1, 1), as set_from_facing_up
  // needs to give back this very up vector.
  const vector3d anchor_up = vector3d_unit(vector3d(0.0f, 1.0f, -1.0f));
  const vector3d wall_up(-1.0f, 0.0f, 0.0f);
  struct {
    const char* what;
    bool anchored, lock;
    int32_t state, jump_kind;
    vector3d expected;
  } cases[] = {
      {"locked on an anchor: the anchor's up", true, true, hero_state_crawl, 0, anchor_up},
      {"locked without an anchor: the wall up", false, true, hero_state_crawl, 0, wall_up},
      {"wall up without the lock: world up", false, false, hero_state_standing, 0, {0, 1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    chase->patch = [&](chase_hero_view& v) {
      v.state = c.state;
      v.jump_kind = c.jump_kind;
      // Active in all three rows, so the last one shows that a wall up without the lock does not
      // tilt the view.
      v.wall_up_active = true;
      v.wall_up = wall_up;
      v.on_surface = v.has_surface_anchor = v.anchor_present = c.anchored;
      v.anchor_kind = 3;
      v.anchor_transforms[0].set_from_facing_up(vector3d_unit(vector3d(0.0f, 1.0f, 1.0f)), anchor_up,
                                                vector3d(0, 0, 0));
    };
    start_at(vector3d(0.0f, 2.0f, -7.0f), vector3d(0.0f, 0.4f, 0.0f));
    chase->surface_state = 3;  // on the surface: the lock is the state's own
    // Two seconds of the up steps alone. frame_advance is avoided because it would work out the
    // sub-state and the lock again; the row's lock is put back on each pass for the same reason.
    for (int i = 0; i < 60; ++i) {
      chase->read_hero(chase->hero);
      chase->wall_lock = c.lock;
      chase->update_up_follow();
      chase->update_up(frame);
    }
    expect_near(chase->get_up_vector(), c.expected, 1e-3f);
  }
}

// ---- crawl sub-states ----

TEST_F(Chase, TheCrawlSubStatesRunFromEnteringToAnEdgeTurn) {
  bool wall_up = false, on_surface = false, crawling = false;
  float stick = 0.0f;
  vector3d hero_z(0.0f, 0.0f, 1.0f);
  chase->patch = [&](chase_hero_view& v) {
    v.wall_up_active = wall_up;
    v.wall_up = vector3d(0.0f, 0.0f, -1.0f);
    v.state = hero_state_crawl;
    v.previous_state = hero_state_standing;
    v.on_surface = on_surface;
    v.crawling_on_surface = crawling;
    v.movement_magnitude = stick;
    v.z_axis = hero_z;
    v.y_axis = vector3d(0.0f, 0.0f, -1.0f);
  };
  start_at(vector3d(0.0f, 2.0f, -7.0f), vector3d(0.0f, 0.4f, 0.0f));
  // Nothing holds the hero yet, so the sub-state stays 0 and the timer simply counts up. That
  // count is what later allows a manual look.
  run(0.5f);
  EXPECT_EQ(chase->surface_state, 0);
  EXPECT_NEAR(chase->surface_timer, 0.5f, 1e-4f);

  // The wall up and the surface are set together. Entering loads the timer with 0.3, which then
  // stays unused until the stick moves.
  wall_up = on_surface = true;
  run(frame);
  EXPECT_EQ(chase->surface_state, 1) << "entering";
  EXPECT_FLOAT_EQ(chase->surface_timer, 0.3f);
  // More than three times the 0.3 s, to show that time alone does not end the entering.
  run(1.0f);
  EXPECT_EQ(chase->surface_state, 1) << "waits for the stick";
  stick = 0.5f;
  run(frame);
  EXPECT_EQ(chase->surface_state, 2) << "settling";
  expect_near(chase->surface_up, vector3d(0, 0, -1), 1e-5f, "the hero's up");
  // The settling lasts 0.3 s; the extra frame takes the timer past zero in spite of rounding.
  run(0.3f + frame);
  EXPECT_EQ(chase->surface_state, 3) << "on the surface";
  EXPECT_TRUE(chase->keeps_wall_up());

  crawling = true;
  run(frame);
  EXPECT_EQ(chase->surface_state, 4) << "over the edge";
  // The probe is off for 0.5 s from the edge, counted from this frame on.
  EXPECT_FLOAT_EQ(chase->los_pause, 0.5f - frame);
  crawling = false;
  on_surface = false;
  // The turn ends between 0.1 and 0.2 s after the hero has left the edge. The first run therefore
  // still finds sub-state 4 and the second finds it over.
  run(0.1f);
  EXPECT_EQ(chase->surface_state, 4);
  run(0.1f);
  EXPECT_EQ(chase->surface_state, 3) << "the wall up still holds";

  // A hero facing nearly straight up turns over the edge in sub-state 5.
  on_surface = crawling = true;
  // Its height is 0.995 of its length, against 0 for the level facing used so far. That alone
  // turns the same edge into sub-state 5.
  hero_z = vector3d_unit(vector3d(0.0f, 1.0f, 0.1f));
  run(frame);
  EXPECT_EQ(chase->surface_state, 5);
}

TEST_F(Chase, WithoutTheWallUpTheSubStatesFallBack) {
  struct {
    const char* what;
    // The limit is cos 45 = 0.707. The first row's normalised height is 0.697, about 46 degrees of
    // tilt, and the second's is 0.8, about 37.
    vector3d camera_up;
    int32_t expected;
    float timer;
  } cases[] = {
      {"tilted 45 degrees or more: the edge turn", vector3d_unit(vector3d(0.0f, 0.7f, 0.72f)), 4, 0.15f},
      {"less tilted: back to normal", vector3d_unit(vector3d(0.0f, 0.8f, 0.6f)), 0, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    start_at(vector3d(0.0f, 2.0f, -7.0f), vector3d(0.0f, 0.4f, 0.0f));
    matrix4x4 tilted;
    // The cross product of +x and the tilted up vector is at right angles to both, so the up
    // vector survives in the matrix unchanged.
    tilted.set_from_facing_up(vector3d_cross(vector3d(1, 0, 0), c.camera_up), c.camera_up, vector3d(0, 2, -7));
    cam->set_rel_po(tilted);
    // Set after start_at, since activating the mode sets up its own state. The bare hero reports
    // no wall up, and this is what starts the fall-back.
    chase->surface_state = 3;
    chase->read_hero(chase->hero);
    chase->update_surface_state(frame);
    EXPECT_EQ(chase->surface_state, c.expected);
    EXPECT_NEAR(chase->surface_timer, c.timer, 1e-6f);
  }
  // Entering without the wall up is dropped at once.
  chase->surface_state = 1;
  chase->update_surface_state(frame);
  EXPECT_EQ(chase->surface_state, 0);
}

TEST_F(Chase, AnAnchorOfKind7KeepsTheNormalViewAndSteepAnchorsPushTheCameraClear) {
  int32_t kind = 7;
  // Reads kind by reference, so the change from 7 to 8 further down needs no new patch.
  chase->patch = [&](chase_hero_view& v) {
    v.wall_up_active = true;
    v.state = hero_state_wall_sprint;
    v.on_surface = v.has_surface_anchor = v.anchor_present = true;
    v.anchor_kind = kind;
    v.anchor_transforms[0].set_from_facing_up(vector3d(0, 0, 1), vector3d(0, 1, 0), vector3d(0, 0, 2));
    v.anchor_transforms[1].set_from_facing_up(vector3d(0, 0, 1), vector3d(0, 1, 0), vector3d(3, 0, 2));
  };
  start_at(vector3d(0.0f, 2.0f, 0.0f), vector3d(0.0f, 2.0f, 5.0f));
  // Checked after each frame, so that a brief excursion into another sub-state cannot slip
  // through.
  for (int i = 0; i < 20; ++i) {
    chase->frame_advance(frame);
    ASSERT_EQ(chase->surface_state, 0) << i;
  }

  kind = 8;
  chase->surface_state = 0;
  // The twenty frames may have moved the camera. The pushed point below is worked out from (0, 2,
  // 0), so the camera is put back there.
  cam->set_rel_po(matrix4x4_look_at_up(vector3d(0, 2, 0), vector3d(0, 2, 5), vector3d(0, 1, 0)));
  chase->read_hero(chase->hero);
  chase->update_surface_state(frame);
  EXPECT_EQ(chase->surface_state, 5);
  EXPECT_FLOAT_EQ(chase->transition_time, 0.75f);
  // Up by 5 - 2 and across the edge by 5.
  expect_near(chase->transition_to, vector3d(5.0f, 5.0f, 0.0f), 1e-5f, "pushed point");
  // Steps the surface state alone for a little over 0.75 s, so the camera's other motion has no
  // part in the result.
  for (float t = 0.0f; t < 0.75f + frame; t += frame) chase->update_surface_state(frame);
  expect_near(chase->transition_point, chase->transition_to, 1e-5f, "blended over 0.75 s");
  // The pushed point (5, 5, 0) is about 7.3 from the first anchor and 5.7 from the second, so both
  // distances are above 5.
  EXPECT_GE(vector3d_distance(chase->transition_point, vector3d(0, 0, 2)), 5.0f);
  EXPECT_GE(vector3d_distance(chase->transition_point, vector3d(3, 0, 2)), 5.0f);
  EXPECT_EQ(chase->surface_state, 5);
}

TEST_F(Chase, TheHerosUpLeansTheCameraOnlyAsFarAsTheFollowShareSays) {
  // An identity pose: the camera's up is +y and its view runs along z, so the expected vectors can
  // be read off directly.
  const matrix4x4 po = [] {
    matrix4x4 m;
    m.set_identity();
    return m;
  }();
  const vector3d wall(0.0f, 0.0f, -1.0f);
  expect_near(up_toward(wall, 0.0f, po), vector3d(0, 1, 0), 0.0f, "none");
  expect_near(up_toward(wall, 1.0f, po), wall, 0.0f, "all");
  // +y and -z are 90 degrees apart, and half of that is 45, with equal parts of both.
  expect_near(up_toward(wall, 0.5f, po), vector3d(0.0f, std::sqrt(0.5f), -std::sqrt(0.5f)), 1e-5f, "half");
  // Straight down leans across the camera's view.
  const vector3d down = up_toward(vector3d(0.0f, -1.0f, 0.0f), 0.5f, po);
  EXPECT_NEAR(down.y, 0.0f, 1e-5f);
  EXPECT_NEAR(std::fabs(down.z), 1.0f, 1e-5f);

  // In a swing without the wall up the up vector leans a quarter.
  chase->patch = [](chase_hero_view& v) {
    v.state = hero_state_swing;
    v.y_axis = vector3d(0.0f, 0.0f, -1.0f);
  };
  start_at(vector3d(0.0f, 2.0f, -7.0f), vector3d(0.0f, 0.4f, 0.0f));
  run(2.0f);
  EXPECT_FLOAT_EQ(chase->up_follow_percent, 25.0f);
  // 25 percent of the 90 degrees between the world's up and the hero's, so 22.5 degrees.
  EXPECT_NEAR(angle_of(chase->get_up_vector(), vector3d(0, 1, 0)), 0.25f * half_pi, 1e-3f);
}

// ---- the hero as the chase reads him ----

// The kit hero with his own interfaces: the read goes through the player
// interface, the physical and standing interfaces and his animation logic.
class ChaseKitHero : public entity_test::world_fixture {
 protected:
  // Puts a test stick and a scripted animation system in place of the hero's own, so that a test
  // can set what the real read finds. The mode is the plain class with no patch in between.
  void SetUp() override {
    world_fixture::SetUp();
    hero_kit_bind_classes();
    hero = make_test_hero();
    ASSERT_NE(hero->player, nullptr);
    ASSERT_NE(hero->als, nullptr);
    // Remembered so that TearDown can give the hero his own control back before he is destroyed.
    saved_stick = hero->player->axis_controls[0];
    hero->player->axis_controls[0] = &stick;
    hero->als->system = &als.system;
    cam = new quellan_camera(string_hash("HERO_CAM"), hero->entity);
    chase = new camera_mode_chase(cam);
    cam->install_mode(chase);
  }
  void TearDown() override {
    delete cam;
    // The null checks are needed because TearDown also runs when an ASSERT in SetUp has failed
    // half way.
    if (hero != nullptr && hero->player != nullptr) hero->player->axis_controls[0] = saved_stick;
    if (hero != nullptr && hero->als != nullptr) hero->als->system = nullptr;
    hero.reset();
    world_fixture::TearDown();
  }
  std::unique_ptr<test_hero> hero;
  // The hero holds plain pointers to this stick and to the scripted system, so both must stay
  // alive until TearDown has taken them out again.
  player_axis_control stick;
  player_axis_control* saved_stick = nullptr;
  als_stand_in::scripted_system als;
  quellan_camera* cam = nullptr;
  camera_mode_chase* chase = nullptr;
};

TEST_F(ChaseKitHero, TheFrameReadsTheHerosStateMotionHintsAndCameraOverrides) {
  quellan_dvx_player_interface& pi = *hero->player;
  pi.state_id = hero_state_falling;
  pi.previous_state_id = hero_state_jump;
  pi.last_frame_state_id = hero_state_jump;
  pi.set_cam_use_hero_only(true);
  stick.magnitude = 0.6f;
  hero->physical->set_velocity(vector3d(0.0f, -91.0f, 0.0f));
  ASSERT_NE(hero->standing, nullptr);
  // Clearing the two bits does not clear has_standing, which says that the interface was found and
  // not that the hero stands.
  hero->standing->flags &= ~(standing_interface::flag_standing | standing_interface::flag_adv_standing);

  // The flag that read_hero turns into mission_tracked.
  hero->entity->flags2 |= entity_base::flags2_hero;
  // A level camera: the fall is measured along the mode's up.
  cam->set_rel_po(matrix4x4_look_at_up(vector3d(0.0f, 0.4f, -7.2f), vector3d(0.0f, 0.4f, 0.0f),
                                       vector3d(0.0f, 1.0f, 0.0f)));
  chase->activate(nullptr);
  // A reference, so the checks look at the very view that activate has just read.
  const chase_hero_view& v = chase->hero;
  EXPECT_TRUE(v.present);
  EXPECT_EQ(v.state, hero_state_falling);
  EXPECT_EQ(v.previous_state, hero_state_jump);
  EXPECT_EQ(v.last_frame_state, hero_state_jump);
  EXPECT_TRUE(v.cam_use_hero_only);
  EXPECT_FALSE(v.cam_use_anchor);
  EXPECT_FLOAT_EQ(v.movement_magnitude, 0.6f);
  EXPECT_NEAR(v.velocity.y, -91.0f, 1e-4f);
  EXPECT_TRUE(v.has_standing);
  EXPECT_TRUE(v.mission_tracked);
  // The default that read_hero passes in, which stands for a parameter the animation state does
  // not have.
  EXPECT_FLOAT_EQ(v.param_override_fov, -1.0f) << "not given";
  // Falling faster than 90: the near band.
  EXPECT_NEAR(chase->min_distance.target, 4.0f, 1e-5f);
  EXPECT_NEAR(chase->max_distance.target, 4.5f, 1e-5f);

  // The animation state's overrides win over the band and the fall's view.
  als.base.floats[compute_string_hash("cam_override_fov")] = 69.0f;
  als.base.floats[compute_string_hash("cam_override_dist_min")] = 3.0f;
  als.base.floats[compute_string_hash("cam_override_dist_max")] = 3.5f;
  // One frame is enough for exact equality, since the checks read the targets and not the smoothed
  // values that move towards them.
  chase->frame_advance(frame);
  EXPECT_EQ(chase->override_fov_scale, 1.0f);
  EXPECT_EQ(chase->fov_scale.target, 1.0f);
  EXPECT_EQ(chase->min_distance.target, 3.0f);
  EXPECT_EQ(chase->max_distance.target, 3.5f);
}

// On a pole the look-at grows from the point of the pole nearest the hero
// (clamped to its ends), not from the hero or his anchor.
TEST_F(ChaseKitHero, OnAPoleTheLookAtGrowsFromThePolesNearestPoint) {
  quellan_dvx_player_interface& pi = *hero->player;
  anchor_test::entities made;
  // Runs along x from -2 to 2, at height 3 and depth 5. The nearest point therefore has the hero's
  // x, held between those ends, and the bar's own y and z.
  line_anchor* bar = made.line_at({-2.0f, 3.0f, 5.0f}, {2.0f, 3.0f, 5.0f});
  pi.state_id = hero_state_pole_swinging;
  const struct {
    const char* what;
    vector3d hero;
    vector3d expected;
  } rows[] = {
      {"inside the bar", {1.0f, 0.0f, 4.0f}, {1.0f, 3.0f, 5.0f}},
      {"past the far end", {6.0f, 0.0f, 4.0f}, {2.0f, 3.0f, 5.0f}},
  };
  for (const auto& r : rows) {
    hero->entity->set_abs_position(r.hero);
    // The pole swing refers to the bar by handle, and compute_look_at has to find the line through
    // it.
    pi.pole_swing().pole = bar->handle;
    vector3d point, base, offset;
    // The qualified call picks the base class's version, so nothing that the chase adds to the
    // look-at point enters. The second argument receives the point it grows from.
    chase->camera_mode::compute_look_at(point, base, offset);
    EXPECT_NEAR(base.x, r.expected.x, 1e-5f) << r.what;
    EXPECT_NEAR(base.y, r.expected.y, 1e-5f) << r.what;
    EXPECT_NEAR(base.z, r.expected.z, 1e-5f) << r.what;
  }
  // With a handle of zero there is no pole, although the bar itself still exists and the state is
  // still the pole swing.
  pi.pole_swing().pole = 0;
  hero->entity->set_abs_position(vector3d(1.0f, 0.0f, 4.0f));
  vector3d point, base, offset;
  chase->camera_mode::compute_look_at(point, base, offset);
  EXPECT_NE(base.y, 3.0f) << "without a pole the bar is not used";
}

}  // namespace

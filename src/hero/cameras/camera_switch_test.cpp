/*
 * Runs switch_camera and its companion calls against a fake game and compares what the cameras
 * were told to do, in which order, and where they ended up. A fake_game pointer travels as a
 * game*, and view_fake hands the switch pointers into its fields, so whatever the switch writes
 * can be read back directly. Cameras wrapped in logged write their calls as text lines into the
 * game's log, which run empties before a frame. Controls are two maps keyed by slot, reached
 * through input_owner. The debug state, the swap flag, the service table and the request queue
 * outlive a test, so SetUp and TearDown put them back around it.
 */
#include "hero/cameras/camera_switch.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "entity/model/entity_names.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/support/debug_capture.h"
#include "hero/cameras/camera.h"
#include "hero/cameras/scripted/animated_camera.h"
#include "hero/cameras/scripted/tavik_camera.h"
#include "hero/cameras/camera_game_services.h"
#include "hwospc/input/input_mgr.h"

namespace {

// The game as the camera switch sees it.
struct fake_game {
  bool world_running = true;
  bool frame_step_mode = false;
  bool frame_step_once = false;
  bool animated_camera_suppressed = false;
  entity* current = nullptr;  // the game's camera, held as the record holds it
  camera* chase = nullptr;
  entity* station = nullptr;
  vector3d station_last{0, 0, 0};
  // When false, view_fake leaves the hero and the world, tavik and animated cameras out of the
  // view it fills.
  bool has_world = true;
  entity* hero = nullptr;
  camera* world_camera = nullptr;
  camera* tavik = nullptr;
  bool tavik_enabled = false;
  camera* animated = nullptr;
  bool animated_enabled = false;

  // Control levels by slot; a slot that is not in the map reads as 0, so clearing the map releases
  // all the controls at once.
  std::map<int, float> values;
  // Changes of the controls by slot, kept apart from the levels: the scene analyzer and camera
  // placement requests are read from here, the held toggles from values.
  std::map<int, float> deltas;
  std::vector<std::string> log;
  std::vector<std::string> messages;
  std::vector<vector3d> teleports;
};

// Undoes the cast made by CameraSwitch::the_game. It is valid just for pointers that came from
// there, since no real game object stands behind them.
fake_game* fake_of(game* g) { return reinterpret_cast<fake_game*>(g); }

// Fills the view with the addresses of the fake's fields rather than copies, so a camera the
// switch makes current shows up in g.current. Answers false for a null game.
bool view_fake(game* g, camera_game_view* v) {
  fake_game* f = fake_of(g);
  if (f == nullptr) return false;
  *v = camera_game_view{};
  v->world_running = &f->world_running;
  v->frame_step_mode = &f->frame_step_mode;
  v->frame_step_once = &f->frame_step_once;
  v->animated_camera_suppressed = &f->animated_camera_suppressed;
  v->current_camera = &f->current;
  v->chase_camera = &f->chase;
  v->station_entity = &f->station;
  v->station_last_position = &f->station_last;
  if (f->has_world) {
    v->hero = &f->hero;
    v->world_camera = &f->world_camera;
    v->tavik_camera = &f->tavik;
    v->tavik_enabled = &f->tavik_enabled;
    v->animated_camera = &f->animated;
    v->animated_enabled = &f->animated_enabled;
  }
  return true;
}

// The hooks installed in SetUp are lambdas without captures, and those handed an input_mgr or an
// entity have no game to start from, so they find the running test's fake here. SetUp must set it
// before a hook runs.
fake_game* input_owner = nullptr;  // the controls are the running test's

// %g keeps six significant digits and drops trailing zeros, so 0.1f becomes "0.1" and 2.0f becomes
// "2". The expected log lines depend on this form.
std::string number(float f) {
  char text[32];
  snprintf(text, sizeof(text), "%g", f);
  return text;
}

// A camera that writes what is done to it into its game's log.
template <class Base>
class logged : public Base {
 public:
  // Base is built before game_ and label_ are set. Virtual calls made during that time go to
  // Base's own versions, so nothing is logged through an unset pointer.
  template <class... Args>
  logged(fake_game* g, const char* label, Args... args) : Base(args...), game_(g), label_(label) {}
  // The overrides log and do not call Base, so a camera here does not move when advanced. A
  // changed position in a test therefore comes from the switch or from the test's own placement.
  void frame_advance(float dt) override { game_->log.push_back(label_ + " advance " + number(dt)); }
  void on_inactive_frame() override { game_->log.push_back(label_ + " rest"); }
  // Logs the argument and leaves the held state alone; tests that care about holding use set_held
  // and is_held instead.
  void set_hold(bool clear) override { game_->log.push_back(label_ + " hold " + (clear ? "1" : "0")); }
  void update_render_view(bool analyzer) override {
    game_->log.push_back(label_ + " view " + (analyzer ? "1" : "0"));
  }

 private:
  fake_game* game_;
  std::string label_;
};
using plain_camera = logged<camera>;
using follow_camera = logged<game_camera>;
using free_camera = logged<tavik_camera>;
using film_camera = logged<animated_camera>;

// The translation sits in row 3 and the axes stay those of the identity, so the camera's forward
// axis, row 2, points along +z.
matrix4x4 placed_at(float x, float y, float z) {
  matrix4x4 m;
  m.set_identity();
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

vector3d position_of(entity_base* e) {
  vector3d p;
  e->get_abs_position(p);
  return p;
}

class CameraSwitch : public entity_test::world_fixture {
 protected:
  // The world fixture comes up first because the camera and the hero made below are entities that
  // live in it.
  void SetUp() override {
    world_fixture::SetUp();
    debug_cameras = debug_camera_state{debug_camera_state::chase, {0, 0, 0}, false, false};
    user_controls_swapped = false;
    camera_switched_this_frame = false;
    input_owner = &g;
    // Starts from a copy of the installed table, so hooks that are not replaced below keep what
    // they had.
    hero_world_services s = hero_world();
    s.view = view_fake;
    // The two digits are move_camera and then keep_regions: "teleport 01" keeps the camera where
    // it is and keeps the regions.
    s.game_teleport_hero = [](game* gm, const vector3d& p, bool move_camera, bool keep_regions) {
      fake_of(gm)->teleports.push_back(p);
      fake_of(gm)->log.push_back(std::string("teleport ") + (move_camera ? "1" : "0") + (keep_regions ? "1" : "0"));
    };
    s.show_message = [](game* gm, const char* text, float seconds, uint32_t colour) {
      fake_of(gm)->messages.push_back(std::string(text) + " " + number(seconds) + " " + std::to_string(colour));
    };
    s.cancel_hero_velocity = [](entity*) { input_owner->log.push_back("cancel velocity"); };
    s.reset_hero_after_teleport = [](entity*) { input_owner->log.push_back("reset after teleport"); };
    // Looks the slot up with find rather than operator[], so asking for an absent slot does not
    // add it to the map.
    s.control_value = [](input_mgr*, int slot) {
      auto it = input_owner->values.find(slot);
      return it == input_owner->values.end() ? 0.0f : it->second;
    };
    s.control_delta = [](input_mgr*, int slot) {
      auto it = input_owner->deltas.find(slot);
      return it == input_owner->deltas.end() ? 0.0f : it->second;
    };
    hero_world.install(s);

    world_camera = std::make_unique<follow_camera>(&g, "world", string_hash("HERO_CAM"), nullptr);
    hero = std::make_unique<entity>(string_hash("HERO"), 0);
    // The same camera starts as world, current and chase camera. This is why the plain case logs
    // no "world rest" or "world hold": those lines appear when another camera is showing.
    g.world_camera = world_camera.get();
    g.current = world_camera.get();
    g.chase = world_camera.get();
    g.hero = hero.get();
  }
  // Fixture members are destroyed after TearDown has returned, so the cameras and the hero are
  // released by hand here, while the world they were made in still exists. Queued requests go
  // first, as they hold addresses of a test's locals.
  void TearDown() override {
    clear_camera_requests();
    hero_world.reset();
    user_controls_swapped = false;
    debug_cameras = debug_camera_state{debug_camera_state::chase, {0, 0, 0}, false, false};
    cameras.clear();
    world_camera.reset();
    hero.reset();
    world_fixture::TearDown();
  }
  game* the_game() { return reinterpret_cast<game*>(&g); }
  // Empties the log before the call, so it holds one frame's lines. The input manager can be null
  // because the control hooks ignore it.
  void run(float dt) {
    g.log.clear();
    switch_camera(the_game(), nullptr, &dt);
  }
  // The first argument is the log label and the rest go to the camera's constructor. The vector
  // owns the camera through a pointer, so the returned address stays valid when later additions
  // make the vector grow.
  template <class C, class... Args>
  C* add(Args... args) {
    cameras.push_back(std::make_unique<C>(&g, args...));
    return static_cast<C*>(cameras.back().get());
  }
  // Not part of SetUp: several tests check what happens when no camera of this name exists, and
  // they rely on its absence.
  plain_camera* add_user_cam() { return add<plain_camera>("user", string_hash("USER_CAM"), nullptr); }

  fake_game g;
  std::unique_ptr<follow_camera> world_camera;
  std::unique_ptr<entity> hero;
  std::vector<std::unique_ptr<camera>> cameras;
};

using log_lines = std::vector<std::string>;

// The flag must go up even when nothing is done, or the game frame would find it clear and run the
// switch a second time.
TEST_F(CameraSwitch, WithoutAGameOrARunningWorldOnlyTheFlagIsSet) {
  hero_world.reset();
  float dt = 0.5f;
  switch_camera(the_game(), nullptr, &dt);
  EXPECT_TRUE(camera_switched_this_frame);
  EXPECT_TRUE(g.log.empty());

  // Putting back just the view hook separates the second reason to stop from the first: now a game
  // is found, but its world is not running.
  hero_world_services s = hero_world();
  s.view = view_fake;
  hero_world.install(s);
  camera_switched_this_frame = false;
  g.world_running = false;
  run(0.5f);
  EXPECT_TRUE(camera_switched_this_frame);
  EXPECT_TRUE(g.log.empty());
}

TEST_F(CameraSwitch, TheWorldCameraAdvancesAndShowsItsView) {
  run(0.25f);
  EXPECT_EQ(g.log, (log_lines{"world advance 0.25", "world view 0"}));
  // A world without a hero advances its camera twice.
  g.hero = nullptr;
  run(0.25f);
  EXPECT_EQ(g.log, (log_lines{"world advance 0.25", "world advance 0.25", "world view 0"}));
}

TEST_F(CameraSwitch, AdvancingWaitsForTimeAndForTheStepThatWasAskedFor) {
  // Chase stays on the world camera while the current camera is another one, so an advancing frame
  // logs both, the current camera first.
  camera* user = add_user_cam();
  g.current = user;
  struct {
    float dt;
    bool step_mode;
    bool step_once;
    bool advances;
  } cases[] = {
      {0.0f, false, false, false},
      {0.1f, true, false, false},
      {0.1f, true, true, true},
      {0.1f, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dt);
    // Both flags are written again for each row, so a row does not depend on what the previous
    // frame left in them.
    g.frame_step_mode = c.step_mode;
    g.frame_step_once = c.step_once;
    run(c.dt);
    log_lines expected;
    if (c.advances) expected = {"user advance 0.1", "world advance 0.1"};
    // The views are applied every frame, advanced or not.
    for (const char* line : {"world rest", "world hold 0", "user view 0"}) expected.push_back(line);
    EXPECT_EQ(g.log, expected);
  }
}

// Three frames on the same cameras: both switches on, then the animated camera suppressed, then
// both out. Whichever scripted camera wins becomes current and chase camera, and the world camera
// is not advanced but gets the rest and hold calls.
TEST_F(CameraSwitch, TheAnimatedCameraWinsOverTheTavikCameraUnlessSuppressed) {
  auto* film = add<film_camera>("film", string_hash("ANIMATED_CAM"));
  auto* debug_cam = add<free_camera>("free", string_hash("TAVIK_CAM"));
  g.animated = film;
  g.tavik = debug_cam;
  g.animated_enabled = true;
  g.tavik_enabled = true;

  run(0.1f);
  EXPECT_EQ(g.current, film);
  EXPECT_EQ(g.chase, film);
  EXPECT_EQ(film->dirty_frames, 1) << "made current with a raise";
  EXPECT_EQ(g.log, (log_lines{"film advance 0.1", "world rest", "world hold 0", "film view 0"}));

  g.animated_camera_suppressed = true;
  run(0.1f);
  EXPECT_EQ(g.current, debug_cam);
  EXPECT_EQ(g.chase, debug_cam);
  EXPECT_EQ(g.log, (log_lines{"free advance 0.1", "world rest", "world hold 0", "free view 0"}));

  // Neither: the chase camera goes back to the world's camera.
  g.tavik_enabled = false;
  run(0.1f);
  EXPECT_EQ(g.current, world_camera.get());
  EXPECT_EQ(g.chase, world_camera.get());
  // The frame that gives the view back still advances the tavik camera, which was current when it
  // began, before the world camera advances and shows its view.
  EXPECT_EQ(g.log, (log_lines{"free advance 0.1", "world advance 0.1", "world view 0"}));
}

// Normally the chase camera returns to the world's camera when no scripted camera is on. A held
// current camera blocks that, and the return happens in the first frame after it is let go.
TEST_F(CameraSwitch, AHeldCurrentCameraKeepsTheChaseCamera) {
  camera* user = add_user_cam();
  g.current = user;
  g.chase = user;
  user->set_held(true);
  run(0.1f);
  EXPECT_EQ(g.chase, user);
  EXPECT_EQ(g.current, user);
  user->set_held(false);
  run(0.1f);
  EXPECT_EQ(g.chase, world_camera.get());
  EXPECT_EQ(g.current, world_camera.get()) << "the chase camera was the current one";
}

TEST_F(CameraSwitch, WithoutAWorldNothingIsAdvanced) {
  g.has_world = false;
  g.current = nullptr;
  g.chase = nullptr;
  run(0.1f);
  EXPECT_TRUE(g.log.empty());
}

// A switch needs both toggles down with at least one of them newly down. A alone does nothing, B
// added to a held A switches, five more frames with both held do not, and a fresh press of both
// after a release switches back.
TEST_F(CameraSwitch, HoldingOneToggleAndPressingTheOtherSwitchesOnce) {
  camera* user = add_user_cam();
  // Entering user mode from chase copies this view, which is why the user camera is later expected
  // at x 5 and z 7.
  world_camera->set_rel_po(placed_at(5, 6, 7));

  g.values[43] = 1.0f;  // A held
  run(0.1f);
  EXPECT_EQ(debug_cameras.mode, debug_camera_state::chase);

  g.values[44] = 1.0f;  // B pressed
  // With the controls swapped the same buttons come through the other slots.
  g.values[46] = 1.0f;
  // Once user mode swaps the controls, the toggles are read from slots 46 and 47. Had they stayed
  // at 0, the held buttons would look released after the switch and the frames below would not
  // test holding.
  g.values[47] = 1.0f;
  run(0.1f);
  EXPECT_EQ(debug_cameras.mode, debug_camera_state::user);
  EXPECT_TRUE(user_controls_swapped);
  EXPECT_EQ(g.current, user);
  vector3d p = position_of(user);
  EXPECT_FLOAT_EQ(p.x, 5);
  EXPECT_FLOAT_EQ(p.z, 7);
  EXPECT_EQ(g.messages, (log_lines{"New Camera: User Cam 2 4294967295"}));

  for (int i = 0; i < 5; ++i) run(0.1f);
  EXPECT_EQ(debug_cameras.mode, debug_camera_state::user) << "holding both does not switch again";
  EXPECT_EQ(g.messages.size(), 1u);

  // Both released, then pressed together: back to the chase camera.
  g.values.clear();
  // This frame records the released values in previous_toggles; without it the next press would
  // count as a continued hold.
  run(0.1f);
  g.values[46] = 1.0f;
  g.values[47] = 1.0f;
  // Set so that the return to the chase camera can be seen to turn frame stepping off.
  g.frame_step_mode = true;
  run(0.1f);
  EXPECT_EQ(debug_cameras.mode, debug_camera_state::chase);
  EXPECT_FALSE(user_controls_swapped);
  EXPECT_FALSE(g.frame_step_mode);
  EXPECT_EQ(g.current, world_camera.get());
  EXPECT_EQ(g.messages.back(), "New Camera: Chase Cam 2 4294967295");
}

// A press needs the last value strictly below 0.0001 and the new one strictly above it. The
// sequence 0.0001, 0.5 therefore gives none, while 0, 0.5 does.
TEST_F(CameraSwitch, TheThirdToggleGoesFromTheUserToTheEditCamera) {
  camera* user = add_user_cam();
  debug_cameras.mode = debug_camera_state::user;
  user_controls_swapped = true;
  g.current = user;
  user->set_rel_po(placed_at(1, 2, 3));

  g.values[50] = 0.0001f;  // exactly the threshold: not down
  run(0.1f);
  EXPECT_EQ(debug_cameras.mode, debug_camera_state::user);
  g.values[50] = 0.5f;  // nor was it below the threshold: not a press
  run(0.1f);
  EXPECT_EQ(debug_cameras.mode, debug_camera_state::user);

  g.values[50] = 0.0f;
  run(0.1f);
  g.values[50] = 0.5f;
  run(0.1f);
  EXPECT_EQ(debug_cameras.mode, debug_camera_state::edit);
  EXPECT_FALSE(user_controls_swapped);
  EXPECT_EQ(g.current, user);
  EXPECT_EQ(g.messages.back(), "New Camera: Edit Cam 2 4294967295");

  // From the edit camera, A and B go back to the user camera without copying
  // the chase camera's view.
  world_camera->set_rel_po(placed_at(9, 9, 9));
  g.values.clear();
  // Edit mode has undone the swap, so A and B arrive through slots 43 and 44 again.
  g.values[43] = 1.0f;
  g.values[44] = 1.0f;
  run(0.1f);
  EXPECT_EQ(debug_cameras.mode, debug_camera_state::user);
  EXPECT_FLOAT_EQ(position_of(user).x, 1);
}

// The mode changes even though there is no camera to go with it: the current camera stays, no
// message is shown, and the missing name is reported to the debug output. The scene analyzer flag
// behaves the same way.
TEST_F(CameraSwitch, TogglesWithoutTheUserCameraSkipCleanly) {
  debug_capture capture;
  g.values[43] = 1.0f;
  g.values[44] = 1.0f;
  run(0.1f);
  EXPECT_EQ(debug_cameras.mode, debug_camera_state::user);
  EXPECT_EQ(g.current, world_camera.get()) << "nothing to switch to";
  EXPECT_TRUE(g.messages.empty());
  EXPECT_TRUE(capture.contains("no camera named USER_CAM"));

  g.deltas[93] = 1.0f;
  g.deltas[62] = 1.0f;
  run(0.1f);
  EXPECT_TRUE(debug_cameras.scene_analyzer_on);
  EXPECT_TRUE(capture.contains("no camera named SCENE_ANALYZER_CAM"));
  EXPECT_TRUE(capture.contains("no camera named CHASE_CAM"));
}

// The hero lands 4 units along the camera's forward axis: from (10, 0, 0) facing +z that gives x
// 10, z 4. Velocity is cancelled and the hero reset after the move, in that order.
TEST_F(CameraSwitch, TheHeroIsTeleportedInFrontOfTheUserCamera) {
  camera* user = add_user_cam();
  matrix4x4 po = placed_at(10, 0, 0);
  po.m[2][0] = 0;
  po.m[2][2] = 1;  // facing +z
  user->set_rel_po(po);
  debug_cameras.mode = debug_camera_state::user;
  g.current = user;
  g.frame_step_mode = true;
  g.values[66] = 1.0f;
  run(0.1f);
  ASSERT_EQ(g.teleports.size(), 1u);
  EXPECT_FLOAT_EQ(g.teleports[0].x, 10);
  EXPECT_FLOAT_EQ(g.teleports[0].z, 4);
  EXPECT_EQ(g.log[0], "teleport 01");
  EXPECT_EQ(g.log[1], "cancel velocity");
  EXPECT_EQ(g.log[2], "reset after teleport");
  EXPECT_FALSE(g.frame_step_mode);

  // Letting go of the control makes the next frame the first without a teleport. It turns stepping
  // on and clears teleported_in_user_mode, so this happens once per teleport.
  g.values.clear();
  run(0.1f);
  EXPECT_TRUE(g.frame_step_mode) << "the frame after a teleport steps";
  run(0.1f);
  EXPECT_TRUE(g.frame_step_mode);
  EXPECT_FALSE(debug_cameras.teleported_in_user_mode);
}

// Takes away one requirement at a time, first the camera and then the hero. The teleported flag
// must stay clear in both cases, or the following frame would turn stepping on for a teleport that
// did not happen.
TEST_F(CameraSwitch, TeleportWithoutAHeroOrUserCameraSkipsCleanly) {
  debug_cameras.mode = debug_camera_state::user;
  g.values[66] = 1.0f;
  run(0.1f);  // no USER_CAM
  EXPECT_TRUE(g.teleports.empty());
  add_user_cam();
  g.hero = nullptr;
  run(0.1f);
  EXPECT_TRUE(g.teleports.empty());
  EXPECT_FALSE(debug_cameras.teleported_in_user_mode);
}

TEST_F(CameraSwitch, SceneAnalyzerAndUserCameraPlacements) {
  auto* analyzer = add<plain_camera>("analyzer", string_hash("SCENE_ANALYZER_CAM"), nullptr);
  camera* user = add_user_cam();
  // A plain entity is enough here, as just its position is taken. Its x of -3 differs from the
  // world camera's 7, so the checks can tell which of the two was copied.
  entity chase_cam(string_hash("CHASE_CAM"), 0);
  chase_cam.set_rel_po(placed_at(-3, 4, 5));
  world_camera->set_rel_po(placed_at(7, 8, 9));

  g.deltas[93] = 1.0f;
  run(0.1f);
  EXPECT_TRUE(debug_cameras.scene_analyzer_on);
  EXPECT_FLOAT_EQ(position_of(analyzer).x, 7);
  EXPECT_EQ(g.log.back(), "analyzer view 1");

  g.deltas.clear();
  g.deltas[63] = 1.0f;
  run(0.1f);
  EXPECT_FLOAT_EQ(position_of(user).x, -3);
  EXPECT_EQ(g.log.back(), "analyzer view 1") << "still on";

  g.deltas.clear();
  // The analyzer switch compares with exactly 1, so a half delta leaves it on and the next full
  // one turns it off.
  g.deltas[93] = 0.5f;  // only a delta of exactly 1 toggles
  run(0.1f);
  EXPECT_TRUE(debug_cameras.scene_analyzer_on);
  g.deltas[93] = 1.0f;
  run(0.1f);
  EXPECT_FALSE(debug_cameras.scene_analyzer_on);
  EXPECT_EQ(g.log.back(), "world view 0");
}

// The development toggle asks for "CHASE_CAM" with flavour 28, which skips
// the kind test: the hero camera of that name answers flavour 16 (not the
// plain camera's 1) and is still found, without a complaint about its kind.
TEST_F(CameraSwitch, TheUserCameraFindsTheHeroCameraByNameWhateverItsFlavour) {
  camera* user = add_user_cam();
  quellan_camera chase(string_hash("CHASE_CAM"), hero.get());
  // These two checks guard the premise: if the hero camera had the plain camera's flavour, finding
  // it would not show that the kind test is skipped.
  ASSERT_EQ(chase.get_flavor(), 16u);
  ASSERT_NE(chase.get_flavor(), static_cast<uint32_t>(flavor_camera));
  chase.set_rel_po(placed_at(-3, 4, 5));
  debug_capture capture;
  g.deltas[62] = 1.0f;
  run(0.1f);
  EXPECT_FLOAT_EQ(position_of(user).x, -3);
  EXPECT_FLOAT_EQ(position_of(user).z, 5);
  EXPECT_FALSE(capture.contains("CHASE_CAM"));
  EXPECT_FALSE(capture.contains("not a"));
}

// The camera is moved by the station's displacement since the last frame, not placed at it: 100 +
// (3 - 0) = 103. The station's position is then stored, so an unmoved station adds 0 in the next
// frame.
TEST_F(CameraSwitch, TheStationCameraRidesWithTheStationEntity) {
  auto* station_cam = add<plain_camera>("station", string_hash("STATION_CAM"), nullptr);
  station_cam->set_rel_po(placed_at(100, 0, 0));
  entity station(string_hash("STATION"), 0);
  station.set_rel_po(placed_at(3, 0, 0));
  g.station = &station;
  g.station_last = vector3d(0, 0, 0);
  run(0.1f);
  EXPECT_FLOAT_EQ(position_of(station_cam).x, 103);
  EXPECT_FLOAT_EQ(g.station_last.x, 3);
  run(0.1f);  // not moved since
  EXPECT_FLOAT_EQ(position_of(station_cam).x, 103);
}

TEST_F(CameraSwitch, SetCurrentCamera) {
  camera* user = add_user_cam();
  auto* other = add<follow_camera>("other", string_hash("OTHER_CAM"), nullptr);

  // Clears both cameras, so the calls below start without a chase camera and show which of them
  // fills it.
  set_current_camera(the_game(), nullptr, true);
  EXPECT_EQ(g.current, nullptr);
  EXPECT_EQ(g.chase, nullptr);

  set_current_camera(the_game(), user, true);  // not a game camera
  EXPECT_EQ(g.current, user);
  EXPECT_EQ(g.chase, nullptr);
  EXPECT_EQ(user->dirty_frames, 0);

  set_current_camera(the_game(), other, false);
  EXPECT_EQ(g.chase, other);
  EXPECT_EQ(other->dirty_frames, 0);
  // The raise lifts the counter from 0 to 1, while the chase slot, already taken by the other
  // camera, is left alone.
  set_current_camera(the_game(), world_camera.get(), true);
  EXPECT_EQ(g.current, world_camera.get());
  EXPECT_EQ(g.chase, other) << "a chase camera stays";
  EXPECT_EQ(world_camera->dirty_frames, 1);
}

// The blend time acts as the owner's key. After enabling with 5, a request with 4 is too low to
// take over and a release with 4.5 does not match; the release with exactly 5 is accepted.
TEST_F(CameraSwitch, TavikCameraRequests) {
  auto* debug_cam = add<free_camera>("free", string_hash("TAVIK_CAM"));
  g.tavik = debug_cam;
  world_camera->set_rel_po(placed_at(1, 2, 3));
  debug_cam->set_collide(true);

  set_tavik_camera_enabled(the_game(), true, true, 5.0f, 0.5f);
  EXPECT_TRUE(g.tavik_enabled);
  EXPECT_TRUE(is_tavik_camera_enabled(the_game()));
  EXPECT_FLOAT_EQ(debug_cam->control_priority, 5.0f);
  EXPECT_FLOAT_EQ(debug_cam->target_value, 0.5f);
  EXPECT_FALSE(debug_cam->collide);
  EXPECT_FLOAT_EQ(position_of(debug_cam).y, 2) << "took the current camera's view";

  set_tavik_camera_enabled(the_game(), true, false, 4.0f, 0.0f);  // below the owner
  EXPECT_FLOAT_EQ(debug_cam->control_priority, 5.0f);

  set_tavik_camera_enabled(the_game(), false, false, 4.5f, 0.0f);  // not the owner
  EXPECT_TRUE(g.tavik_enabled);

  // Held and moved beforehand, so the release can be seen both to free the camera and, with attach
  // set, to pass its view at x 20 to the world camera.
  debug_cam->set_held(true);
  debug_cam->set_rel_po(placed_at(20, 0, 0));
  set_tavik_camera_enabled(the_game(), false, true, 5.0f, 0.0f);
  EXPECT_FALSE(g.tavik_enabled);
  EXPECT_FALSE(debug_cam->is_held());
  EXPECT_FLOAT_EQ(debug_cam->control_priority, tavik_camera::no_owner);
  EXPECT_FLOAT_EQ(position_of(world_camera.get()).x, 20) << "the world camera took the tavik camera's view";

  // No tavik camera: requests are ignored.
  g.tavik = nullptr;
  set_tavik_camera_enabled(the_game(), true, true, 9.0f, 0.0f);
  EXPECT_FALSE(g.tavik_enabled);
  g.animated_enabled = true;
  EXPECT_TRUE(is_animated_camera_enabled(the_game()));
}

// In user mode there is no falling back to the world camera: a missing USER_CAM makes the call
// fail. The z values 3 and 6 tell which camera answered.
TEST_F(CameraSwitch, ViewPositionFollowsTheDebugCameraMode) {
  world_camera->set_rel_po(placed_at(1, 2, 3));
  vector3d p;
  ASSERT_TRUE(get_view_position(the_game(), &p));
  EXPECT_FLOAT_EQ(p.z, 3);
  debug_cameras.mode = debug_camera_state::user;
  EXPECT_FALSE(get_view_position(the_game(), &p)) << "no USER_CAM";
  add_user_cam()->set_rel_po(placed_at(4, 5, 6));
  ASSERT_TRUE(get_view_position(the_game(), &p));
  EXPECT_FLOAT_EQ(p.z, 6);
}

// A move's shot from an AI job: the freeze, the one advance of its own and
// the animated camera's switch wait in the queue and are applied in order by
// the next switch, on this thread, before the cameras advance.
TEST_F(CameraSwitch, QueuedCameraRequestsApplyInOrderAtTheNextSwitch) {
  // The hook's lambda cannot capture, so it reaches the local vector through a static pointer. The
  // pointer is cleared at the end because the vector dies with the test.
  static std::vector<std::string>* calls = nullptr;
  std::vector<std::string> seen;
  calls = &seen;
  hero_world_services s = hero_world();
  s.game_set_animated_camera = [](game*, bool on, uint32_t focus, float blend, uint32_t source, uint32_t member,
                             bool collide) {
    calls->push_back("animated " + std::to_string(on) + " " + std::to_string(focus) + " " + number(blend) + " " +
                     std::to_string(source) + " " + std::to_string(member) + " " + std::to_string(collide));
  };
  hero_world.install(s);
  auto* shot = add<plain_camera>("shot", string_hash("SHOT_CAM"), nullptr);
  g.current = shot;
  // Its address is the requester's identity; the value is not used.
  const int requester = 0;

  // The order matters: let go, advance, hold again. The advance must fall between the two freezes
  // to reach a camera that is not held.
  queue_camera_request({camera_request::freeze, &requester, false, 0.0f, 0, 0, 0, 0.0f, false});
  queue_camera_request({camera_request::advance, &requester, false, 0.05f, 0, 0, 0, 0.0f, false});
  queue_camera_request({camera_request::freeze, &requester, true, 0.0f, 0, 0, 0, 0.0f, false});
  EXPECT_FALSE(animated_camera_requested(the_game()));
  // The fields are focus 7, source 8, member 9 and blend 0.25, but the hook receives the blend
  // before the source, hence "animated 1 7 0.25 8 9 1".
  queue_camera_request({camera_request::animated, &requester, true, 0.0f, 7, 8, 9, 0.25f, true});
  EXPECT_TRUE(animated_camera_requested(the_game())) << "the queued switch counts before it is applied";
  EXPECT_TRUE(seen.empty());
  EXPECT_FALSE(shot->is_held());

  run(0.1f);
  EXPECT_EQ(seen, (log_lines{"animated 1 7 0.25 8 9 1"}));
  EXPECT_TRUE(shot->is_held());
  ASSERT_GE(g.log.size(), 2u);
  EXPECT_EQ(g.log[0], "shot advance 0.05") << "the request's own advance comes first";
  // The switch still calls frame_advance on a held camera. The fake logs that call, although the
  // camera is held by then.
  EXPECT_EQ(g.log[1], "shot advance 0.1");
  // The hook installed above just records its arguments and leaves animated_enabled false, so with
  // the queue empty the answer falls back to false.
  EXPECT_FALSE(animated_camera_requested(the_game())) << "applied: the game's own state is read again";

  // A queue applied once is empty.
  seen.clear();
  run(0.1f);
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(shot->is_held());
  calls = nullptr;
}

// Two fighters' jobs at once: one holds the camera for its shot (let go,
// advance, hold again, as a move with its own camera does each frame), the
// other, with no shot, lets go every frame. Whatever the interleaving, every
// request arrives whole and the camera ends held for the shot.
TEST_F(CameraSwitch, TwoJobsRequestingAtOnceLeaveTheShotHeld) {
  auto* shot = add<plain_camera>("shot", string_hash("SHOT_CAM"), nullptr);
  g.current = shot;
  // Two separate objects, so the jobs have different addresses and count as two requesters
  // although both values are 0.
  const int hero_state = 0;
  const int other_state = 0;
  // Both orders the two jobs may finish in, one after the other.
  for (bool other_last : {true, false}) {
    if (!other_last) queue_camera_request({camera_request::freeze, &other_state, false, 0.0f, 0, 0, 0, 0.0f, false});
    queue_camera_request({camera_request::freeze, &hero_state, false, 0.0f, 0, 0, 0, 0.0f, false});
    queue_camera_request({camera_request::advance, &hero_state, false, 0.01f, 0, 0, 0, 0.0f, false});
    queue_camera_request({camera_request::freeze, &hero_state, true, 0.0f, 0, 0, 0, 0.0f, false});
    if (other_last) queue_camera_request({camera_request::freeze, &other_state, false, 0.0f, 0, 0, 0, 0.0f, false});
    // With the other job last, the final request in the queue is a release, yet the camera stays
    // held: the shot's own last request was a freeze, and one such requester is enough.
    run(0.1f);
    EXPECT_TRUE(shot->is_held()) << (other_last ? "the other job last" : "the shot's job last");
  }

  constexpr int frames = 50;
  constexpr int per_frame = 20;
  for (int frame = 0; frame < frames; ++frame) {
    std::thread a([&] {
      for (int i = 0; i < per_frame; ++i) {
        queue_camera_request({camera_request::freeze, &hero_state, false, 0.0f, 0, 0, 0, 0.0f, false});
        queue_camera_request({camera_request::advance, &hero_state, false, 0.01f, 0, 0, 0, 0.0f, false});
        queue_camera_request({camera_request::freeze, &hero_state, true, 0.0f, 0, 0, 0, 0.0f, false});
      }
    });
    std::thread b([&] {
      for (int i = 0; i < per_frame; ++i)
        queue_camera_request({camera_request::freeze, &other_state, false, 0.0f, 0, 0, 0, 0.0f, false});
    });
    // Both jobs are joined before the switch runs, so the frame's batch is complete: 20 times
    // three requests from one and 20 from the other, 80 in all.
    a.join();
    b.join();
    run(0.1f);
    int advances = 0;
    // Counts the queued advances by their step of 0.01; the frame's own advance logs 0.1 and is
    // left out. Exactly 20 means none was lost or applied twice.
    for (const std::string& line : g.log) advances += line == "shot advance 0.01" ? 1 : 0;
    ASSERT_EQ(advances, per_frame) << "frame " << frame;
    ASSERT_TRUE(shot->is_held()) << "frame " << frame;
  }

  // With nobody holding it, the camera is let go.
  queue_camera_request({camera_request::freeze, &other_state, false, 0.0f, 0, 0, 0, 0.0f, false});
  // The batch now holds the other job's release and nothing from the shot's job. A hold is weighed
  // within one batch and not remembered from earlier ones, so this release takes effect.
  run(0.1f);
  EXPECT_FALSE(shot->is_held());
}

}  // namespace

// Needs no fixture or fake game, because the request works on the record alone.
TEST(CameraBlendRequest, TakesAndGivesUpTheControlledCameraByItsBlendTime) {
  tavik_camera tavik(string_hash("TAVIK_CAM"));
  bool enabled = false;
  camera_blend_record record{&tavik, 0, &enabled};
  struct step {
    bool enable;
    float time;
    bool enabled_after;
    float blend_time_after;
  };
  const step steps[] = {
      {true, 2.0f, true, 2.0f},                       // free (no owner): taken
      {true, 1.0f, true, 2.0f},                       // below the owner's time: refused
      {false, 3.0f, true, 2.0f},                      // not the owner's time: refused
      {true, 5.0f, true, 5.0f},                       // at or above: taken over
      {false, 5.0f, false, tavik_camera::no_owner},  // the owner gives it up
      {false, tavik_camera::no_owner, false, tavik_camera::no_owner},
  };
  // All steps share one record, so their order is part of the test: the second is refused because
  // the first left the time at 2. The last one matches no_owner exactly and is accepted without
  // changing anything.
  for (const step& s : steps) {
    camera_blend_request(record, s.enable, s.time);
    EXPECT_EQ(enabled, s.enabled_after) << s.enable << " " << s.time;
    // An exact comparison fits here: the time is stored as given, and giving the camera up depends
    // on the same exact match.
    EXPECT_EQ(tavik.control_priority, s.blend_time_after) << s.enable << " " << s.time;
  }
  // Without a controller the request must leave the flag alone; it is still false from the last
  // step, and a time of 9 would otherwise have taken a free camera.
  camera_blend_record none{nullptr, 0, &enabled};
  camera_blend_request(none, true, 9.0f);
  EXPECT_FALSE(enabled);
}

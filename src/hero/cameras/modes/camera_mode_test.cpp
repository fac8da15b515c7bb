/*
 * Exercises the camera modes' shared behaviour and vector maths against a scripted world. The
 * fixture installs stand_in_line and stand_in_safety in the hero_world table, and both take their
 * answers from the global world, which a test fills in before calling the code under test. Lines
 * checked on the way are recorded there, so tests can assert on the search order as well as on the
 * result. The CameraModeMath tests need no entities and use plain TEST.
 */
#include "hero/cameras/modes/camera_mode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/math/scalar/fast_math.h"
#include "core/math/smoothing/vector_corrector.h"
#include "entity/model/entity_test_support.h"
#include "hero/cameras/camera.h"
#include "hero/cameras/modes/camera_clear_position.h"
#include "hero/cameras/modes/camera_mode_math.h"
#include "hero/cameras/modes/camera_mode_services.h"

namespace {

// The world as the stand-in line check sees it: lines are blocked unless a
// rule clears them; every checked line is recorded.
struct line_world {
  // Kept in call order, so an index into checked is also the position in the search.
  struct line {
    vector3d from, to;
  };
  std::vector<line> checked;
  // With these defaults every line is blocked: no test starts a line above 1e9, and clear_from_set
  // is false. A test then opens just the lines it wants.
  bool block_all = true;
  // A candidate counts as clear when its start lies above this height.
  float clear_above = 1e9f;
  vector3d hit{0.0f, 0.0f, 0.0f};
  vector3d normal{0.0f, 1.0f, 0.0f};
  int safety_moves_left = 0;
  // Lines that start exactly here are clear.
  bool clear_from_set = false;
  vector3d clear_from{0.0f, 0.0f, 0.0f};
};
line_world world;

// Records the line before deciding, so clear lines are counted too. Any one of the three rules
// clears a line: block_all off, a start strictly above clear_above, or a start exactly equal to
// clear_from. The hit and normal are written only for a blocked line, and either pointer may be
// null.
bool stand_in_line(const vector3d& from, const vector3d& to, vector3d* hit, vector3d* normal) {
  world.checked.push_back({from, to});
  const bool from_clear = world.clear_from_set && from.x == world.clear_from.x && from.y == world.clear_from.y &&
                          from.z == world.clear_from.z;
  const bool blocked = world.block_all && !(from.y > world.clear_above) && !from_clear;
  if (blocked) {
    if (hit != nullptr) *hit = world.hit;
    if (normal != nullptr) *normal = world.normal;
  }
  return blocked;
}

// Returns true when it has moved the point, which the search takes as a reason to reject the
// candidate. safety_moves_left is the number of such rejections still to hand out; at 0 the point
// is left alone.
bool stand_in_safety(quellan_camera*, vector3d* p) {
  if (world.safety_moves_left <= 0) return false;
  --world.safety_moves_left;
  p->y += 1.0f;
  return true;
}

// A tolerance of 0 demands exact equality, which tests use where a value should be passed through
// rather than computed.
void expect_near(const vector3d& v, const vector3d& e, float tolerance, const char* what) {
  EXPECT_NEAR(v.x, e.x, tolerance) << what;
  EXPECT_NEAR(v.y, e.y, tolerance) << what;
  EXPECT_NEAR(v.z, e.z, tolerance) << what;
}

// The smallest concrete mode: it leaves collide, compute_look_at and configure_correctors as
// camera_mode has them, so calls to those test the base class. The manual flag lets a test switch
// manual control directly, whatever argument is_manual_active receives.
class plain_mode : public camera_mode {
 public:
  using camera_mode::camera_mode;
  int32_t get_mode_id() const override { return camera_mode_id_chase; }
  vector3d get_camera_position() override { return vector3d(0.0f, 0.0f, 0.0f); }
  bool manual = false;
  bool is_manual_active(bool) override { return manual; }
};

class CameraMode : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    // The world is global and would otherwise carry one test's rules and recorded lines into the
    // next.
    world = line_world();
    // Starts from a copy of the current table, so services other than the two replaced here keep
    // working.
    hero_world_services s = hero_world();
    s.camera_line_blocked = stand_in_line;
    s.safety_test_moves = stand_in_safety;
    hero_world.install(s);
    hero = new entity(string_hash("HERO"), 0);
    matrix4x4 at;
    at.set_identity();
    // Row 3 of the matrix holds the translation, so the hero stands at (10, 2, -4); the look-at
    // and free static tests below count on these numbers.
    at.m[3][0] = 10.0f, at.m[3][1] = 2.0f, at.m[3][2] = -4.0f;
    hero->set_rel_po(at);
    cam = new quellan_camera(string_hash("HERO_CAM"), hero);
  }
  void TearDown() override {
    // The camera was built on the hero, so it goes first, and the services stay installed until
    // both are gone.
    delete cam;
    delete hero;
    hero_world.reset();
    world_fixture::TearDown();
  }

  entity* hero = nullptr;
  quellan_camera* cam = nullptr;
};

// With the camera 8 units from the look-at point, the first 24 candidates lie at radius 5 and the
// next 24 at 5 * 1.25 = 6.25. All are blocked, so the whole search is recorded.
TEST_F(CameraMode, TheSearchTriesRadiiFiveAndSixAndAQuarterNeverFarther) {
  const vector3d look_at(0.0f, 1.0f, 0.0f);
  const vector3d position(8.0f, 1.0f, 0.0f);
  world.hit = vector3d(3.0f, 1.0f, 0.0f);
  find_clear_position(cam, position, look_at);
  // 48 candidate lines, then the direct line from look_at to the camera.
  ASSERT_EQ(world.checked.size(), 49u);
  for (size_t i = 0; i < 48; ++i) {
    const float r = vector3d_distance(world.checked[i].from, look_at);
    EXPECT_NEAR(r, i < 24 ? 5.0f : 6.25f, 1e-4f) << i;
    expect_near(world.checked[i].to, look_at, 0.0f, "towards the look-at point");
  }
  // The first candidate is 15 degrees above the camera's direction.
  const vector3d first = vector3d_sub(world.checked[0].from, look_at);
  EXPECT_NEAR(first.y, 5.0f * std::sin(0.2617994f), 1e-4f);
  EXPECT_NEAR(first.x, 5.0f * std::cos(0.2617994f), 1e-4f);
  expect_near(world.checked[48].from, look_at, 0.0f, "direct line");
}

TEST_F(CameraMode, AllBlockedLeavesTheCameraHalfAUnitInFrontOfTheSurface) {
  const vector3d look_at(0.0f, 1.0f, 0.0f);
  world.hit = vector3d(3.0f, 1.0f, 0.0f);
  const vector3d out = find_clear_position(cam, vector3d(8.0f, 1.0f, 0.0f), look_at);
  // The direct line hits at x = 3 and the look-at point is at x = 0, so backing off 0.5 toward it
  // gives 2.5.
  expect_near(out, vector3d(2.5f, 1.0f, 0.0f), 1e-5f, "0.5 toward the hero");
  // Camera on the look-at point: still a finite answer.
  const vector3d same = find_clear_position(cam, look_at, look_at);
  EXPECT_TRUE(std::isfinite(same.x) && std::isfinite(same.y) && std::isfinite(same.z));
}

// The camera is 4 units away here, so the first ring has radius 4 rather than 5. One safety move
// is available: it uses up the candidate 15 degrees up, and the one at 30 degrees is taken at (0,
// 2, -3.46).
TEST_F(CameraMode, TheFirstClearCandidateTheSafetyTestLeavesAloneIsTaken) {
  const vector3d look_at(0.0f, 0.0f, 0.0f);
  const vector3d position(0.0f, 0.0f, -4.0f);
  world.clear_above = 0.0f;  // only candidates above the look-at point are clear
  world.safety_moves_left = 1;
  const vector3d out = find_clear_position(cam, position, look_at);
  // The first (15 degrees up) was moved by the safety test; the next clear
  // one up is the radius-4 candidate 30 degrees up (the 15-degree-down and
  // the two side ones lie level or below).
  const float a = 2 * 0.2617994f;
  expect_near(out, vector3d(0.0f, 4.0f * std::sin(a), -4.0f * std::cos(a)), 1e-4f, "30 degrees up");
  // A clear direct line with every candidate blocked keeps the position.
  world = line_world();
  world.clear_from_set = true;
  // Only the direct line starts at the look-at point; the candidates start out on their rings and
  // stay blocked.
  world.clear_from = look_at;
  expect_near(find_clear_position(cam, position, look_at), position, 0.0f, "direct line clear");
}

TEST_F(CameraMode, CollideClassesTheSurfaceBetweenCameraAndHero) {
  plain_mode mode(cam);
  matrix4x4 po;  // the camera at the origin looking along +z
  po.set_identity();
  cam->set_rel_po(po);
  // The first two rows differ only in the normal's sign. The last two share a normal and differ
  // only in whether the hit lies in front of the camera (z = 1) or behind it (z = -1), so the
  // position of the hit must decide between them.
  const struct {
    const char* what;
    vector3d normal, hit;
    int32_t kind;
  } rows[] = {
      {"floor", {0, 1, 0}, {0, 0, 3}, camera_collision_floor},
      {"ceiling", {0, -1, 0}, {0, 0, 3}, camera_collision_ceiling},
      {"wall on the view line", {0, 0, -1}, {0.5f, 0, 3}, camera_collision_wall_on_view_line},
      {"wall ahead to the side", {-1, 0, 0}, {2, 0, 1}, camera_collision_wall_ahead},
      {"wall behind to the side", {-1, 0, 0}, {2, 0, -1}, camera_collision_wall_behind},
  };
  for (const auto& r : rows) {
    world = line_world();
    world.normal = r.normal;
    world.hit = r.hit;
    // Declared afresh for each row because collide may move the position it is given.
    vector3d position(0.0f, 0.0f, 0.0f), look_at(0.0f, 0.0f, 6.0f);
    EXPECT_EQ(mode.collide(position, look_at), r.kind) << r.what;
  }
  world.block_all = false;
  vector3d position(1.0f, 2.0f, 3.0f), look_at(0.0f, 0.0f, 6.0f);
  EXPECT_EQ(mode.collide(position, look_at), camera_collision_none);
  EXPECT_EQ(position.x, 1.0f) << "a clear line leaves the position";
}

TEST_F(CameraMode, TheLookAtPointSitsAboveTheHeroAndNeverBelowTheFloorLimit) {
  plain_mode mode(cam);
  vector3d point, base, offset;
  mode.compute_look_at(point, base, offset);
  expect_near(point, vector3d(10.0f, 2.4f, -4.0f), 1e-5f, "0.4 above");
  expect_near(base, vector3d(10.0f, 2.0f, -4.0f), 1e-5f, "base");
  expect_near(offset, vector3d(0.0f, 0.4f, 0.0f), 1e-5f, "offset");
  // The hero's point at 2.4 is now below the floor limit, so the limit of 5.0 + 0.3 wins.
  cam->floor_height = 5.0f;
  mode.compute_look_at(point, base, offset);
  EXPECT_FLOAT_EQ(point.y, 5.3f) << "floor plus the collision radius";
  EXPECT_FLOAT_EQ(mode.get_look_at().y, 5.3f);
}

TEST_F(CameraMode, CorrectorRatesFollowManualControl) {
  plain_mode mode(cam);
  vector_corrector_axis look_at, position;
  // A non-zero velocity serves as the marker for snapping: it survives the first call and must be
  // zero after the manual one.
  look_at.velocity = vector3d(1.0f, 0.0f, 0.0f);
  mode.configure_correctors(&look_at, &position);
  EXPECT_EQ(look_at.axis_stiffness, 350.0f);
  EXPECT_EQ(look_at.axis_friction, 5.0f);
  EXPECT_EQ(position.stiffness, 250.0f);
  EXPECT_EQ(look_at.velocity.x, 1.0f) << "not snapped";
  mode.manual = true;
  mode.configure_correctors(&look_at, &position);
  EXPECT_EQ(look_at.velocity.x, 0.0f) << "snapped";
  EXPECT_EQ(look_at.axis_stiffness, 300.0f);
  EXPECT_EQ(position.axis_stiffness, 250.0f);
  EXPECT_EQ(position.friction, 15.0f);
}

// No frame update runs between set_position and the reads, so the camera's transform must be
// written by set_position itself. The camera is 10 units from the hero along +z, hence the facing
// of (0, 0, -1).
TEST_F(CameraMode, FreeStaticPlacesTheCameraInTheSameCallLookingAtTheHero) {
  auto* fs = static_cast<camera_mode_freestatic*>(cam->mode(camera_mode_id_freestatic));
  ASSERT_NE(fs, nullptr);
  EXPECT_FALSE(fs->uses_collision());
  fs->set_position(vector3d(10.0f, 2.0f, 6.0f));
  const matrix4x4& po = *cam->world_po;
  EXPECT_FLOAT_EQ(po.m[3][2], 6.0f);
  expect_near(vector3d(po.m[2][0], po.m[2][1], po.m[2][2]), vector3d(0.0f, 0.0f, -1.0f), 1e-5f, "faces the hero");
  expect_near(vector3d(po.m[1][0], po.m[1][1], po.m[1][2]), vector3d(0.0f, 1.0f, 0.0f), 1e-5f, "level");
  expect_near(fs->get_camera_position(), vector3d(10.0f, 2.0f, 6.0f), 0.0f, "kept");
  expect_near(fs->get_look_at(), vector3d(10.0f, 2.0f, -4.0f), 0.0f, "the hero");
}

TEST(CameraModeMath, SphericalCoordinatesRoundTripAndAZeroVectorIsLevel) {
  // Covers a level-plane angle of zero, a downward vector, mixed signs and straight up, where
  // theta has no unique value but the vector must still come back.
  const vector3d cases[] = {{3, 4, 0}, {0, -2, 5}, {-1, 1, -1}, {0, 7, 0}};
  for (const vector3d& d : cases) {
    const spherical s = to_spherical(d);
    const vector3d back = from_spherical(s.r, s.theta, s.phi);
    expect_near(back, d, 1e-4f, "round trip");
  }
  // A length of 1e-7 counts as zero and must give the level direction, phi = pi / 2, instead of
  // dividing by almost nothing.
  const spherical z = to_spherical(vector3d(0.0f, 1e-7f, 0.0f));
  EXPECT_EQ(z.theta, 0.0f);
  EXPECT_EQ(z.phi, half_pi);
  EXPECT_EQ(to_spherical(vector3d(0.0f, 0.0f, -2.0f)).theta, -half_pi);
  // A ratio rounded just past 1 gives straight up, not NaN.
  const spherical up = to_spherical(vector3d(1e-4f, 3.0f, 0.0f));
  EXPECT_TRUE(std::isfinite(up.phi));
}

TEST(CameraModeMath, RotateTowardIsSignedAndBounded) {
  const vector3d y(0, 1, 0), x(1, 0, 0), z(0, 0, 1);
  // From +z toward +x about +y is positive (y x z = x).
  vector3d r = rotate_toward_about_axis(0.5f, z, x, y, 10.0f);
  expect_near(r, vector3d(std::sqrt(0.5f), 0, std::sqrt(0.5f)), 1e-5f, "half way");
  r = rotate_toward_about_axis(1.0f, z, x, y, 0.1f);
  expect_near(r, vector3d(std::sin(0.1f), 0, std::cos(0.1f)), 1e-5f, "bounded");
  r = rotate_toward_about_axis(1.0f, z, vector3d(-1, 0, 0), y, 0.1f);
  expect_near(r, vector3d(-std::sin(0.1f), 0, std::cos(0.1f)), 1e-5f, "the other way");
}

// At namespace scope so that the captureless lambda in the test can read it.
matrix4x4 view_matrix;

TEST(CameraModeMath, ScreenToWorldCarriesTheUnprojectionThroughTheInverseView) {
  hero_world_services s = hero_world();
  // A simple projection with the screen centre at (320, 240): the centre maps to (0, 0, depth),
  // and the right and top edges lie one depth away from the axis.
  s.render_unproject = [](float x, float y, float depth, vector3d* out) {
    *out = vector3d((x - 320.0f) / 320.0f * depth, (240.0f - y) / 240.0f * depth, depth);
  };
  s.render_view_matrix = [](matrix4x4* out) { *out = view_matrix; };
  scoped_install<hero_world_services> installed(hero_world, s);
  // A camera at (5, 0, 0) turned a quarter to face -x; its view matrix is
  // the inverse of its world transform.
  const matrix4x4 eye = matrix4x4_look_at_up(vector3d(5, 0, 0), vector3d(0, 0, 0), vector3d(0, 1, 0));
  view_matrix.set_identity();
  // The inverse of a rotation is its transpose, and the translation becomes minus the eye position
  // measured along each camera axis. Here the point (3, 0, 0) gets view depth -3 + 5 = 2, matching
  // the first check.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) view_matrix.m[i][j] = eye.m[j][i];
  for (int j = 0; j < 3; ++j)
    view_matrix.m[3][j] = -(eye.m[3][0] * eye.m[j][0] + eye.m[3][1] * eye.m[j][1] + eye.m[3][2] * eye.m[j][2]);
  expect_near(screen_to_world(320.0f, 240.0f, 2.0f), vector3d(3, 0, 0), 1e-5f, "centre");
  // Right of centre is the camera's right, -z here.
  const vector3d right = screen_to_world(640.0f, 240.0f, 2.0f);
  expect_near(right, vector3d(3.0f, 0.0f, 2.0f * eye.m[0][2]), 1e-5f, "right edge");
  EXPECT_GT(screen_to_world(320.0f, 0.0f, 2.0f).y, 1.9f) << "y runs downward";
}

}  // namespace

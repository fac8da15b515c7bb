// The on-foot orientation on a biped: a turn pivots about the planted foot
// (the lower one, or the locked one) and reports the chord the origin moves
// along; level feet, an owner that is no conglomerate, or one without the
// foot bones turn about the origin as the simple orientation does.
#include "anim/mocomp/orientation/simple_orientation_on_foot.h"

#include <cmath>

#include "anim/mocomp/movement/biped_rig_test_support.h"
#include "anim/mocomp/mocomp_rig_test_support.h"

namespace mocomp_test {
namespace {

using als::simple_orientation_on_foot;

constexpr float degree = 0.017453292f;

class on_foot_rig : public rig {
 protected:
  void SetUp() override {
    rig::SetUp();
    plain = owner;
    use_class(simple_orientation_on_foot::mash_class_hash);
    // 720 degrees a second from the first frame: a quarter turn is 7.5 frames.
    params().set_float(h("turn_accel_time"), 0.0f);
    set_vector(als_var::DESIRED_FORWARD_VECTOR, vector3d(1, 0, 0));
    no_root_motion();
  }
  void TearDown() override {
    use_owner(plain);
    body.release();
    rig::TearDown();
  }
  // The logic system's owner from now on (the mocomp built before goes).
  void use_owner(actor* a) {
    destroy();
    owner = a;
    system.owner = a;
  }
  // A biped at the origin facing +z with its feet at these heights.
  void use_biped(biped_rig_options options) {
    use_owner(plain);  // the mocomp goes before the body it turned
    ASSERT_NE(body.load(options), nullptr);
    use_owner(body.get());
    place(vector3d(0, 0, 0), vector3d(0, 0, 1));
  }
  vector3d foot(const char* name) const {
    vector3d p(0, 0, 0);
    EXPECT_TRUE(body.world_position(name, p));
    return p;
  }
  vector3d displacement() const { return po_position(owner->get_motion_record()->delta); }
  // Where `point` goes when turned by `degrees` (right-hand, about +y)
  // about a vertical axis through `pivot`.
  static vector3d turned_about(const vector3d& point, const vector3d& pivot, float degrees) {
    const float c = std::cos(degrees * degree), s = std::sin(degrees * degree);
    const vector3d d = v3_sub(point, pivot);
    return vector3d(pivot.x + d.x * c + d.z * s, point.y, pivot.z - d.x * s + d.z * c);
  }

  biped_rig_test::biped body;
  actor* plain = nullptr;
};

TEST_F(on_foot_rig, InitializeFindsTheFeetOfAConglomerateOwnerOnly) {
  use_biped({});
  auto* m = make<simple_orientation_on_foot>();
  EXPECT_EQ(static_cast<int16_t>(m->r_foot_index), body.index_of("BIP01 R FOOT"));
  EXPECT_EQ(static_cast<int16_t>(m->l_foot_index), body.index_of("BIP01 L FOOT"));
  EXPECT_EQ(m->lock_foot, -1);
  // Other bones by the state's names.
  params().set_hash(h("r_foot_id"), h("BIP01 R HAND"));
  params().set_int(h("lock_foot"), 0);
  m = make<simple_orientation_on_foot>();
  EXPECT_EQ(static_cast<int16_t>(m->r_foot_index), body.index_of("BIP01 R HAND"));
  EXPECT_EQ(m->lock_foot, 0);

  use_owner(plain);
  m = make<simple_orientation_on_foot>();
  EXPECT_EQ(m->r_foot_index, als::mocomp_no_member);
  EXPECT_EQ(m->l_foot_index, als::mocomp_no_member);
}

TEST_F(on_foot_rig, TheTurnPivotsOnTheLowerOrTheLockedFoot) {
  struct row {
    const char* what;
    float left, right;  // foot heights
    int lock;           // "lock_foot"; -2 leaves it unset
    const char* pivot;  // null: about the origin
  } rows[] = {
      {"level feet", 0.08f, 0.08f, -2, nullptr},
      {"within 0.025", 0.08f, 0.1f, -2, nullptr},
      {"right lower", 0.2f, 0.0f, -2, "BIP01 R FOOT"},
      {"left lower", 0.0f, 0.2f, -2, "BIP01 L FOOT"},
      {"level, left locked", 0.08f, 0.08f, 1, "BIP01 L FOOT"},
      {"left lower, right locked", 0.0f, 0.2f, 0, "BIP01 R FOOT"},
      {"level, another lock value", 0.08f, 0.08f, 2, nullptr},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    biped_rig_options o;
    o.left_foot_height = r.left;
    o.right_foot_height = r.right;
    use_biped(o);
    if (r.lock != -2) params().set_int(h("lock_foot"), r.lock);
    make();
    const vector3d pivot = r.pivot ? foot(r.pivot) : vector3d(0, 0, 0);
    const vector3d planted_before = r.pivot ? foot(r.pivot) : vector3d(0, 0, 0);
    owner->reset_motion();
    frame();
    // 24 degrees toward +x: -24 about +y by the right-hand rule is +24 here.
    const vector3d expected = turned_about(vector3d(0, 0, 0), pivot, 24.0f);
    expect_near(position(), expected, 1e-4f);
    expect_near(forward(), vector3d(std::sin(24 * degree), 0, std::cos(24 * degree)), 1e-4f);
    expect_near(displacement(), expected, 1e-4f);
    if (r.pivot) {
      SCOPED_TRACE("the planted foot stays put");
      expect_near(foot(r.pivot), planted_before, 1e-4f);
    }
    params().release();
    params().set_float(h("turn_accel_time"), 0.0f);
  }
}

TEST_F(on_foot_rig, TheReportedDisplacementIsTheChordOfTheArc) {
  biped_rig_options o;
  o.left_foot_height = 0.0f;
  o.right_foot_height = 0.3f;
  use_biped(o);
  make();
  owner->reset_motion();
  // A quarter turn: four frames at 24 degrees (the last one 18); over them
  // the origin walks an arc of radius 0.1 about the left foot.
  const vector3d pivot = foot("BIP01 L FOOT");
  const float radius = std::hypot(pivot.x, pivot.z);
  for (int i = 0; i < 8; ++i) frame();
  expect_near(forward(), vector3d(1, 0, 0), 1e-4f);
  const float chord = 2.0f * radius * std::sin(45.0f * degree);
  EXPECT_NEAR(displacement().length(), chord, 1e-4f);
  expect_near(displacement(), position(), 1e-5f);
  EXPECT_NEAR(v3_sub(position(), pivot).length(), radius, 1e-4f) << "still the same distance from the foot";
}

TEST_F(on_foot_rig, WithoutFeetItTurnsAboutTheOrigin) {
  struct row {
    const char* what;
    bool conglomerate;
    std::vector<std::string> omit;
  } rows[] = {
      {"no conglomerate", false, {}},
      {"no right foot", true, {"BIP01 R FOOT"}},
      {"no left foot", true, {"BIP01 L FOOT"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    if (r.conglomerate) {
      biped_rig_options o;
      o.left_foot_height = 0.0f;
      o.right_foot_height = 0.3f;
      o.omit = r.omit;
      use_biped(o);
    } else {
      use_owner(plain);
      place(vector3d(0, 0, 0), vector3d(0, 0, 1));
    }
    make();
    owner->reset_motion();
    frame();
    expect_near(position(), vector3d(0, 0, 0));
    expect_near(forward(), vector3d(std::sin(24 * degree), 0, std::cos(24 * degree)), 1e-4f);
    expect_near(displacement(), vector3d(0, 0, 0));
  }
}

}  // namespace
}  // namespace mocomp_test

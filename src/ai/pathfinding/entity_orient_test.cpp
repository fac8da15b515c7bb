#include "ai/pathfinding/entity_orient.h"

#include "ai/combat/move_test_support.h"
#include "core/math/matrix4x4.h"

namespace {

using namespace move_test;

class EntityOrient : public fixture {
 protected:
  void SetUp() override {
    combat_kit_options o;
    o.states = scripted_states();
    o.fighters = 1;
    start(o);
  }
  vector3d axis(int r) const {
    const auto& m = kit->fighters[0].body->entity->world_po->m;
    return vector3d(m[r][0], m[r][1], m[r][2]);
  }
};

void expect_near(const vector3d& got, const vector3d& want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
}

TEST_F(EntityOrient, short_axes_keep_the_entity_s_own_and_the_position_stays) {
  entity_base* e = kit->fighters[0].body->entity;
  matrix4x4 m;
  m.set_from_facing_up(vector3d(1, 0, 0), vector3d(0, 0, 1), vector3d(2, 3, 4));  // lying on its back
  e->set_abs_po(m);

  // No up: its own up stays; the forward given is laid against it.
  entity_orient_to(e, vector3d(0, 1, 0), vector3d(0, 0, 0), 0);
  expect_near(axis(1), vector3d(0, 0, 1), "own up kept");
  expect_near(axis(2), vector3d(0, 1, 0), "new forward");
  expect_near(axis(3), vector3d(2, 3, 4), "position kept");

  // No forward, the world's up: upright with the heading it had.
  e->set_abs_po(m);
  entity_orient_to(e, vector3d(0, 0, 0), vector3d(0, 1, 0), 0);
  expect_near(axis(1), vector3d(0, 1, 0), "upright");
  expect_near(axis(2), vector3d(1, 0, 0), "heading kept");
  expect_near(axis(3), vector3d(2, 3, 4), "position kept");
}

}  // namespace

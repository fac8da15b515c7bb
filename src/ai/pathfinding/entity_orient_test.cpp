#include "ai/pathfinding/entity_orient.h"

#include "ai/combat/moves/move_test_support.h"
#include "core/math/matrix4x4.h"
#include "entity/actor/actor.h"
#include "interfaces/physical/physical_interface.h"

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
  entity_orient_to(e, vector3d(0, 1, 0), vector3d(0, 0, 0), false);
  expect_near(axis(1), vector3d(0, 0, 1), "own up kept");
  expect_near(axis(2), vector3d(0, 1, 0), "new forward");
  expect_near(axis(3), vector3d(2, 3, 4), "position kept");

  // No forward, the world's up: upright with the heading it had.
  e->set_abs_po(m);
  entity_orient_to(e, vector3d(0, 0, 0), vector3d(0, 1, 0), false);
  expect_near(axis(1), vector3d(0, 1, 0), "upright");
  expect_near(axis(2), vector3d(1, 0, 0), "heading kept");
  expect_near(axis(3), vector3d(2, 3, 4), "position kept");
}

// A forward along the up falls back to the entity's own; when that is along
// the up too, its own up axis (negated when along) gives a forward across.
TEST_F(EntityOrient, AForwardAlongTheUpFallsBackToTheEntitysOwnAxes) {
  entity_base* e = kit->fighters[0].body->entity;
  struct row {
    const char* what;
    vector3d own_forward, own_up, forward, up;
    vector3d want_forward, want_up;
  };
  const row rows[] = {
      {"both zero: unchanged", {0, 0, 1}, {0, 1, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}},
      {"given along the up: own forward", {0, 0, 1}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 0}},
      {"own forward along too: own down", {0, 1, 0}, {0, 0, -1}, {0, 1, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 0}},
      {"against the up: own up", {0, -1, 0}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 0}},
      {"defaulted and along: own down", {0, 1, 0}, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 1, 0}},
      {"just inside the limit keeps it", {1, 0, 0}, {0, 1, 0}, {0, 0.89f, 0.456f}, {0, 1, 0}, {0, 0, 1}, {0, 1, 0}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    matrix4x4 m;
    m.set_from_facing_up(r.own_forward, r.own_up, vector3d(5, 6, 7));
    e->set_abs_po(m);
    entity_orient_to(e, r.forward, r.up, false);
    expect_near(axis(2), r.want_forward, "forward");
    expect_near(axis(1), r.want_up, "up");
    expect_near(axis(3), vector3d(5, 6, 7), "position");
  }
}

TEST_F(EntityOrient, HeldOrientationsStayUnlessForceOverridesTheLock) {
  actor* a = kit->fighters[0].body->entity;
  matrix4x4 m;
  m.set_from_facing_up(vector3d(0, 0, 1), vector3d(0, 1, 0), vector3d(0, 0, 0));
  const vector3d turned(1, 0, 0);

  // The orientation lock: held without force, overridden with it.
  a->set_abs_po(m);
  a->flags2 |= entity_base::flags2_animation_driven;
  entity_orient_to(a, turned, vector3d(0, 1, 0), false);
  expect_near(axis(2), vector3d(0, 0, 1), "locked");
  entity_orient_to(a, turned, vector3d(0, 1, 0), true);
  expect_near(axis(2), turned, "forced");
  a->flags2 &= ~entity_base::flags2_animation_driven;

  // Running biped physics: held even when forced.
  a->set_abs_po(m);
  physical_interface* pi = create_physical_interface_on_demand(a);
  ASSERT_NE(pi, nullptr);
  pi->flags |= physical_interface::flag_biped_running;
  entity_orient_to(a, turned, vector3d(0, 1, 0), true);
  expect_near(axis(2), vector3d(0, 0, 1), "biped physics");
  pi->flags &= ~physical_interface::flag_biped_running;

  // A synced animation drives it: held even when forced.
  ASSERT_NE(a->anim_controller, nullptr);
  ASSERT_NE(a->anim_controller->controller, nullptr);
  int driver = 0;
  a->anim_controller->set_external_driver(&driver, 0);
  entity_orient_to(a, turned, vector3d(0, 1, 0), true);
  expect_near(axis(2), vector3d(0, 0, 1), "synced");
  a->anim_controller->clear_external_driver();
  entity_orient_to(a, turned, vector3d(0, 1, 0), false);
  expect_near(axis(2), turned, "free again");
}

}  // namespace

// The web pull's timeline, its skipped phases and lost ends, the line it
// draws, the line made by a job waiting for the main thread, and the two
// object placements.

#include "ai/civilian/carry/web_pull.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "ai/civilian/carry/carry_main_thread.h"
#include "ai/civilian/carry/std_carry_inode.h"
#include "ai/framework/states/bases/ai_damage_services.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"
#include "entity/polytube/polytube.h"
#include "interfaces/manip/manip_obj_interface.h"

namespace {

vector3d where(const entity_base* e) {
  vector3d at;
  e->get_abs_position(at);
  return at;
}

vector3d line_point_world(const polytube* line, int i) {
  vector3d at;
  line->get_abs_position(at);
  return vector3d_add(at, line->geometry.points[i]);  // the line is never turned
}

class WebPull : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    holder = std::make_unique<entity>();
    object = std::make_unique<entity>();
    holder->set_abs_position(vector3d(0.0f, 1.0f, 0.0f));
    object->set_abs_position(vector3d(4.0f, 1.0f, 0.0f));
  }
  void TearDown() override {
    holder.reset();
    object.reset();
    world_fixture::TearDown();
  }
  std::unique_ptr<entity> holder;
  std::unique_ptr<entity> object;
};

// Shoot 0.25 s, pull 0.4 s: half way out at 0.125; at 0.45 the object sits
// at the midpoint of the hand and where it was when that update began; from
// 0.65 the line is gone and the object stays.
TEST_F(WebPull, ShootsThenPullsThenLetsGo) {
  web_pull pull(holder.get(), object.get(), web_pull_shoot_time, web_pull_pull_time);
  ASSERT_NE(pull.line, nullptr);
  EXPECT_FLOAT_EQ(pull.elapsed, 0.01f);
  EXPECT_FLOAT_EQ(pull.line->tube_radius, 0.02f);
  EXPECT_EQ(pull.line->num_sides, 2u);
  EXPECT_FLOAT_EQ(pull.line->tiles_per_meter, 1.5f);
  EXPECT_EQ(pull.line->point_count(), 2u);

  pull.update(0.115f);  // 0.125
  const vector3d tip = line_point_world(pull.line, 1);
  EXPECT_NEAR(tip.x, 2.0f, 1e-4f);
  EXPECT_NEAR(tip.y, 1.0f, 1e-4f);
  EXPECT_FLOAT_EQ(where(object.get()).x, 4.0f) << "the object waits for the line";

  pull.update(0.325f);  // 0.45
  EXPECT_NEAR(where(object.get()).x, 2.0f, 1e-4f);
  EXPECT_NEAR(line_point_world(pull.line, 1).x, 2.0f, 1e-4f);

  pull.update(0.2f);  // 0.65
  EXPECT_EQ(pull.line, nullptr);
  EXPECT_NEAR(where(object.get()).x, 2.0f, 1e-4f);
}

// A phase whose time is not above 0 is skipped: no division by it, and the
// other phase runs from the start of the pull.
TEST_F(WebPull, APhaseOfNoLengthIsSkipped) {
  {
    // The first update (0.01) already pulls: 4 * 0.975; at 0.2 half of that.
    web_pull pull(holder.get(), object.get(), -0.1f, 0.4f);
    EXPECT_NEAR(where(object.get()).x, 3.9f, 1e-4f);
    pull.update(0.19f);
    EXPECT_NEAR(where(object.get()).x, 1.95f, 1e-4f);
    ASSERT_NE(pull.line, nullptr);
    EXPECT_NEAR(line_point_world(pull.line, 1).x, 1.95f, 1e-4f);
  }
  object->set_abs_position(vector3d(4.0f, 1.0f, 0.0f));
  {
    web_pull pull(holder.get(), object.get(), 0.25f, 0.0f);
    pull.update(0.24f);  // 0.25: the shoot is over and there is no pull
    EXPECT_EQ(pull.line, nullptr);
    EXPECT_FLOAT_EQ(where(object.get()).x, 4.0f);
  }
}

TEST_F(WebPull, TheLineGoesWhenAnEndGoes) {
  web_pull pull(holder.get(), object.get(), web_pull_shoot_time, web_pull_pull_time);
  ASSERT_NE(pull.line, nullptr);
  object.reset();
  pull.update(0.01f);
  EXPECT_EQ(pull.line, nullptr);
}

// Begun in a job, the line is made after the AI frame, on the main thread;
// the pull moves the object meanwhile. A pull that goes first withdraws it.
TEST_F(WebPull, AJobsLineIsMadeOnTheMainThread) {
  std::unique_ptr<web_pull> pull;
  std::thread job([&] {
    pull = std::make_unique<web_pull>(holder.get(), object.get(), 0.0f, 0.4f);
    pull->update(0.19f);
  });
  job.join();
  EXPECT_EQ(pull->line, nullptr);
  EXPECT_TRUE(pull->has_line());
  EXPECT_NEAR(where(object.get()).x, 1.95f, 1e-4f);
  carry_run_queued();
  ASSERT_NE(pull->line, nullptr);
  std::thread again([&] { pull.reset(); });
  again.join();
  EXPECT_EQ(carry_queued_count(), 1u) << "the line's deletion waits";
  carry_run_queued();

  std::thread other([&] { pull = std::make_unique<web_pull>(holder.get(), object.get(), 0.25f, 0.4f); });
  other.join();
  pull.reset();
  EXPECT_EQ(carry_queued_count(), 0u);
}

// ---- placements ----

struct recorded_throw {
  static inline int calls = 0;
  static inline vector3d point;
  static inline entity_base* target = nullptr;
};

class CarryPlacement : public WebPull {
 protected:
  void SetUp() override {
    WebPull::SetUp();
    ai_damage_services s = ai_damage();
    s.throw_object_to = [](manip_obj_interface*, entity_base*, const vector3d& p, entity_base* t) {
      ++recorded_throw::calls;
      recorded_throw::point = p;
      recorded_throw::target = t;
    };
    installed = std::make_unique<scoped_install<ai_damage_services>>(ai_damage, s);
    recorded_throw::calls = 0;
  }
  void TearDown() override {
    installed.reset();
    WebPull::TearDown();
  }
  manip_obj_interface* make_manip() {
    return static_cast<manip_obj_interface*>(interface_table_get_or_create(
        object.get(), interface_type_manip_obj, []() -> generic_interface* { return new manip_obj_interface(); }));
  }
  std::unique_ptr<scoped_install<ai_damage_services>> installed;
};

TEST_F(CarryPlacement, AttachesToTheSpineAndPlacesBelowOrAtTheDropTarget) {
  carry_attach_object_to_spine(holder.get(), object.get());
  EXPECT_EQ(object->parent, holder.get()) << "no spine member: the carrier itself";
  EXPECT_NEAR(where(object.get()).z, 0.1f, 1e-5f);

  std_carry_inode carry;
  make_manip();
  carry_place_object(holder.get(), object.get(), &carry);
  EXPECT_EQ(object->parent, nullptr);
  ASSERT_EQ(recorded_throw::calls, 1);
  const vector3d held = where(object.get());
  EXPECT_NEAR(recorded_throw::point.y, held.y - 0.5f, 1e-5f);
  EXPECT_EQ(recorded_throw::target, nullptr);

  entity drop;
  drop.set_abs_position(vector3d(9.0f, 0.0f, 9.0f));
  carry.params().set_entity(string_hash("drop_target").value, drop.handle);
  carry_place_object(holder.get(), object.get(), &carry);
  ASSERT_EQ(recorded_throw::calls, 2);
  EXPECT_FLOAT_EQ(recorded_throw::point.x, 9.0f);
  EXPECT_EQ(recorded_throw::target, &drop);
}

// Without anything installed the placement is the object's own throw: it
// flies at the point below where it was held, listening for its hits.
TEST_F(WebPull, ThePlacementIsTheObjectsThrowByDefault) {
  auto* manip = static_cast<manip_obj_interface*>(interface_table_get_or_create(
      object.get(), interface_type_manip_obj, []() -> generic_interface* { return new manip_obj_interface(); }));
  object->flags |= entity_base::flag_visible;
  object->set_abs_position(vector3d(0.0f, 2.0f, 0.0f));
  carry_place_object(holder.get(), object.get(), nullptr);
  EXPECT_TRUE(manip->is_thrown());
  EXPECT_EQ(manip->holder, holder->handle);
  EXPECT_NEAR(manip->target_point.y, 1.5f, 1e-5f);
  EXPECT_NE(manip->callbacks[0].callback_id, 0u) << "COLLIDE_PROP is the thrown object's";
  manip_set_join(manip, manip_set_b);
}

}  // namespace

/*
 * Runs the pass over regions built by hand, with a service that walks each region's member list
 * directly. SetUp installs that service and puts the camera at the origin, so an entity's x is its
 * distance; TearDown resets the service table, which is global and would otherwise keep the test's
 * function.
 */
#include "render/world/visibility_pass.h"

#include <gtest/gtest.h>

#include <vector>

#include "entity/model/entity_test_support.h"
#include "render/world/camera_render_data.h"
#include "render/world/render_data.h"
#include "render/world/frame_render_data.h"
#include "render/world/world_view.h"

namespace {

// An entity of the tests that counts its draws.
class counting_entity : public entity {
 public:
  // Records the call instead of drawing, so the number of draws and the fade can be checked.
  void render(float fade) override {
    ++draws;
    last_fade = fade;
  }
  int draws = 0;
  float last_fade = 0.0f;
};

struct region_members {
  static void visit(region* r, void (*fn)(entity*, void*), void* context) {
    for (entity* e : r->members) fn(e, context);
  }
};

class visibility_pass_test : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    render_visibility_services s = {};
    s.visit_region_entities = region_members::visit;
    render_visibility.install(s);
    render_camera.position = vector4(0, 0, 0, 0);
    g_world_view.entity_reach = 250.0f;
  }
  void TearDown() override {
    render_visibility.reset();
    world_fixture::TearDown();
  }

  void place(counting_entity& e, float x, region* r) {
    e.flags |= entity_base::flag_visible;
    e.set_abs_position(vector3d(x, 0, 0));
    entity_test::add_entity(r, &e);
  }
};

TEST_F(visibility_pass_test, draws_each_visible_entity_once_and_culls_the_far_and_the_hidden) {
  region a, b;
  counting_entity near_both, far_away, hidden;
  place(near_both, 10.0f, &a);
  entity_test::add_entity(&b, &near_both);  // stands in both regions
  place(far_away, 400.0f, &b);
  place(hidden, 20.0f, &a);
  // place sets the visible flag, so it has to be cleared after that call.
  hidden.flags &= ~entity_base::flag_visible;

  mash_vector<visible_region_record> list{};
  list.push_back({&a, nullptr, {}});
  list.push_back({&b, nullptr, {}});

  g_world_view.entity_reach = 250.0f;
  // Of the three entities only near_both counts, and once, though two regions report it; far_away
  // at 400 is past the reach and hidden fails the visibility check.
  EXPECT_EQ(render_data_visibility_pass(list), 1u);
  EXPECT_EQ(near_both.draws, 1);
  EXPECT_FLOAT_EQ(near_both.last_fade, 1.0f);
  EXPECT_FALSE(near_both.is_culled());
  EXPECT_EQ(far_away.draws, 0);
  EXPECT_TRUE(far_away.is_culled());
  EXPECT_EQ(hidden.draws, 0);

  // The next frame meets the entity again; a cut scene's far range reaches
  // the far one.
  g_world_view.entity_reach = 2500.0f;
  // The return value covers this pass alone, while the entities' own counters run on from the
  // first.
  EXPECT_EQ(render_data_visibility_pass(list), 2u);
  EXPECT_EQ(near_both.draws, 2);
  EXPECT_EQ(far_away.draws, 1);
}

TEST_F(visibility_pass_test, only_the_entries_in_use_are_walked) {
  region a, stale;
  counting_entity e, left_over;
  place(e, 5.0f, &a);
  place(left_over, 5.0f, &stale);
  mash_vector<visible_region_record> list{};
  list.push_back({&a, nullptr, {}});
  list.push_back({&stale, nullptr, {}});
  // The second record stays in the storage behind the count, so a walk that went past count would
  // reach left_over.
  list.count = 1;
  render_data_visibility_pass(list);
  EXPECT_EQ(e.draws, 1);
  EXPECT_EQ(left_over.draws, 0);
}

}  // namespace

/*
 * Checks what a tentacle writes into its tube when rendered: point order, measured length, tiling,
 * spread items, end placement, tube ownership and which tentacles the pass takes. The fixture
 * attaches a tentacle to a tube it owns itself, with collision off and blend 0, so the points set
 * by a test reach the tube unaltered. Most cases force the render because the tube is hidden and
 * in no region. The tentacle has to be destroyed before its tube, both in teardown and between
 * loop rounds.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ai/tentacle/tentacle_state.h"
#include "entity/model/entity_test_support.h"
#include "entity/polytube/polytube.h"

namespace {

void expect_near(const vector3d& got, const vector3d& want) {
  EXPECT_NEAR(got.x, want.x, 1e-5f);
  EXPECT_NEAR(got.y, want.y, 1e-5f);
  EXPECT_NEAR(got.z, want.z, 1e-5f);
}

// A tentacle drawn by a given tube of `n` points, its anchor kept as set.
class TentacleRender : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    tube = std::make_unique<polytube>(string_hash("tube"), 0u);
  }
  // The tentacle's release still asks its tube questions, so the tube must outlive it.
  void TearDown() override {
    t.reset();
    tube.reset();
    world_fixture::TearDown();
  }
  // The tube is filled before it is attached, because attaching sizes the control points as n - 2
  // from what the tube holds then.
  void make(uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) tube->add_control_pt(vector3d(0, 0, 0));
    t = std::make_unique<tentacle_state>();
    t->attach_polytube(tube.get());
    // Attaching a given tube sets the blend to 1, so the blend is cleared afterwards. Without the
    // keep flag, rendering would move the anchor to the tube's position.
    t->flags |= tentacle_state::flag_keep_anchor;
    t->flags &= ~tentacle_state::flag_collide;
    t->code_blend = 0.0f;
  }
  std::unique_ptr<polytube> tube;
  std::unique_ptr<tentacle_state> t;
};

TEST_F(TentacleRender, PointsAreWrittenAnchorFirstOrReversed) {
  for (bool reversed : {false, true}) {
    tube = std::make_unique<polytube>(string_hash("tube"), 0u);
    make(4);
    if (reversed) t->flags |= tentacle_state::flag_reverse;
    t->set_anchor_point(vector3d(0, 0, 0));
    t->points[0] = vector3d(0, 1, 0);
    t->points[1] = vector3d(0, 2, 0);
    t->set_end_position(vector3d(0, 3, 0));
    t->render_update(true);
    const std::vector<vector3d>& p = tube->geometry.points;
    for (uint32_t i = 0; i < 4; ++i) {
      // Reversed, slot 0 holds the end at y = 3 and slot 3 holds the anchor at 0; the length is
      // the same either way.
      const float y = static_cast<float>(reversed ? 3 - i : i);
      expect_near(p[i], vector3d(0, y, 0));
    }
    EXPECT_FLOAT_EQ(t->measured_length, 3.0f);
    // The next round replaces the tube, so the tentacle that points at it has to go first.
    t.reset();
  }
}

TEST_F(TentacleRender, ATubeWithFewerPointsTakesWhatFits) {
  make(3);
  t->setup_points(4, nullptr, nullptr);  // more control points than the tube holds
  for (uint32_t i = 0; i < 4; ++i) t->points[i] = vector3d(static_cast<float>(i + 1), 0, 0);
  t->set_end_position(vector3d(5, 0, 0));
  // A non-zero blend sends the points through the tube and back, which is the path where slots run
  // out.
  t->code_blend = 1.0f;
  t->render_update(true);
  ASSERT_EQ(tube->point_count(), 3u);
  expect_near(tube->geometry.points[1], vector3d(1, 0, 0));
  // The last slot takes the second control point, not the end: slots 1 and 2 are filled, and the
  // remaining two points and the end are only measured.
  expect_near(tube->geometry.points[2], vector3d(2, 0, 0));
  EXPECT_FLOAT_EQ(t->measured_length, 5.0f) << "measured over every point, written or not";
}

TEST_F(TentacleRender, StretchMovesTheTilingTowardItsStretchedOrCompressedValue) {
  const struct {
    float length, tiles;
  } cases[] = {{1.0f, 1.0f}, {1.25f, 2.0f}, {2.0f, 3.0f}, {0.75f, 0.75f}, {0.5f, 0.5f}, {0.2f, 0.5f}};
  // With two tube points there are no control points, so the length is simply anchor to end. A
  // length of 1.25 is half the range and gives 1 + 2 * 0.5 = 2; lengths of 2.0 and 0.2 lie past
  // the range and stop at 3 and 0.5.
  for (const auto& c : cases) {
    tube = std::make_unique<polytube>(string_hash("tube"), 0u);
    make(2);
    t->rest_length = 1.0f;
    t->stretch_range = 0.5f;
    t->style->tiles_per_meter = 1.0f;
    t->style->tiles_stretched = 3.0f;
    t->style->tiles_compressed = 0.5f;
    t->set_anchor_point(vector3d(0, 0, 0));
    t->set_end_position(vector3d(c.length, 0, 0));
    t->render_update(true);
    EXPECT_FLOAT_EQ(t->measured_length, c.length);
    EXPECT_NEAR(tube->tiles_per_meter, c.tiles, 1e-5f) << c.length;
    t.reset();
  }
}

TEST_F(TentacleRender, RenderItemsSpreadBySpacingOrEvenly) {
  const struct {
    float spacing;
    int32_t count;
    std::vector<float> at;
  } cases[] = {{0.5f, 10, {0.3125f, 0.625f, 0.9375f}}, {-1.0f, 4, {0.25f, 0.5f, 0.75f, 1.0f}}};
  for (const auto& c : cases) {
    tube = std::make_unique<polytube>(string_hash("tube"), 0u);
    // Attached while empty, then given its points directly, since an unforced render of this tube
    // leaves them untouched.
    make(0);
    tube->add_control_pt(vector3d(0, 0, 0));
    tube->add_control_pt(vector3d(1.6f, 0, 0));
    t->item_spacing = c.spacing;
    t->item_count = c.count;
    for (int32_t i = 0; i < c.count; ++i)
      tentacle_item_push(t->item_pool, new tentacle_render_item{{}, 0, 0.0f, t->item_colour, 0});
    // Hidden and in no region: the tube is not written, the items are placed.
    t->render_update(false);
    // 1.6 / 0.5 is 3.2, so 3 of the 10 items are linked and 7 stay in the pool. The negative
    // spacing links all 4 at quarters.
    ASSERT_EQ(tube->linked_nodes.count, c.at.size());
    EXPECT_EQ(t->item_pool.count, c.count - c.at.size());
    size_t k = 0;
    for (polytube_node* n = tube->linked_nodes.head; n != nullptr; n = n->next, ++k) {
      const auto* item = reinterpret_cast<const tentacle_render_item*>(n);
      EXPECT_NEAR(item->position, c.at[k], 1e-5f);
      EXPECT_EQ(item->flag, 1);
    }
    // A shorter tube hands items back to the pool.
    if (c.spacing > 0.0f) {
      // 0.6 / 0.5 is 1.2, so one item stays linked and two go back, making 9 in the pool.
      tube->geometry.points[1] = vector3d(0.6f, 0, 0);
      t->render_update(false);
      EXPECT_EQ(tube->linked_nodes.count, 1u);
      EXPECT_EQ(t->item_pool.count, 9u);
    }
    t.reset();
  }
}

// The end's rotation is the blended quaternion's, its rows orthonormalised
// again: a skewed end entity comes back as a proper rotation at its place.
TEST_F(TentacleRender, ASkewedEndEntityIsPlacedWithAnOrthonormalRotation) {
  make(2);
  entity end(string_hash("end"), 0u);
  matrix4x4 skewed;
  skewed.set_identity();
  skewed.m[1][0] = 0.5f;  // y leans toward x
  skewed.m[3][0] = 2.0f;
  skewed.m[3][1] = 1.0f;
  end.set_abs_po(skewed);
  t->end_entity = &end;
  // Blend 0 takes the rotation wholly from the entity, and the collide flag is what makes the
  // render place the end at all.
  t->code_blend = 0.0f;
  t->flags |= tentacle_state::flag_collide;
  t->render_update(true);
  ASSERT_NE(end.world_po, nullptr);
  const matrix4x4& m = *end.world_po;
  const vector3d x(m.m[0][0], m.m[0][1], m.m[0][2]), y(m.m[1][0], m.m[1][1], m.m[1][2]),
      z(m.m[2][0], m.m[2][1], m.m[2][2]);
  EXPECT_NEAR(x.length(), 1.0f, 1e-5f);
  EXPECT_NEAR(y.length(), 1.0f, 1e-5f);
  EXPECT_NEAR(vector3d_dot(x, y), 0.0f, 1e-5f);
  // A value of 1 needs a right-handed frame as well as a unit z; a mirrored one would give -1.
  EXPECT_NEAR(vector3d_dot(vector3d_cross(x, y), z), 1.0f, 1e-5f);
  expect_near(vector3d(m.m[3][0], m.m[3][1], m.m[3][2]), vector3d(2, 1, 0));
  // The entity is a local that dies before the fixture's tentacle, so the pointer is dropped
  // first.
  t->end_entity = nullptr;
}

TEST_F(TentacleRender, AnOwnTubeIsMadeForThePointsAndGoesWithTheTentacle) {
  auto own = std::make_unique<tentacle_state>();
  own->setup_points(3, nullptr, nullptr);
  own->style->radius = 0.2f;
  own->attach_polytube(nullptr);
  polytube* p = own->get_polytube();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(own->flags & tentacle_state::flag_external_tube, 0u);
  // Three control points plus the anchor and the end.
  EXPECT_EQ(p->point_count(), 5u);
  EXPECT_EQ(p->tentacle, own.get());
  EXPECT_FLOAT_EQ(p->tube_radius, 0.2f);
  EXPECT_TRUE(p->is_visible_now());
  // A second attach returns at once because a tube is already there.
  own->attach_polytube(nullptr);
  EXPECT_EQ(own->get_polytube(), p) << "only one tube";
  own->set_end_position(vector3d(0, 4, 0));
  own->code_blend = 1.0f;
  own->flags &= ~tentacle_state::flag_collide;
  own->render_update(true);
  expect_near(p->geometry.points[4], vector3d(0, 4, 0));
  own.reset();  // the tube goes with it (the leak check sees it)
}

TEST_F(TentacleRender, ThePassLeavesOutTentaclesTheirOwnersRender) {
  make(2);
  // Declared before its tentacle, so that it is destroyed after it.
  polytube tied_tube(string_hash("tied"), 0u);
  tentacle_state tied;
  tied_tube.add_control_pt(vector3d(0, 0, 0));
  tied_tube.add_control_pt(vector3d(0, 0, 0));
  tied.attach_polytube(&tied_tube);
  tied.flags |= tentacle_state::flag_no_render_pass | tentacle_state::flag_keep_anchor;
  test_district r;
  for (polytube* p : {tube.get(), &tied_tube}) {
    entity_test::add_entity(&r, p);
    // The pass does not force rendering, so both tubes need a region and visibility. Otherwise the
    // tied tube would stay unwritten whatever its flag said.
    p->set_visible(true, false);
  }
  t->set_end_position(vector3d(0, 2, 0));
  tied.set_end_position(vector3d(0, 2, 0));
  tentacle_render_pass();
  expect_near(tube->geometry.points[1], vector3d(0, 2, 0));
  expect_near(tied_tube.geometry.points[1], vector3d(0, 0, 0));
  for (polytube* p : {tube.get(), &tied_tube}) entity_test::remove_entity(&r, p);
}

}  // namespace

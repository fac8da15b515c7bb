#include "app/hero_links/frame/hero_block_link.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/math/matrix4x4.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "hero/traversal/anchor_queries.h"
#include "hero/traversal/swing_anchor_finder.h"
#include "physics/collision/static_world/static_world_test_support.h"
#include "physics/collision/subdivision/subdivision_walk.h"
#include "world/objects/city_shape/glass_house.h"

namespace {

using static_world_test::box_leaf;
using static_world_test::loaded_world;

struct offered {
  vector3d point, normal;
};

void expect_near(const vector3d& a, const vector3d& b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

// The link installed over a loaded static world: a ground slab and what
// each test adds.
class AnchorWorldLink : public ::testing::Test {
 protected:
  void SetUp() override {
    install_hero_block_services();
    swing_anchor_forget_blockers();
  }
  void TearDown() override {
    remove_hero_block_services();
    swing_anchor_forget_blockers();
  }

  static std::vector<offered> points_of(const anchor_geometry_query& q) {
    std::vector<offered> out;
    hero_world().geometry_points(
        q, [](void* c, const vector3d& p, const vector3d& n) { static_cast<std::vector<offered>*>(c)->push_back({p, n}); },
        &out);
    return out;
  }
  static anchor_geometry_query around(const vector3d& ideal, float radius, const vector3d& hero) {
    return anchor_geometry_query{vector3d(ideal.x - radius, ideal.y - radius, ideal.z - radius),
                                 vector3d(ideal.x + radius, ideal.y + radius, ideal.z + radius), ideal, radius, hero};
  }
  static std::unique_ptr<actor> hero_at(const vector3d& p) {
    auto a = std::make_unique<actor>(string_hash("hero"), 0);
    matrix4x4 m;
    m.set_identity();
    m.m[3][0] = p.x, m.m[3][1] = p.y, m.m[3][2] = p.z;
    *a->world_po = m;
    return a;
  }

  static static_box_leaf_desc ground() { return box_leaf({-100, -1, -100}, {100, 0, 100}); }
};

// A block 10 wide and 20 high, its front face at z = 18.
const vector3d block_lo(-5, 0, 18), block_hi(5, 20, 30);

TEST_F(AnchorWorldLink, ABuildingOffersTheFacesTurnedTowardsTheHeroNearestTheIdealPoint) {
  loaded_world world({ground(), box_leaf(block_lo, block_hi)});
  ASSERT_TRUE(world.ok());
  // From below the roof only the front face is turned towards the hero.
  std::vector<offered> front = points_of(around({0, 15, 10}, 11.0f, {0, 10, 0}));
  ASSERT_EQ(front.size(), 1u);
  expect_near(front[0].point, vector3d(0, 15, 18), "the front face's point nearest the ideal point");
  expect_near(front[0].normal, vector3d(0, 0, -1), "the front face's normal");
  // From above and in front both the roof and the front face are turned
  // towards him: the roof's point nearest the ideal point and the front
  // face's (its top edge).
  std::vector<offered> both = points_of(around({0, 25, 22}, 11.0f, {0, 40, 0}));
  ASSERT_EQ(both.size(), 2u);
  expect_near(both[0].point, vector3d(0, 20, 22), "the roof's point");
  expect_near(both[0].normal, vector3d(0, 1, 0), "the roof's normal");
  expect_near(both[1].point, vector3d(0, 20, 18), "the front face's top edge");
  expect_near(both[1].normal, vector3d(0, 0, -1), "the front face's normal");
  // A roof seen edge-on from its own height: the two faces' points coincide
  // at the edge and are offered once.
  std::vector<offered> edge = points_of(around({0, 22, 12}, 11.0f, {0, 40, 0}));
  ASSERT_EQ(edge.size(), 1u);
  expect_near(edge[0].point, vector3d(0, 20, 18), "the roof's front edge");
}

TEST_F(AnchorWorldLink, PiecesTheSwingFilterRefusesOfferNothing) {
  const struct {
    const char* name;
    static_box_leaf_desc leaf;
    vector3d hero;
  } cases[] = {
      {"flag bit 7", box_leaf(block_lo, block_hi, 0x80), {0, 10, 0}},
      {"excluded (flag bit 0)", box_leaf(block_lo, block_hi, 0x1), {0, 10, 0}},
      {"in the box but not reaching the sphere", box_leaf({9, 25, 19}, {12, 27, 21}), {0, 10, 0}},
      {"the hero inside the piece", box_leaf(block_lo, block_hi), {0, 10, 20}},
  };
  for (const auto& c : cases) {
    loaded_world world({c.leaf});
    ASSERT_TRUE(world.ok()) << c.name;
    EXPECT_TRUE(points_of(around({0, 15, 10}, 11.0f, c.hero)).empty()) << c.name;
  }
}

TEST_F(AnchorWorldLink, TheSwingFinderAttachesToABuildingFaceUnlessTheBuildingIsMarkedOff) {
  // A hero standing at 10 high facing the block: ideal point (0, 15, 10);
  // the only candidate is the front face's point nearest it.
  swing_anchor_finder f(10.0f, 5.0f, 1.0f, 25.0f, 900.0f, 0.5f);
  auto hero = hero_at({0, 10, 0});
  {
    loaded_world world({ground(), box_leaf(block_lo, block_hi)});
    ASSERT_TRUE(world.ok());
    anchor_result r;
    ASSERT_TRUE(f.find_from_entity(hero.get(), vector3d(0, 0, 0), vector3d(0, 0, 0), r, false));
    expect_near(r.point, vector3d(0, 15, 18), "the face point");
    expect_near(r.normal, vector3d(0, 0, -1), "the face's normal");
    EXPECT_EQ(r.entity, nullptr);
    EXPECT_NEAR(r.measure, 14.0f, 1e-4f) << "clearance above the ground below the hero plus 1";
  }
  {
    loaded_world marked({ground(), box_leaf(block_lo, block_hi, 0x80)});
    ASSERT_TRUE(marked.ok());
    anchor_result none;
    EXPECT_FALSE(f.find_from_entity(hero.get(), vector3d(0, 0, 0), vector3d(0, 0, 0), none, false));
  }
  // Every slot the searches took is back.
  for (uint32_t s = 0; s < subdivision_slot_count; ++s) EXPECT_EQ(subdivision_slot_users(s), 0u) << s;
}

// The play area the swing anchors and the wall plant keep to is the glass
// house: any of its walls holds a point, its level is the selection word,
// and level -1 or no walls bound nothing.
TEST_F(AnchorWorldLink, ThePlayAreaIsTheGlassHouseWalls) {
  glass_house house;
  glass_house* saved = g_glass_house;
  g_glass_house = &house;
  auto add_box = [&](const vector3d& half, const vector3d& centre) {
    glass_house_wall w{};
    const float t[12] = {half.x, 0, 0, 0, half.y, 0, 0, 0, half.z, centre.x, centre.y, centre.z};
    for (int i = 0; i < 12; ++i) w.transform[i] = t[i];
    house.walls.push_back(w);
  };
  const hero_world_services& w = hero_world();
  house.level = 1;
  EXPECT_TRUE(w.play_area_list_empty());
  EXPECT_TRUE(w.play_area_contains(vector3d(5000, 0, 0))) << "no walls: no bounds";
  add_box({10, 10, 10}, {0, 0, 0});
  add_box({10, 10, 10}, {100, 0, 0});
  EXPECT_FALSE(w.play_area_list_empty());
  const struct {
    int32_t level;
    vector3d point;
    bool inside;
  } cases[] = {
      {1, {5, 0, 5}, true},      // in the first wall only
      {1, {105, 0, -5}, true},   // in the second
      {1, {50, 0, 0}, false},    // between them
      {0, {0, 11, 0}, false},    // above the first
      {-1, {50, 0, 0}, true},    // bounds off
  };
  for (const auto& c : cases) {
    house.level = c.level;
    EXPECT_EQ(w.play_area_selection(), c.level);
    EXPECT_EQ(w.play_area_contains(c.point), c.inside)
        << "level " << c.level << " at " << c.point.x << ", " << c.point.y << ", " << c.point.z;
  }
  g_glass_house = nullptr;
  EXPECT_EQ(w.play_area_selection(), -1) << "no glass house";
  EXPECT_TRUE(w.play_area_contains(vector3d(50, 0, 0)));
  g_glass_house = saved;
}

}  // namespace

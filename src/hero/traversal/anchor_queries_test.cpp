/*
 * Checks the anchor visitors, the pole, wall hang, web subdue and electrical searches, the static
 * filter and pole records against small hand-placed scenes whose answers can be worked out by
 * hand. Most tests first create an anchor_test::world, which redirects the hero_world services to
 * itself, then put entities into its nodes, run a search and compare points or handles. The world
 * has to outlive each search, because its services reach it through a global pointer that the
 * destructor clears. Ground and walls may change between calls in one test, so later expectations
 * depend on the scene left by earlier steps. The static filter test works on raw leaf bytes, and
 * neither it nor the pole record test needs a world.
 */
#include "hero/traversal/anchor_queries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "entity/actor/actor.h"
#include "physics/collision/subdivision/box_leaf.h"
#include "physics/collision/subdivision/subdivision_walk.h"
#include "entity/searches/entity_query.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "hero/traversal/anchor_candidates.h"
#include "hero/traversal/anchor_test_support.h"
#include "hero/traversal/swing_anchor_finder.h"
#include "interfaces/physical/physical_interface.h"

namespace {

using anchor_test::entities;
using anchor_test::wall;

// Compares each component on its own with a tolerance of 1e-4, so a failure shows which axis is
// off; the label tells which case of a table or which step failed.
void expect_near(const vector3d& a, const vector3d& b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

// The inherited entity builder owns the anchors and keeps them alive for the whole test, while
// each test makes its own world and fills its nodes.
class AnchorQueries : public anchor_test::fixture {
 protected:
  // Runs the anchor visitor over the world's nodes, reference = origin = p.
  void gather(anchor_candidate_list& list, const vector3d& p, bool unflagged, anchor_occupancy_grid* grid = nullptr) {
    // The stamp index 0 is only a placeholder. The visitor recognises entities it has already seen
    // by the stamps of its buffer, so the acquired buffer must be set before the walk starts and
    // released only after it ends.
    anchor_query_visitor v(&list, p, p, unflagged, grid, nullptr, 0);
    const uint32_t buffer = entity_query_buffer_acquire(false);
    v.stamp_index = buffer;
    hero_world().visit_entities(p, 50.0f, v);
    entity_query_buffer_release(buffer, false);
  }
  // Hero starts with collisions on, so a test can tell whether a search that turns them off has
  // put them back. The position is written straight into the world transform with no rotation, so
  // ahead is +z and up is +y.
  std::unique_ptr<actor> hero_at(const vector3d& p) {
    auto a = std::make_unique<actor>(string_hash("hero"), entity_base::flag_collisions);
    *a->world_po = anchor_test::placed(p);
    return a;
  }
  static physical_interface* give_physics(entity_base* e) {
    // The table creates the interface on the first request and hands back the existing one
    // afterwards. A hero without this call has no velocity to be judged by, which the pole test
    // uses as a case of its own.
    return static_cast<physical_interface*>(interface_table_get_or_create(
        e, interface_type_physical, [] { return static_cast<generic_interface*>(new physical_interface()); }));
  }
};

// The reference point is the origin, so each expected score is a quarter of the squared length of
// the expected point: the marker at (3, 4, 0) gives 25 / 4 = 6.25 and the perpendicular foot (0,
// 3, 0) gives 9 / 4 = 2.25.
TEST_F(AnchorQueries, VisitAnchorTakesTheNearestPointAndAQuarterOfItsSquaredDistance) {
  anchor_test::world w;
  const vector3d q(0, 0, 0);
  const struct {
    const char* name;
    entity_base* anchor;
    vector3d point;
  } cases[] = {
      {"a marker gives its position", made.marker_at({3, 4, 0}), {3, 4, 0}},
      {"beyond the first end gives the first end", made.line_at({2, 0, 0}, {6, 0, 0}), {2, 0, 0}},
      {"beyond the second end gives the second end", made.line_at({-6, 1, 0}, {-2, 1, 0}), {-2, 1, 0}},
      {"alongside gives the foot of the perpendicular", made.line_at({-5, 3, 0}, {5, 3, 0}), {0, 3, 0}},
      {"ends closer than 0.01 count as the first", made.line_at({1, 2, 2}, {1.005f, 2, 2}), {1, 2, 2}},
  };
  for (const auto& c : cases) {
    anchor_candidate_list list;
    anchor_query_visitor v(&list, q, q, false, nullptr, nullptr, 0);
    v.visit_anchor(c.anchor, nullptr);
    ASSERT_EQ(list.size(), 1u) << c.name;
    expect_near(list[0].point, c.point, c.name);
    expect_near(list[0].second_point, c.point, c.name);
    expect_near(list[0].normal, vector3d(0, 1, 0), c.name);
    EXPECT_NEAR(list[0].score, 0.25f * c.point.length_squared(), 1e-4f) << c.name;
    EXPECT_EQ(list[0].weight, 1.0f) << c.name;
    EXPECT_EQ(list[0].entity, c.anchor) << c.name;
  }
}

TEST_F(AnchorQueries, AnchorsOfAConglomerateAndOfItsCloneComeWithTheirOwner) {
  anchor_test::world w;
  line_anchor* pole = made.line_at({-1, 0, 2}, {1, 0, 2});
  anchor_marker* off = made.marker_at({0, 5, 0}, false);
  anchor_marker* plain = made.marker_at({0, 1, 0});  // not an anchor of the set: a member only
  (void)plain;
  // Conglomerates and clones are built with their own enabled bit clear, yet their members are
  // still gathered: the bit is tested on the member anchors, not on the holder.
  conglomerate* source = made.conglomerate_of({pole, off});
  conglomerate_clone* clone = made.clone_of(source, {10, 0, 0});
  w.nodes = {{clone}};

  anchor_candidate_list list;
  gather(list, vector3d(12, 0, 0), false);
  ASSERT_EQ(list.size(), 1u) << "only the enabled member";
  EXPECT_EQ(list[0].entity, pole);
  EXPECT_EQ(list[0].owner, clone);
  // The clone turns x to -z: the pole's ends (-1, 0, 2) and (1, 0, 2) land
  // at (12, 0, 1) and (12, 0, -1) around the clone at (10, 0, 0).
  expect_near(list[0].point, vector3d(12, 0, 0), "nearest point of the carried segment");

  pole_record r{pole->handle, clone->handle};
  expect_near(pole_get_point_a(r), vector3d(12, 0, 1), "end a through the clone");
  expect_near(pole_get_point_b(r), vector3d(12, 0, -1), "end b through the clone");

  anchor_candidate_list all;
  gather(all, vector3d(12, 0, 0), true);
  EXPECT_EQ(all.size(), 2u) << "unflagged members come when asked for";

  // The source itself holds the members with no owner.
  w.nodes = {{source}};
  anchor_candidate_list own;
  gather(own, vector3d(0, 0, 0), false);
  ASSERT_EQ(own.size(), 1u);
  EXPECT_EQ(own[0].owner, nullptr);
}

// Both nodes lie in reach, so the walk hands over each of the three entities twice. Three
// candidates are expected: the marker, the line anchor and the single member the conglomerate
// stands for.
TEST_F(AnchorQueries, AnAnchorReachedThroughTwoNodesIsInsertedOnce) {
  anchor_test::world w;
  anchor_marker* m = made.marker_at({1, 2, 3});
  line_anchor* l = made.line_at({0, 4, 0}, {2, 4, 0});
  conglomerate* c = made.conglomerate_of({made.marker_at({5, 5, 5})});
  w.nodes = {{m, l, c}, {l, m, c}};
  anchor_candidate_list list;
  gather(list, vector3d(0, 0, 0), false);
  EXPECT_EQ(list.size(), 3u);
  // A second search stamps anew.
  anchor_candidate_list again;
  gather(again, vector3d(0, 0, 0), false);
  EXPECT_EQ(again.size(), 3u);
}

TEST_F(AnchorQueries, ElectricalConglomeratesOfferOneAnchorEach) {
  anchor_test::world w;
  anchor_marker* low = made.marker_at({0, 2, 0});
  anchor_marker* high = made.marker_at({0, 9, 0});
  marker* tip = made.make<marker>({0, 12, 0});
  tip->id = compute_string_hash("PoleTip");
  // A plain marker with another id, lower than all the other members. It shows that the choice
  // goes by the id and not by height among plain markers.
  marker* other = made.make<marker>({0, 1, 0});
  other->id = compute_string_hash("NotATip");

  conglomerate* with_tip = made.conglomerate_of({low, high, tip, other});
  with_tip->conglomerate_flags = conglomerate_electrical_flag;
  anchor_marker* low2 = made.marker_at({20, 3, 0});
  // Lower than low2 but disabled, so the fallback to the lowest anchor has to pass over it and
  // settle on the one at height 3.
  anchor_marker* lower2_off = made.marker_at({20, 1, 0}, false);
  anchor_marker* high2 = made.marker_at({20, 7, 0});
  conglomerate* lowest = made.conglomerate_of({high2, lower2_off, low2});
  lowest->conglomerate_flags = conglomerate_electrical_flag;
  conglomerate* excluded = made.conglomerate_of({made.marker_at({0, 3, 5})});
  excluded->conglomerate_flags = conglomerate_electrical_flag | conglomerate_excluded_flag;
  conglomerate* not_electrical = made.conglomerate_of({made.marker_at({0, 3, -5})});
  conglomerate_clone* clone = made.clone_of(with_tip, {-30, 0, 0});
  w.nodes = {{with_tip, lowest, excluded, not_electrical, made.marker_at({1, 1, 1}), clone}};

  std::vector<uint32_t> found;
  find_electrical_swing_objects(vector3d(0, 0, 0), 100.0f, 10, found);
  // Scored by distance from the centre: the tip (12 up), the lowest enabled
  // anchor of the second (20 along), the clone's tip (30 along).
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0], tip->handle) << "\"PoleTip\" wins over lower anchors";
  EXPECT_EQ(found[1], low2->handle) << "the lowest enabled anchor";
  // The result holds only marker handles, without the clone, so the same handle appears twice when
  // both a source and its clone are found.
  EXPECT_EQ(found[2], tip->handle) << "a clone stands for its source";

  std::vector<uint32_t> two;
  find_electrical_swing_objects(vector3d(0, 0, 0), 100.0f, 2, two);
  EXPECT_EQ(two.size(), 2u);
}

// From the hero at (0, 10, 0) the nearest points of the poles are (0, 12, 5) and (0, 12, -8),
// squared distances 29 and 68. The marker is closer still at 2, so it would win if markers
// counted. The ground is far down to keep it out of the sight lines.
TEST_F(AnchorQueries, FindBestPoleSkipsMarkersAndPolesTheHeroMovesAwayFrom) {
  anchor_test::world w;
  w.ground = -100.0f;
  auto hero = hero_at({0, 10, 0});
  anchor_marker* nearer_marker = made.marker_at({0, 11, 1});
  line_anchor* pole = made.line_at({-2, 12, 5}, {2, 12, 5});
  line_anchor* far_pole = made.line_at({-2, 12, -8}, {2, 12, -8});
  w.nodes = {{nearer_marker, pole, far_pole}};

  pole_record r;
  find_best_pole(r, hero.get(), vector3d(0, 0, 0), 20.0f, 5.0f, 5.0f, 1.0f);
  EXPECT_EQ(r.pole, pole->handle) << "without physics the nearest pole, markers skipped";
  EXPECT_EQ(r.owner, 0u);
  EXPECT_NE(hero->flags & entity_base::flag_collisions, 0u) << "collisions put back";

  physical_interface* physics = give_physics(hero.get());
  ASSERT_NE(physics, nullptr);
  // Movement towards a pole means a positive dot product of the velocity and the offset to it.
  // Falling at (0, -4, 0) gives -8 for both poles, as each lies 2 above the hero, so neither
  // qualifies although the speed is sufficient.
  const struct {
    const char* name;
    vector3d velocity;
    uint32_t expected;
  } cases[] = {
      {"towards the near pole", {0, 0, 4}, pole->handle},
      {"away from the near pole, towards the far one", {0, 0, -4}, far_pole->handle},
      {"too slow for either", {0, 0, 0.5f}, 0},
      {"moving away from every pole", {0, -4, 0}, 0},
  };
  for (const auto& c : cases) {
    physics->set_velocity(c.velocity);
    vector3d v;
    // Reading the velocity back makes sure the interface took it; otherwise a case expecting no
    // pole could pass for the wrong reason.
    physics->get_velocity(v);
    ASSERT_EQ(v.y, c.velocity.y) << c.name;
    ASSERT_EQ(v.z, c.velocity.z) << c.name;
    find_best_pole(r, hero.get(), vector3d(0, 0, 0), 20.0f, 5.0f, 5.0f, 1.0f);
    EXPECT_EQ(r.pole, c.expected) << c.name;
  }
  // A pole above the hero by more than max rise is refused; a wall hit far
  // from the target clears the record.
  physics->set_velocity(vector3d(0, 0, 4));
  find_best_pole(r, hero.get(), vector3d(0, 0, 0), 20.0f, 5.0f, 1.0f, 1.0f);
  EXPECT_EQ(r.pole, 0u) << "2 above with a max rise of 1";
  // The line from (0, 10, 0) to (0, 12, 5) enters this wall at z = 2, well short of the pole. The
  // far pole cannot step in, because the hero is still moving away from it.
  w.walls = {wall{{-5, 0, 2}, {5, 20, 3}}};
  find_best_pole(r, hero.get(), vector3d(0, 0, 0), 20.0f, 5.0f, 5.0f, 1.0f);
  EXPECT_EQ(r.pole, 0u) << "a wall between";
}

TEST_F(AnchorQueries, FindPoleNearPointSkipsPolesSteeperThan45Degrees) {
  anchor_test::world w;
  auto hero = hero_at({0, 0, 0});
  line_anchor* steep = made.line_at({0, 0, 1}, {0, 3, 2});   // about 72 degrees, the nearest
  line_anchor* flat = made.line_at({-1, 1, 3}, {1, 2, 3});   // about 27 degrees
  anchor_marker* m = made.marker_at({0, 0, 0.5f});
  w.nodes = {{steep, flat, m}};
  pole_record r;
  find_pole_near_point(r, hero.get(), vector3d(0, 0, 0), 10.0f);
  EXPECT_EQ(r.pole, flat->handle);
  EXPECT_NEAR(pole_get_inclination(pole_record{steep->handle, 0}), std::atan2(3.0f, 1.0f), 1e-4f);
  EXPECT_EQ(pole_get_inclination(pole_record{m->handle, 0}), 0.0f) << "a marker has no inclination";
  EXPECT_EQ(pole_get_inclination(pole_record{}), 0.0f);
  find_pole_near_point(r, hero.get(), vector3d(0, 0, 0), 2.0f);
  EXPECT_EQ(r.pole, 0u) << "the flat pole lies beyond the radius";
}

// The line runs from (0, 5, 1) down to (0, 0, 1). Ground at 3 cuts it at (0, 3, 1); ground at -10
// lies below its end, so there is no hit.
TEST_F(AnchorQueries, WallHangSpotIsWhereTheLineAheadMeetsTheWorld) {
  anchor_test::world w;
  w.ground = 3.0f;
  auto hero = hero_at({0, 5, 0});
  vector3d spot;
  expect_near(find_best_wall_hang_spot(spot, hero.get()), vector3d(0, 3, 1), "one ahead, down to the ground");
  w.ground = -10.0f;
  expect_near(find_best_wall_hang_spot(spot, hero.get()), vector3d(0, 0, 0), "nothing within 5");
}

TEST_F(AnchorQueries, WebSubduePrefersTheBestAlignedAnchorInSightThenFallsBack) {
  anchor_test::world w;
  w.ground = -100.0f;
  auto hero = hero_at({0, 0, 0});
  const vector3d p(0, 0, 0), d(0, 0, 1);
  line_anchor* ahead = made.line_at({0, 6, 8}, {0, 6, 8.5f});
  line_anchor* straight_up = made.line_at({0, 9, 0}, {0, 9, 0.5f});
  line_anchor* aligned_but_low = made.line_at({0, 1, 10}, {0, 1, 10.5f});
  anchor_marker* marker_ahead = made.marker_at({0, 3, 9});
  w.nodes = {{ahead, straight_up, aligned_but_low, marker_ahead}};
  vector3d out;
  expect_near(find_best_web_subdue_position(out, hero.get(), p, d, 0.0f, 2.0f, 20.0f), vector3d(0, 6, 8),
              "the best aligned line anchor high enough");
  // The line to (0, 6, 8) passes (0, 3, 4), the lower near edge of this wall, and is blocked. The
  // minimum alignment drops to -0.5 so that the anchor straight up, at 0, clears the limit.
  w.walls = {wall{{-1, 3, 4}, {1, 5, 5}}};
  expect_near(find_best_web_subdue_position(out, hero.get(), p, d, -0.5f, 2.0f, 20.0f), vector3d(0, 9, 0),
              "out of sight is skipped");
  // Nothing aligned enough: a raised point blocked answers itself, else the
  // hit along D from it.
  w.walls = {wall{{-1, 1, -1}, {1, 1.5f, 1}}};
  expect_near(find_best_web_subdue_position(out, hero.get(), p, d, 0.99f, 2.0f, 20.0f), vector3d(0, 2, 0),
              "the raised point");
  // The way up to (0, 2, 0) is now open, so the search goes on along +z from there and meets the
  // wall's near face at z = 6.
  w.walls = {wall{{-1, 0, 6}, {1, 4, 7}}};
  w.nodes.clear();
  expect_near(find_best_web_subdue_position(out, hero.get(), p, d, 0.99f, 2.0f, 20.0f), vector3d(0, 2, 6),
              "the hit along D");
  w.walls.clear();
  expect_near(find_best_web_subdue_position(out, hero.get(), p, d, 0.99f, 2.0f, 20.0f), vector3d(0, 0, 0),
              "nothing at all");
}

// The box spans x from 9 to 11 and the sphere sits at x = 13 on the same y and z, so the gap is
// exactly 2: radius 2.5 overlaps and 1.5 does not.
TEST(SwingAnchorStaticFilter, EachPieceOncePerWalkFlaggedPiecesRefusedTheRestBySphere) {
  // A kind-5 box leaf: centre (10, 0, -5), half extents (1, 2, 3).
  struct alignas(16) leaf_bytes {
    uint8_t b[box_leaf_max_bytes];
  };
  auto box = [](uint16_t flags) {
    leaf_bytes l{};
    l.b[0] = 5;
    std::memcpy(l.b + 2, &flags, 2);
    const float centre[3] = {10, 0, -5}, half[3] = {1, 2, 3};
    std::memcpy(l.b + 20, centre, 12);
    std::memcpy(l.b + 44, half, 12);
    return l;
  };
  const struct {
    const char* name;
    uint16_t flags;
    float radius;
    bool accepted;
  } cases[] = {
      {"reaching the face", 0, 2.5f, true},
      {"short of the face", 0, 1.5f, false},
      {"flag bit 7 set", 0x80, 2.5f, false},
      {"another flag (bit 4)", 0x10, 2.5f, true},
  };
  for (const auto& c : cases) {
    leaf_bytes leaf = box(c.flags);
    // Every case takes its own traversal slot and a fresh leaf, so the stamp left by one case
    // cannot make the next one look already visited. The slot must stay held until both accept
    // calls are done.
    const uint32_t slot = subdivision_visit_begin(false);
    const swing_anchor_static_colgeom_filter_t filter(vector3d(13, 0, -5), c.radius, slot);
    EXPECT_EQ(filter.accept(leaf.b, nullptr), c.accepted) << c.name;
    EXPECT_FALSE(filter.accept(leaf.b, nullptr)) << c.name << ": a second look in the same walk";
    subdivision_visit_end(slot, false);
  }
}

// A marker has no segment, so its position serves as the end point, and a record with a zero
// handle gives the origin instead of failing.
TEST_F(AnchorQueries, PoleRecordsThatDoNotResolve) {
  anchor_marker* m = made.marker_at({1, 2, 3});
  pole_record r{m->handle, 0};
  EXPECT_TRUE(pole_is_valid(r));
  expect_near(pole_get_point_a(r), vector3d(1, 2, 3), "a marker's position");
  EXPECT_EQ(pole_get_entity(r), m);
  const pole_record none{};
  EXPECT_FALSE(pole_is_valid(none));
  expect_near(pole_get_point_b(none), vector3d(0, 0, 0), "no entity");
}

}  // namespace

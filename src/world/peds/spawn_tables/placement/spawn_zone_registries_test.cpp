/*
 * Checks the named zone collections and the debris zones against small shapes on the ground plane.
 * The registry tests hand freshly made zones to a local registry, which frees them when it goes
 * out of scope. The wreckage tests use a fixture that owns real entities and replaces the world's
 * destroy service with one that logs handles, so they can compare what was destroyed and in which
 * order. The record list and the debris list are process-wide, so the fixture empties both after
 * each test.
 */
#include "world/peds/spawn_tables/placement/spawn_zone_registries.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "entity/scene_entity_container.h"
#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"
#include "world/peds/spawn_tables/placement/no_spawn_zones.h"

namespace {

// The corners run in order round the square at height 0: square(0, 0, 10) covers x and z from 0 to
// 10.
std::vector<vector3d> square(float x0, float z0, float side) {
  return {{x0, 0, z0}, {x0 + side, 0, z0}, {x0 + side, 0, z0 + side}, {x0, 0, z0 + side}};
}

no_spawn_base* polygon(const char* name, const std::vector<vector3d>& points) {
  return make_polygon_zone(name, points.data(), static_cast<uint32_t>(points.size()));
}

TEST(NamedZoneRegistry, AddTestReplaceAndRemove) {
  named_zone_registry r;
  EXPECT_EQ(r.zones(), nullptr);
  EXPECT_FALSE(r.test("yard", vector3d(1, 0, 1))) << "no map: no zone";

  // The registry owns the zone from this call on, so the test never deletes it.
  r.add("yard", polygon("yard", square(0, 0, 10)));
  r.add("fountain", make_sphere_zone("fountain", vector3d(50, 0, 50), 5.0f));
  ASSERT_NE(r.zones(), nullptr);
  // The point is 40 above the outline and still counts as inside: a polygon is tested on x and z.
  EXPECT_TRUE(r.test("yard", vector3d(5, 40, 5)));
  EXPECT_FALSE(r.test("yard", vector3d(50, 0, 50))) << "each name tests its own zone";
  // 3 from the centre, within the radius of 5.
  EXPECT_TRUE(r.test("fountain", vector3d(50, 0, 53)));
  EXPECT_FALSE(r.test("fountain", vector3d(55, 0, 50))) << "at the radius: outside";
  EXPECT_FALSE(r.test("Yard", vector3d(5, 0, 5))) << "names are case-sensitive";
  EXPECT_TRUE(r.any_contains(vector3d(50, 0, 50)));

  // The same name again replaces the zone; the earlier one goes.
  r.add("yard", polygon("yard", square(100, 100, 10)));
  // Still two entries: the second add reused the slot of "yard".
  EXPECT_EQ(r.zones()->size(), 2u);
  EXPECT_FALSE(r.test("yard", vector3d(5, 0, 5)));
  EXPECT_TRUE(r.test("yard", vector3d(105, 0, 105)));
  EXPECT_STREQ(r.zones()->at("yard")->name.c_str(), "yard");

  // An unknown name erases nothing, and the map stays because it is not empty.
  r.remove("nobody");
  EXPECT_EQ(r.zones()->size(), 2u);
  r.remove("yard");
  EXPECT_FALSE(r.test("yard", vector3d(105, 0, 105)));
  r.remove("fountain");
  EXPECT_EQ(r.zones(), nullptr) << "the last remove takes the map";
  r.add("fountain", make_sphere_zone("fountain", vector3d(0, 0, 0), 1.0f));
  ASSERT_NE(r.zones(), nullptr) << "and the next add makes one again";
  EXPECT_TRUE(r.test("fountain", vector3d(0, 0.5f, 0)));
}

// Only an add makes the map: a test or a remove of a collection that has
// none leaves it without one. Names differing only in case are two zones.
TEST(NamedZoneRegistry, TheMapIsMadeByTheFirstAddOnly) {
  named_zone_registry r;
  EXPECT_FALSE(r.test("yard", vector3d(0, 0, 0)));
  r.remove("yard");
  EXPECT_FALSE(r.any_contains(vector3d(0, 0, 0)));
  EXPECT_EQ(r.zones(), nullptr);

  r.add("yard", make_sphere_zone("yard", vector3d(0, 0, 0), 2.0f));
  r.add("Yard", make_sphere_zone("Yard", vector3d(10, 0, 0), 2.0f));
  ASSERT_NE(r.zones(), nullptr);
  EXPECT_EQ(r.zones()->size(), 2u);
  EXPECT_TRUE(r.test("yard", vector3d(1, 0, 0)));
  EXPECT_FALSE(r.test("yard", vector3d(10, 0, 0)));
  EXPECT_TRUE(r.test("Yard", vector3d(10, 0, 1)));
  r.remove("yard");
  EXPECT_TRUE(r.test("Yard", vector3d(10, 0, 1))) << "removing one name keeps the other";
}

TEST(NamedZoneRegistry, NamesOrderAsSignedBytesWithPrefixesFirst) {
  named_zone_registry r;
  for (const char* name : {"ab", "a", "B", "b", "\xe9t\xe9", "A"}) r.add(name, make_sphere_zone(name, {}, 1));
  std::vector<std::string> order;
  for (const auto& [name, zone] : *r.zones()) order.push_back(name.c_str());
  // As a signed char, 0xe9 is -23 and sorts before "A" (65); "a" comes before "ab" because it is a
  // prefix of it.
  const std::vector<std::string> expected = {"\xe9t\xe9", "A", "B", "a", "ab", "b"};
  EXPECT_EQ(order, expected);
}

// Nine points are one more than the first step of eight holds, so the capacity goes to 16. The
// last point has i = 8, which makes its z 8 * 8 = 64.
TEST(NamedZoneRegistry, APolygonCopiesEveryPointAndGrowsInEights) {
  std::vector<vector3d> points;
  for (int i = 0; i < 9; ++i) points.push_back(vector3d(static_cast<float>(i), 0, static_cast<float>(i * i)));
  std::unique_ptr<no_spawn_base> zone(polygon("star", points));
  // The cast holds because make_polygon_zone makes a no_spawn_quad.
  auto* quad = static_cast<no_spawn_quad*>(zone.get());
  ASSERT_EQ(quad->outline.count, 9u);
  EXPECT_EQ(quad->outline.capacity, 16u);
  EXPECT_EQ(quad->outline[8].z, 64.0f);
  // With no points the copy loop never runs, and an outline without points contains nothing.
  std::unique_ptr<no_spawn_base> empty(polygon("none", {}));
  EXPECT_FALSE(empty->contains(vector3d(0, 0, 0)));
}

// Wreckage entities in two regions' records; destroying one files its
// handle and takes it out of the world.
class DebrisZones : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    // The replacement service captures nothing and reaches the fixture through this pointer, so it
    // must be set before an entity is destroyed.
    g_self = this;
    scene_entity_world_services world{};
    world.destroy_entity = [](entity_base* e) {
      // The handle is logged first, because the reset below frees the entity. The reset leaves a
      // null entry in owned, so the loop over it stays valid.
      g_self->destroyed.push_back(e->handle);
      for (auto& owned : g_self->owned)
        if (owned.get() == e) owned.reset();
    };
    install.emplace(scene_entity_world, world);
  }
  // The order matters. The wreckage goes first, while its handles still resolve and the replaced
  // destroy service is installed; that also frees the vectors, which dropping the records would
  // not do. The service is then restored, and g_self is cleared once nothing can call through it.
  void TearDown() override {
    clear_all_wreckage();
    region_wreckage_records().clear();
    clear_debris_zones();
    install.reset();
    owned.clear();
    g_self = nullptr;
    world_fixture::TearDown();
  }
  // The entity stays owned by the fixture; the records under test get just its handle.
  uint32_t wreck(float x, float z) {
    owned.push_back(std::make_unique<entity>(string_hash("wreck"), 0));
    owned.back()->set_abs_position(vector3d(x, 0, z));
    return owned.back()->handle;
  }
  static inline DebrisZones* g_self = nullptr;
  // Optional, so that the service can be installed in SetUp and taken out at a chosen point of
  // TearDown.
  std::optional<scoped_install<scene_entity_world_services>> install;
  std::vector<std::unique_ptr<entity>> owned;
  std::vector<uint32_t> destroyed;
};

TEST_F(DebrisZones, AddingOneDestroysTheWreckageInsideItAndKeepsTheRestInOrder) {
  // The lot covers 0 to 10 on both axes, so a, c and e lie inside it. b is outside on both axes, d
  // on x alone (30).
  const uint32_t a = wreck(1, 1), b = wreck(20, 20), c = wreck(2, 3), d = wreck(30, 1), e = wreck(4, 4);
  region_wreckage_records().push_back({compute_string_hash("north"), new std::vector<uint32_t>{a, b, c}});
  // A record without a vector has to be passed over by the sweep.
  region_wreckage_records().push_back({compute_string_hash("empty"), nullptr});
  region_wreckage_records().push_back({compute_string_hash("south"), new std::vector<uint32_t>{d, e}});

  EXPECT_EQ(debris_zones(), nullptr);
  add_debris_zone(polygon("lot", square(0, 0, 10)));
  // Records are swept in list order and handles in vector order, so the first record's a and c
  // come before e.
  EXPECT_EQ(destroyed, (std::vector<uint32_t>{a, c, e}));
  EXPECT_EQ(*region_wreckage_records()[0].entities, (std::vector<uint32_t>{b}));
  EXPECT_EQ(region_wreckage_records()[1].entities, nullptr);
  EXPECT_EQ(*region_wreckage_records()[2].entities, (std::vector<uint32_t>{d}));
  EXPECT_TRUE(debris_zones_contain(vector3d(5, 100, 5)));
  EXPECT_FALSE(debris_zones_contain(vector3d(20, 0, 20)));

  // A second zone of the same name stays beside the first.
  add_debris_zone(make_sphere_zone("lot", vector3d(20, 0, 20), 2.0f));
  ASSERT_NE(debris_zones(), nullptr);
  EXPECT_EQ(debris_zones()->size(), 2u);
  EXPECT_TRUE(region_wreckage_records()[0].entities->empty()) << "an emptied vector stays";

  clear_debris_zones();
  EXPECT_EQ(debris_zones(), nullptr);
  EXPECT_FALSE(debris_zones_contain(vector3d(5, 0, 5)));
}

TEST_F(DebrisZones, ClearingAllWreckageKeepsTheRecords) {
  const uint32_t a = wreck(1, 1), b = wreck(2, 2);
  // The 0 in the middle resolves to no entity; the clear must step over it and still reach b.
  region_wreckage_records().push_back({compute_string_hash("north"), new std::vector<uint32_t>{a, 0, b}});
  region_wreckage_records().push_back({compute_string_hash("south"), nullptr});
  clear_all_wreckage();
  EXPECT_EQ(destroyed, (std::vector<uint32_t>{a, b})) << "empty entries skipped";
  ASSERT_EQ(region_wreckage_records().size(), 2u);
  // The vector is freed and the pointer nulled, while the record keeps its place and its hash for
  // the next region_wreckage_find_or_add.
  EXPECT_EQ(region_wreckage_records()[0].entities, nullptr);
  EXPECT_EQ(region_wreckage_records()[0].region_name_hash, compute_string_hash("north"));
}

}  // namespace

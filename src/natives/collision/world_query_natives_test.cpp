/*
 * Calls the world query functions by their script names, with arguments packed as 32-bit words,
 * and checks the words they push. The sphere, view and hero tests need no world; the fixture tests
 * run against a small built city, whose districts become the world's when a test asks for them.
 * Several tests change process-wide state such as the last hit, the region table, the view or the
 * hero's services, so set-up and order matter within them.
 */
#include "natives/collision/world_query_natives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/strings/string_hash.h"
#include "fixtures/city/districts/district_graph_writer.h"
#include "hero/interface/hero_frame.h"
#include "interfaces/physical/launch_arcs.h"
#include "natives/city/search/collision_check_natives.h"
#include "natives/native_call_test_support.h"
#include "physics/collision/queries/query_test_support.h"
#include "render/city/view/world_view.h"
#include "world/streaming/regions/district_graph.h"
#include "world/streaming/regions/region.h"

namespace {

std::vector<uint32_t> words_of(const vector3d& p) { return {float_word(p.x), float_word(p.y), float_word(p.z)}; }

// Looks the function up in this library's list alone, so a name missing from that list cannot be
// answered by another library.
std::vector<uint32_t> call(const char* name, std::vector<uint32_t> args) {
  return call_listed_native(world_query_natives(), name, std::span<const uint32_t>(args));
}
// A result of the wrong size fails the check and yields (-1, -1, -1), so the words are never read
// out of range.
vector3d vec(const std::vector<uint32_t>& w) {
  EXPECT_EQ(w.size(), 3u);
  return w.size() == 3 ? vector3d(word_float(w[0]), word_float(w[1]), word_float(w[2])) : vector3d(-1, -1, -1);
}
// Lays the arguments end to end in the order the script would push them.
std::vector<uint32_t> join(std::initializer_list<std::vector<uint32_t>> parts) {
  std::vector<uint32_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// ---- the segment and the hollow sphere ----

TEST(WorldQueryNatives, ASegmentCrossingTheShellKeepsItsFirstCrossingAsTheLastHit) {
  const char* name = "slf__collide_segment_with_hollow_sphere__vector3d__vector3d__vector3d__num__t";
  const vector3d centre(10, 0, 0);
  // The rows run in order and share the last hit. The second leaves x = 12, and the two misses
  // after it expect that same 12, which shows that a miss writes nothing.
  struct row {
    const char* what;
    vector3d from, to;
    float result;
    vector3d position;  // the last hit's position after the call
  } rows[] = {
      {"through: the entry", {0, 0, 0}, {20, 0, 0}, 1.0f, {8, 0, 0}},
      {"from inside out: the one crossing", {10, 0, 0}, {20, 0, 0}, 1.0f, {12, 0, 0}},
      {"wholly inside: none, the last hit kept", {9, 0, 0}, {11, 0, 0}, 0.0f, {12, 0, 0}},
      {"wholly outside: none", {0, 5, 0}, {20, 5, 0}, 0.0f, {12, 0, 0}},
  };
  for (const row& r : rows) {
    // Radius 2 around x = 10 puts the shell at 8 and 12 on the x axis. The last row passes at y =
    // 5, outside it.
    const std::vector<uint32_t> out =
        call(name, join({words_of(r.from), words_of(r.to), words_of(centre), {float_word(2.0f)}}));
    ASSERT_EQ(out.size(), 1u) << r.what;
    EXPECT_EQ(word_float(out[0]), r.result) << r.what;
    const vector3d p = script_last_collision_hit().position;
    EXPECT_NEAR(p.x, r.position.x, 1e-4f) << r.what;
    EXPECT_NEAR(p.y, r.position.y, 1e-4f) << r.what;
  }
}

// ---- the world's geometry: the query city, its districts the world's ----

class WorldQueryWorld : public query_test::query_fixture {
 protected:
  void TearDown() override {
    // The global pointer is cleared before the table it points to is destroyed. This also runs for
    // tests that never called use_districts.
    set_world_region_table(nullptr);
    districts.reset();
    query_fixture::TearDown();
  }
  // The city's districts as the world's region table (in place of the
  // static world's, which the geometry tests keep).
  void use_districts() {
    const std::vector<uint8_t> bytes = city->layout.graph().build();
    district_graph graph;
    ASSERT_TRUE(district_graph_read(bytes.data(), static_cast<uint32_t>(bytes.size()), graph, "queries"));
    districts = std::make_unique<region_table>(graph);
    set_world_region_table(districts.get());
  }
  // A point just over the roof of the centre district's first building.
  vector3d over_roof(float height) const {
    // Half the height above the centre is the roof, so `height` is the distance above it: 0.5 puts
    // the point half a unit over the roof.
    const city_building& b = city->building(city->centre_region(), 0);
    return vector3d(b.centre[0], b.centre[1] + b.half_extents[1] + height, b.centre[2]);
  }
  const city_region_layout& centre_district() const { return city->layout.regions[city->centre_region()]; }

  std::unique_ptr<region_table> districts;
};

TEST_F(WorldQueryWorld, TheAttachNormalIsTheNearbySurfacesAndZeroInOpenAir) {
  const char* name = "slf__find_attach_normal__vector3d__t";
  // One unit is within the function's reach of 4 and finds the roof; 30 units, below, is not.
  const vector3d roof = vec(call(name, words_of(over_roof(1.0f))));
  EXPECT_NEAR(roof.y, 1.0f, 1e-3f) << "the roof faces up";
  const vector3d air = vec(call(name, words_of(over_roof(30.0f))));
  EXPECT_EQ(air.x, 0.0f);
  EXPECT_EQ(air.y, 0.0f);
  EXPECT_EQ(air.z, 0.0f);
}

// Two arguments give ten passes: the same answer as the direct call with
// ten, which a single pass need not reach.
TEST_F(WorldQueryWorld, KeepSphereInWorldTakesTenPassesUnlessGivenItsCount) {
  const char* name = "slf__keep_sphere_in_world__vector3d__num__t";
  // A sphere of radius 1 centred 0.5 over the roof sinks 0.5 into it, so a working push must raise
  // it.
  const vector3d sunk = over_roof(0.5f);
  vector3d ten, none;
  keep_sphere_in_world(sunk, 1.0f, ten, 10);
  keep_sphere_in_world(sunk, 1.0f, none, 0);
  // The last word is the argument count: 2 for centre and radius, since the vector counts as one.
  const vector3d by_default = vec(call(name, join({words_of(sunk), {float_word(1.0f), float_word(2.0f)}})));
  EXPECT_FLOAT_EQ(by_default.y, ten.y);
  EXPECT_GT(by_default.y, sunk.y) << "moved out of the roof";
  // Here the third argument is 0 passes and the count is 3. A given zero must be used as it stands
  // and not replaced by the default ten.
  const vector3d untested =
      vec(call(name, join({words_of(sunk), {float_word(1.0f), float_word(0.0f), float_word(3.0f)}})));
  EXPECT_FLOAT_EQ(untested.y, none.y) << "no passes, no move";
}

TEST_F(WorldQueryWorld, DistrictsAnswerByTheirNameHashes) {
  use_districts();
  const city_region_layout& d = centre_district();
  const uint32_t id = compute_string_hash(d.name.c_str());
  const vector3d inside(d.centre[0], d.centre[1], d.centre[2]);
  // Far enough along x to lie outside the whole city, at the same height and depth.
  const vector3d nowhere(d.centre[0] + 1.0e5f, d.centre[1], d.centre[2]);
  // A result of the wrong size becomes all ones, which cannot pass for the 0 of no district. Read
  // as a float it is not a number, so comparisons with 0 and 1 fail too.
  auto word = [](const std::vector<uint32_t>& w) { return w.size() == 1 ? w[0] : 0xFFFFFFFFu; };
  EXPECT_EQ(word(call("slf__find_district_for_point__vector3d__t", words_of(inside))), id);
  EXPECT_EQ(word(call("slf__find_district_for_point__vector3d__t", words_of(nowhere))), 0u);
  EXPECT_EQ(word(call("slf__find_innermost_district__vector3d__t", words_of(inside))), id);
  EXPECT_EQ(word(call("slf__find_innermost_district__vector3d__t", words_of(nowhere))), 0u);
  const char* in = "slf__is_in_district__vector3d__uint__t";
  EXPECT_EQ(word_float(word(call(in, join({words_of(inside), {id}})))), 1.0f);
  EXPECT_EQ(word_float(word(call(in, join({words_of(nowhere), {id}})))), 0.0f);
  // The point is inside, but the id names nothing: the lookup must fail before any box is tested.
  EXPECT_EQ(word_float(word(call(in, join({words_of(inside), {id + 1}})))), 0.0f) << "no such district";

  const char* interior = "slf__is_interior__uint__t";
  EXPECT_EQ(word_float(word(call(interior, {id}))), 0.0f);
  // Set on the same region objects the function reads, because this table is also the world's. The
  // fixture builds a new table for each test that asks, so the flag does not carry over.
  region_table_find(districts.get(), id)->flags |= region_flag_lockable_inner;
  EXPECT_EQ(word_float(word(call(interior, {id}))), 1.0f);
  EXPECT_EQ(word_float(word(call(interior, {id + 1}))), 0.0f);
}

// ---- the view ----

TEST(WorldQueryNatives, ASphereIsOnScreenInsideTheViewPlanes) {
  // The view is a global that other tests share.
  const view_frustum saved = g_world_view.frustum;
  // One plane: the half-space z >= 0 (n.p + d >= 0 inside).
  g_world_view.frustum.count = 1;
  g_world_view.frustum.planes[0] = vector4(0, 0, 1, 0);
  const char* name = "slf__is_sphere_on_screen__vector3d__num__t";
  auto ask = [&](const vector3d& c, float r) {
    const std::vector<uint32_t> out = call(name, join({words_of(c), {float_word(r)}}));
    return out.size() == 1 ? word_float(out[0]) : -1.0f;
  };
  // The signed distances are 5, -0.5 and -5. With radius 1 a sphere is out once its distance falls
  // below -1, so just the last one is refused.
  EXPECT_EQ(ask({0, 0, 5}, 1), 1.0f);
  EXPECT_EQ(ask({0, 0, -0.5f}, 1), 1.0f) << "touching the plane";
  EXPECT_EQ(ask({0, 0, -5}, 1), 0.0f);
  // The view test already refuses this sphere, so the answer does not depend on the occluders.
  const std::vector<uint32_t> seen =
      call("slf__is_sphere_visible__vector3d__num__t", join({words_of({0, 0, -5}), {float_word(1)}}));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(word_float(seen[0]), 0.0f) << "off screen is never visible";
  g_world_view.frustum = saved;
}

// ---- the hero ----

struct teleport_call {
  vector3d position;
  bool move_camera, keep_regions;
};
std::vector<teleport_call> teleports;

TEST(WorldQueryNatives, MalorMovesTheHeroWithOrWithoutDistrictLocking) {
  // A copy of the current services with one entry replaced, so the others keep working.
  hero_world_services s = hero_world();
  s.teleport_hero = [](const vector3d& p, bool camera, bool keep) { teleports.push_back({p, camera, keep}); };
  scoped_install<hero_world_services> install(hero_world, s);
  teleports.clear();
  // The number argument decides about the camera, while keeping the districts is fixed by which of
  // the two functions is called. The two calls differ in both, so each value can be traced to its
  // source.
  call("slf__malor__vector3d__num__t", join({words_of({1, 2, 3}), {float_word(1.0f)}}));
  call("slf__malor_no_locking__vector3d__num__t", join({words_of({4, 5, 6}), {float_word(0.0f)}}));
  ASSERT_EQ(teleports.size(), 2u);
  EXPECT_EQ(teleports[0].position.z, 3.0f);
  EXPECT_TRUE(teleports[0].move_camera);
  EXPECT_TRUE(teleports[0].keep_regions);
  EXPECT_EQ(teleports[1].position.x, 4.0f);
  EXPECT_FALSE(teleports[1].move_camera);
  EXPECT_FALSE(teleports[1].keep_regions);
}

}  // namespace

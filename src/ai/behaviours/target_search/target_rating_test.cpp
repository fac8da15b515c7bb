// The shared target rating over the collision test city: the search
// volume's bounds, the value, the searcher's refusals, the aim point on a
// capsule, the filter callback, the candidate table with its deferred line
// of sight, and the best-target visitor.

#include "ai/behaviours/target_search/target_rating.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "ai/behaviours/target_search/target_cone_search.h"
#include "ai/behaviours/target_search/target_flags.h"
#include "ai/behaviours/target_search/ai_actor_list_test_support.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "entity/searches/entity_query.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_queries.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/player/player_interface.h"
#include "physics/collision/queries/query_test_support.h"

namespace {

using namespace ai_target;

// Fed in as a range, as a callback's value and as a table entry, to show that each place copes
// with a value that is no number.
const float nan_f = std::numeric_limits<float>::quiet_NaN();

// A player interface whose locked target the test names.
class locking_player : public player_interface {
 public:
  entity_handle* get_combat_target(entity_handle* out) const override {
    *out = locked;
    return out;
  }
  // Starts at 0, which the rating takes as no lock.
  entity_handle locked = 0;
};

// Gives each test a viewpoint on an open street spot, three loose actors to rate and short forms
// of collect that look along +z with +y up.
class TargetRating : public query_test::query_fixture {
 protected:
  void SetUp() override {
    query_fixture::SetUp();
    // The stand-ins' geometry tells its kind and capsule as the physics does.
    shapes = std::make_unique<scoped_install<actor_physics_services>>(actor_physics,
                                                                      query_test::shaped_actor_physics());
    origin = query_test::stand_ins::street_spot(*city, 0, 0);
    candidate = ents->capsule_actor;
  }
  void TearDown() override {
    shapes.reset();
    // The tables own the interfaces put in them.
    for (actor* a : {ents->capsule_actor, ents->mesh_actor, ents->hull_actor}) {
      delete a->interfaces;
      a->interfaces = nullptr;
    }
    damage_victim_list_free();
    query_fixture::TearDown();
  }
  template <class I>
  I* attach(actor* a, I* iface) {
    // The table is made on first use, as the actors may start without one.
    if (a->interfaces == nullptr) a->interfaces = new entity_interface_table();
    interface_table_insert(a->interfaces, iface);
    return iface;
  }
  // Offsets are relative to the viewpoint, so the tests can be written as if it stood at (0, 0,
  // 0).
  void place(actor* a, const vector3d& offset) {
    ents->move(a, vector3d(origin.x + offset.x, origin.y + offset.y, origin.z + offset.z));
  }
  struct volume {
    float min_range = 0.0f, max_range = 10.0f, min_height = -10.0f, max_height = 10.0f;
    // A minimum cosine of 0 makes the cone term equal the cosine itself. The elevation minimum of
    // -1.1 lies below any cosine and so switches that test off.
    float min_cos = 0.0f, min_elevation_cos = -1.1f;
  };
  // The full form: the caller keeps the hit and can read its flags afterwards.
  float rate(target_hit_info& hit, const volume& v, uint32_t flags = 0, entity_base* searcher = nullptr,
             target_filter_callback filter = nullptr, target_search_results* table = nullptr, uint32_t extra = 0) {
    return target_search_results::collect(&hit, searcher, origin, vector3d(0, 0, 1), vector3d(0, 1, 0), v.min_range,
                                          v.max_range, v.min_height, v.max_height, v.min_cos, v.min_elevation_cos,
                                          flags, filter, table, extra, target_search_results::no_team);
  }
  float rate(actor* a, const volume& v, uint32_t flags = 0, entity_base* searcher = nullptr) {
    // This form is for tests that need just the value; its hit is thrown away.
    target_hit_info hit(a->handle);
    return rate(hit, v, flags, searcher);
  }

  std::unique_ptr<scoped_install<actor_physics_services>> shapes;
  vector3d origin{0, 0, 0};
  actor* candidate = nullptr;
};

TEST_F(TargetRating, TheSearchVolumeAndTheValue) {
  struct row {
    const char* what;
    vector3d at;
    volume v;
    uint32_t flags;
    float value;  // -1: failed
    // The exact set of passed tests. Without full_compute it shows where the rating stopped: 0x07
    // means that filter, distance and height passed and the cone failed.
    uint32_t bits;
  };
  // The raised value: a distance of 5 in a band from -10 to -9.5 gives 1 - 15 / 0.5 = -29, clamped
  // to -1, which would read as a failure. In the two full_compute rows the filter bit and the
  // final bit are missing, and in the last one the distance bit as well.
  const row rows[] = {
      {"at the origin: cone and elevation pass with 1", {0, 0, 0}, {}, 0, 1.0f, 0xFF},
      {"inside |min range|, behind: a = 1", {0, 0, -1}, {-2, 30, -10, 10, 0.7071f, -1.1f}, 0, 0.90625f, 0xFF},
      {"behind beyond |min range| leaves the cone", {0, 0, -3}, {-2, 30, -10, 10, 0.7071f, -1.1f}, 0, -1, 0x07},
      {"exactly at max range is outside", {0, 0, 30}, {-2, 30, -10, 10, 0.7071f, -1.1f}, 0, -1, 0x01},
      {"exactly at min height is inside", {0, -2, 4}, {0, 10, -2, 2, 0, -1.1f}, 0, 0.6f * 0.894427f, 0xFF},
      {"exactly at max height is outside", {0, 2, 4}, {0, 10, -2, 2, 0, -1.1f}, 0, -1, 0x03},
      {"the cone term squared: 0.8^2 x 0.5", {3, 0, 4}, {}, 0, 0.32f, 0xFF},
      {"the elevation term: 0.8 x 0.6", {0, 3, 4}, {}, 0, 0.48f, 0xFF},
      {"too steep for the elevation cone", {0, 4, 3}, {0, 10, -10, 10, 0, 0.7f}, 0, -1, 0x0F},
      {"a value of -1 is raised to -0.8998", {0, 0, 5}, {-10, -9.5f, -10, 10, 0, -1.1f}, 0, -0.8998f, 0xFF},
      {"a cone without width grades nothing: a = 1", {0, 0, 5}, {0, 10, -10, 10, 1.0f, -1.1f}, 0, 0.5f, 0xFF},
      {"a band without width grades nothing: b = 1", {0, 0, 1}, {-3, -3, -10, 10, 0, -1.1f}, 0, 1.0f, 0xFF},
      {"a value that is no number fails", {0, 0, 1}, {-2, nan_f, -10, 10, 0, -1.1f}, 0, -1, 0x3F},
      {"the filter fails and the rating stops", {0, 0, 5}, {}, TARGET_AI_ENEMY, -1, 0x00},
      {"every test reported with bit 27", {0, 0, 5}, {}, TARGET_AI_ENEMY | TARGET_FULL_COMPUTE, -1, 0x7E},
      {"bit 27 keeps going after the band too", {0, 0, 20}, {}, TARGET_AI_ENEMY | TARGET_FULL_COMPUTE, -1, 0x7C},
  };
  for (const row& r : rows) {
    place(candidate, r.at);
    target_hit_info hit(candidate->handle);
    const float got = rate(hit, r.v, r.flags);
    EXPECT_NEAR(got, r.value, 1e-5f) << r.what;
    EXPECT_NEAR(hit.value, r.value, 1e-5f) << r.what;
    EXPECT_EQ(hit.flags, r.bits) << r.what;
    // The score keeps the value the hit was constructed with.
    EXPECT_FLOAT_EQ(hit.score, -10000.0f) << r.what << ": the score is never written";
  }
  // A handle that resolves to no entity is refused before the first test.
  target_hit_info gone(0x7FFF);
  EXPECT_FLOAT_EQ(rate(gone, volume{}), -1.0f);
}

TEST_F(TargetRating, TheSearcherRefusesItselfItsHierarchyAndHeldHostagesUnlessHero) {
  actor* searcher = ents->mesh_actor;
  place(candidate, {0, 0, 5});
  // The baseline: the same candidate at the same place is accepted, so the refusals below come
  // from the relation alone. The searcher's own place does not matter, because the viewpoint is
  // passed in.
  EXPECT_GT(rate(candidate, volume{}, 0, searcher), 0.0f);
  EXPECT_FLOAT_EQ(rate(searcher, volume{}, 0, searcher), -1.0f) << "the searcher itself";

  candidate->parent = searcher;
  EXPECT_FLOAT_EQ(rate(candidate, volume{}, 0, searcher), -1.0f) << "a descendant";
  // Each link is undone before the next case, so that one refusal cannot hide another.
  candidate->parent = nullptr;
  searcher->parent = candidate;
  EXPECT_FLOAT_EQ(rate(candidate, volume{}, 0, searcher), -1.0f) << "an ancestor";
  searcher->parent = nullptr;

  damage_interface* d = attach(candidate, new damage_interface());
  d->flags |= damage_interface::flag_only_hero_damages;
  EXPECT_FLOAT_EQ(rate(candidate, volume{}, 0, searcher), -1.0f) << "a held hostage";
  // The hero bit on the searcher is the one thing changed, and it lifts the hostage refusal.
  searcher->flags2 |= entity_base::flags2_hero;
  EXPECT_GT(rate(candidate, volume{}, 0, searcher), 0.0f) << "the hero may pick a held hostage";
  searcher->flags2 &= ~entity_base::flags2_hero;
}

TEST_F(TargetRating, TheHerosLockedTargetRatesOne) {
  actor* hero = ents->mesh_actor;
  hero->flags2 |= entity_base::flags2_hero;
  locking_player* pi = attach(hero, new locking_player());
  place(candidate, {6, 0, 8});  // far off the facing: a low value
  // Distance 10 of 20 gives 0.5 and the cosine 0.8 gives 0.64, so the value is 0.32, well below
  // the 1 that the lock sets.
  ASSERT_LT(rate(candidate, volume{0, 20}, 0, hero), 0.5f);
  pi->locked = candidate->handle;
  EXPECT_FLOAT_EQ(rate(candidate, volume{0, 20}, 0, hero), 1.0f);
  // At 25 the candidate leaves the band of 20, and the rating ends before the lock is looked at.
  place(candidate, {0, 0, 25});
  EXPECT_FLOAT_EQ(rate(candidate, volume{0, 20}, 0, hero), -1.0f) << "only a candidate that passed every test";
  // The lock itself stays in place here; without the hero bit it is not consulted.
  hero->flags2 &= ~entity_base::flags2_hero;
  place(candidate, {6, 0, 8});
  EXPECT_LT(rate(candidate, volume{0, 20}, 0, hero), 0.5f) << "only the hero's lock counts";
}

TEST_F(TargetRating, BoundsMeasureTheNearestPointOfTheCapsule) {
  // The capsule stands from 1 below the viewpoint's height to 1 above, 5
  // ahead: its nearest point lies at 4.5, level with the viewpoint.
  place(candidate, {0, -1, 5});
  target_hit_info hit(candidate->handle);
  target_search_results table(0, nullptr, &origin);
  // The nearest point is 4.5 away and level, so the value is 1 - 4.5 / 10 = 0.55 with no loss for
  // elevation.
  EXPECT_NEAR(rate(hit, volume{}, TARGET_USE_CLOSEST_POINT_ON_COLGEOM, nullptr, nullptr, &table), 0.55f, 1e-5f);
  ASSERT_EQ(table.count, 1u);
  EXPECT_NEAR(table.candidates[0].aim_point.z, origin.z + 4.5f, 1e-4f);
  EXPECT_NEAR(table.candidates[0].aim_point.y, origin.y, 1e-4f);
  // The position lies 5 ahead and 1 below: the distance term is 0.5 and the elevation term 5 /
  // sqrt(26).
  EXPECT_NEAR(rate(candidate, volume{}), 0.5f * 5.0f / std::sqrt(26.0f), 1e-5f) << "without the bit: its position";
  // Beyond max range + its radius the rating stops after the filter, even
  // when every test is to be reported.
  rate(hit, volume{0, 1}, TARGET_USE_CLOSEST_POINT_ON_COLGEOM | TARGET_FULL_COMPUTE);
  // The centre is 5 away and the limit is the range of 1 plus the radius of 0.5, so the coarse
  // rejection strikes.
  EXPECT_EQ(hit.flags, 0x1u);
  rate(hit, volume{0, 1}, TARGET_FULL_COMPUTE);
  EXPECT_EQ(hit.flags, 0x7Du) << "without the bit only the band fails";
}

// The callback is a plain function pointer without a context argument, so its record and its
// settings live in a global that the test resets before use.
struct callback_log {
  int calls = 0;
  float distance = 0, cosine = 0;
  vector3d direction{0, 0, 0};
  float set_to = 0;
  bool accept = true;
} g_callback;

// Records what collect hands over, then overwrites the value and answers as the test has set it.
bool logging_callback(entity_base*, entity_base*, const vector3d&, const vector3d& direction, float distance,
                      float cosine, float* value) {
  ++g_callback.calls;
  g_callback.direction = direction;
  g_callback.distance = distance;
  g_callback.cosine = cosine;
  *value = g_callback.set_to;
  return g_callback.accept;
}

TEST_F(TargetRating, TheCallbackSeesTheGeometryAndMayChangeOrVetoTheValue) {
  place(candidate, {3, 0, 4});
  g_callback = callback_log{};
  g_callback.set_to = 0.25f;
  target_hit_info hit(candidate->handle);
  // The callback's 0.25 replaces the computed 0.32 and becomes the result.
  EXPECT_FLOAT_EQ(rate(hit, volume{}, 0, nullptr, logging_callback), 0.25f);
  EXPECT_EQ(g_callback.calls, 1);
  EXPECT_NEAR(g_callback.distance, 5.0f, 1e-5f);
  EXPECT_NEAR(g_callback.cosine, 0.8f, 1e-5f);
  // The offset (3, 0, 4) has length 5, so the direction is (0.6, 0, 0.8), and its z is the cosine
  // against +z.
  EXPECT_NEAR(g_callback.direction.x, 0.6f, 1e-5f);
  EXPECT_EQ(hit.flags, 0xFFu);

  g_callback.accept = false;
  EXPECT_FLOAT_EQ(rate(hit, volume{}, 0, nullptr, logging_callback), -1.0f);
  // The six tests before the callback have passed, hence 0x3F; the callback bit and the final bit
  // are missing.
  EXPECT_EQ(hit.flags, 0x3Fu) << "the callback's bit stays clear";

  g_callback.accept = true;
  g_callback.set_to = nan_f;
  EXPECT_FLOAT_EQ(rate(hit, volume{}, 0, nullptr, logging_callback), -1.0f) << "no number from the callback";
  // The callback did accept, so the final bit is the one that shows the failure.
  EXPECT_EQ(hit.flags & 0x80u, 0u);
}

// Fills the table to its capacity, adds one entry that is too low and one that is better, then
// checks the ranking.
TEST_F(TargetRating, TheTableKeepsThe160BestAndRanksStably) {
  target_search_results table(0, nullptr, &origin);
  EXPECT_EQ(table.count, 0u);
  EXPECT_EQ(table.candidates[5].entity, 0u);
  EXPECT_FLOAT_EQ(table.candidates[5].hit.value, -1.0f);
  EXPECT_FLOAT_EQ(table.candidates[5].hit.score, -10000.0f);
  const target_hit_info hit(candidate->handle);
  // The values rise from 0.1 to 0.895 in order of entry, which makes entity 1000 the lowest and
  // the one to be replaced.
  for (uint32_t i = 0; i < 160; ++i) table.add(1000 + i, origin, 0.1f + 0.005f * i, hit, i);
  table.add(2000, origin, 0.05f, hit, 0);  // below every entry: dropped
  table.add(3000, origin, 0.99f, hit, 77);  // replaces the lowest
  ASSERT_EQ(table.count, 160u);
  bool lowest_left = false, best_in = false;
  for (const target_candidate& c : table.candidates) {
    lowest_left |= c.entity == 1000;
    best_in |= c.entity == 3000;
    EXPECT_NE(c.entity, 2000u);
  }
  EXPECT_FALSE(lowest_left);
  EXPECT_TRUE(best_in);
  target_search_order order;
  table.sorted_order(order);
  ASSERT_EQ(order.count, 160u);
  EXPECT_EQ(table.candidates[order.index[0]].entity, 3000u);
  // The caller's word must move into the reused slot together with its entity.
  EXPECT_EQ(table.get_entity_value(order.index[0]), 77u);
  for (uint32_t k = 1; k < order.count; ++k)
    EXPECT_GE(table.candidates[order.index[k - 1]].value, table.candidates[order.index[k]].value);

  // Equal values keep their order of entry; a value that is no number goes last.
  target_search_results ties(0, nullptr, &origin);
  for (float v : {0.5f, nan_f, 0.9f, 0.5f, 0.9f}) ties.add(1, origin, v, hit, 0);
  ties.sorted_order(order);
  // The two 0.9 entries keep the order 2, 4, the two 0.5 entries 0, 3, and the entry that is no
  // number comes last.
  EXPECT_EQ(std::vector<uint8_t>(order.index, order.index + order.count), (std::vector<uint8_t>{2, 4, 0, 3, 1}));
}

TEST_F(TargetRating, PickBestTestsSightOnlyOnTheRankedCandidates) {
  target_search_results empty(TARGET_LOS, nullptr, &origin);
  // An empty table must give the none index, as there is no entry to point to.
  EXPECT_EQ(empty.pick_best(), target_search_results::none);

  // The capsule straight ahead rates best but the hull stands in its line;
  // the mesh off to the side is in sight.
  place(ents->capsule_actor, {0, 0, 8});
  place(ents->hull_actor, {0, 0, 4});
  place(ents->mesh_actor, {6, 0, 14});
  // The table carries the sight flags while the ratings below run with flags 0, so sight is left
  // to pick_best.
  target_search_results table(TARGET_LOS, nullptr, &origin);
  const volume v{-2, 30, -10, 10, 0.7071f, -1.1f};
  for (actor* a : {ents->mesh_actor, ents->capsule_actor}) {
    target_hit_info hit(a->handle);
    // The capsule rates 1 - 10 / 32 = 0.6875. The mesh, off the axis and farther away, rates about
    // 0.24, so it can win through the sight test alone.
    rate(hit, v, 0, nullptr, nullptr, &table, a->handle);
  }
  ASSERT_EQ(table.count, 2u);
  const uint8_t best = table.pick_best();
  ASSERT_NE(best, target_search_results::none);
  EXPECT_EQ(table.get_entity_value(best), ents->mesh_actor->handle);
  EXPECT_EQ(table.get_hit_info(best).handle, ents->mesh_actor->handle);

  // Without the sight bits the best value wins at once.
  table.flags = 0;
  EXPECT_EQ(table.get_entity_value(table.pick_best()), ents->capsule_actor->handle);

  // Entries whose entity is gone are passed over.
  target_search_results lost(0, nullptr, &origin);
  // The highest value does not help an entry whose handle no longer resolves.
  lost.add(0x7FFF, origin, 0.9f, target_hit_info(0x7FFF), 0);
  EXPECT_EQ(lost.pick_best(), target_search_results::none);
}

TEST_F(TargetRating, TheActorsViewpointIsItsTransform) {
  actor* viewer = ents->mesh_actor;
  place(viewer, {0, 0, 0});
  place(candidate, {0, 0, 5});
  target_hit_info hit(candidate->handle);
  // Straight ahead at 5 of 10, the value is 0.5.
  EXPECT_NEAR(evaluate_target_for_actor(&hit, viewer, 0, 10, -10, 10, 0, -1.1f, 0, nullptr), 0.5f, 1e-5f);
  // Turned to face -z, the candidate is behind it.
  viewer->world_po->m[2][2] = -1.0f;
  // Side and facing are flipped together, which makes a half turn about the up axis; the cosine
  // becomes -1 and the cone fails.
  viewer->world_po->m[0][0] = -1.0f;
  EXPECT_FLOAT_EQ(evaluate_target_for_actor(&hit, viewer, 0, 10, -10, 10, 0, -1.1f, 0, nullptr), -1.0f);
  viewer->world_po->m[2][2] = 1.0f;
  viewer->world_po->m[0][0] = 1.0f;
}

// The visitor over actors with damage interfaces.
class BestTargetVisitor : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    bind_interface_mash_classes();
    register_mash_classes();
  }
  void TearDown() override {
    // The actors go before the world they were created in is torn down.
    actors.clear();
    world_fixture::TearDown();
  }
  best_dmg_phys_target_search_visitor visitor(uint32_t slot) {
    const float bounds[4] = {-10, 10, 0.0f, -1.1f};
    // The constructor copies the bounds, so the local array may end with this function.
    return best_dmg_phys_target_search_visitor(slot, 0, vector3d(0, 0, 0), vector3d(0, 0, 1), vector3d(0, 1, 0), 0.0f,
                                               10.0f, bounds, nullptr, 0, nullptr);
  }
  ai_actor_list_test::fake_actor_list actors;
};

// Calls visit directly and without a grid walk, which fixes the order in which the candidates
// arrive.
TEST_F(BestTargetVisitor, KeepsOnlyPositiveValuesAndTheEarlierOfEqualOnes) {
  auto* left = actors.add({-3, 0, 4}, false);
  auto* right = actors.add({3, 0, 4}, false);
  // At (4, 0, 0) the cosine is 0, equal to the minimum: the candidate passes every test, but its
  // cone term and so its value are 0.
  auto* edge = actors.add({4, 0, 0}, false);  // on the cone's edge: value 0
  const uint32_t slot = entity_query_buffer_acquire(false);
  auto v = visitor(slot);
  v.visit(edge);
  EXPECT_EQ(v.best.handle, 0u) << "a value of 0 is never kept";
  v.visit(left);
  v.visit(right);
  // Left and right mirror each other and both rate 0.8 x 0.8 x 0.5 = 0.32; the later one is not
  // strictly better, so the first stays.
  EXPECT_EQ(v.best.handle, left->handle);
  EXPECT_NEAR(v.best_value, 0.32f, 1e-5f);
  EXPECT_EQ(v.best.flags, 0xFFu);
  // The slot was acquired by hand here and must be given back by hand, after the last visit that
  // uses it.
  entity_query_buffer_release(slot, false);
}

}  // namespace

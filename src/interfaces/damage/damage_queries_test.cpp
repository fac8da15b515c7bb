// The damage queries: the radius query over the entity grid (search cap,
// flags, each entity once, the lock), entities of a type plain and sorted,
// the zone a segment enters first on a car's members.

#include "interfaces/damage/damage_queries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "entity/actor/actor.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/support/debug_capture.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_services.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/runtime/entity_interface_test_support.h"
#include "interfaces/vehicle/vehicle_test_support.h"
#include "physics/collision/entities/entity_grid.h"

namespace {

class target : public actor {
 public:
  explicit target(const vector3d& at) : actor(string_hash("target"), 0) {
    set_abs_position(at);
    flags |= flag_visible;
  }
  ~target() override { ai_holder = nullptr; }
  void give_ai() { ai_holder = &holder; }
  ::ai_holder holder{};
};

class DamageQueries : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    bind_interface_mash_classes();
    register_mash_classes();
    damage_interface_services_install();
  }
  void TearDown() override {
    damage_interface_services_remove();
    the_entity_grid().clear();
    actors.clear();
    damage_victim_list_free();
    world_fixture::TearDown();
  }
  // An actor with a damage interface, filed in the grid under a box of the
  // half size round it.
  target* add(const vector3d& at, float half = 0.5f) {
    actors.push_back(std::make_unique<target>(at));
    target* t = actors.back().get();
    create_damage_interface_on_demand(t)->set_owner(t);
    the_entity_grid().place(t, vector3d(at.x - half, at.y - half, at.z - half),
                            vector3d(at.x + half, at.y + half, at.z + half));
    return t;
  }
  std::vector<entity_base*> query(const vector3d& c, float r, uint32_t flags) {
    damage_lock_scope lock;
    const uint32_t n = damage_radius_query(c, r, flags);
    std::vector<entity_base*> out;
    for (damage_interface* d : damage_victim_list()) out.push_back(d->owner);
    EXPECT_EQ(n, out.size());
    std::sort(out.begin(), out.end());
    return out;
  }
  static std::vector<entity_base*> sorted(std::vector<entity_base*> v) {
    std::sort(v.begin(), v.end());
    return v;
  }

  std::vector<std::unique_ptr<target>> actors;
};

TEST_F(DamageQueries, TheSearchIsCappedButWhatIsFoundMeetsTheFullRadius) {
  target* at3 = add({3, 0, 0});
  target* at10 = add({10, 0, 0});
  target* at25 = add({0, 0, 25});
  add({40, 0, 0});  // within 50, beyond the searched box
  const struct {
    float radius;
    std::vector<entity_base*> found;
  } cases[] = {
      {5.0f, {at3}},
      {20.0f, {at3, at10}},
      {50.0f, {at3, at10, at25}},
  };
  for (const auto& c : cases) EXPECT_EQ(query({0, 0, 0}, c.radius, 0), sorted(c.found)) << c.radius;
}

TEST_F(DamageQueries, FlagsSelectTheLivingTheStillTargetedAndTheShown) {
  target* alive = add({1, 0, 0});
  target* dead = add({2, 0, 0});
  target* dead_target = add({3, 0, 0});
  target* hidden = add({4, 0, 0});
  damage_interface_of(dead)->hit_points.set(0);
  damage_interface_of(dead)->overkill.set(0);
  damage_interface_of(dead_target)->hit_points.set(0);
  dead_target->give_ai();  // shown, with overkill left and AI: still a target
  hidden->flags &= ~entity_base::flag_visible;

  const struct {
    uint32_t flags;
    std::vector<entity_base*> found;
  } cases[] = {
      {0, {alive, dead, dead_target, hidden}},
      {damage_query_alive, {alive, hidden}},
      {damage_query_alive | damage_query_still_target, {alive, dead_target, hidden}},
      {damage_query_still_target, {alive, dead_target, hidden}},
      {damage_query_alive | damage_query_shown, {alive}},
      {damage_query_ai, {dead_target}},
  };
  for (const auto& c : cases) EXPECT_EQ(query({0, 0, 0}, 10.0f, c.flags), sorted(c.found)) << std::hex << c.flags;
}

TEST_F(DamageQueries, StunnedAndNotStunned) {
  target* calm = add({1, 0, 0});
  target* dazed = add({2, 0, 0});
  stun_info stun{50, 60, 2.0f, 2.0f};
  damage_interface* d = damage_interface_of(dazed);
  d->stun = &stun;
  d->hit_points.set(40);
  EXPECT_EQ(query({0, 0, 0}, 10.0f, damage_query_stunned), std::vector<entity_base*>{dazed});
  EXPECT_EQ(query({0, 0, 0}, 10.0f, damage_query_not_stunned), std::vector<entity_base*>{calm});
  d->stun = nullptr;
}

TEST_F(DamageQueries, AnEntityFiledInSeveralCellsIsListedOnce) {
  // 70 units wide: filed in three cells of 32 that the search box covers.
  target* wide = add({0, 0, 0}, 35.0f);
  EXPECT_EQ(query({0, 0, 0}, 28.0f, 0), std::vector<entity_base*>{wide});
  EXPECT_EQ(query({0, 0, 0}, 28.0f, 0), std::vector<entity_base*>{wide}) << "a second query starts afresh";
}

// The refused list holds what the walk met and did not list, so a caller
// can tell an entity the query refused from one it never met.
TEST_F(DamageQueries, TheRefusedListHoldsWhatTheWalkMetAndDidNotList) {
  target* near = add({1, 0, 0});
  target* dead = add({2, 0, 0});
  damage_interface_of(dead)->hit_points.set(0);
  target* beyond = add({4, 0, 4});  // in the searched box, beyond the radius
  add({0, 0, 30});                  // not in the searched box: never met
  // Filed, without a damage interface.
  actors.push_back(std::make_unique<target>(vector3d{0, 0, 2}));
  target* plain = actors.back().get();
  the_entity_grid().place(plain, vector3d(-0.5f, -0.5f, 1.5f), vector3d(0.5f, 0.5f, 2.5f));

  std::vector<entity_base*> refused{near};  // emptied by the query
  {
    damage_lock_scope lock;
    EXPECT_EQ(damage_radius_query({0, 0, 0}, 5.0f, damage_query_alive, &refused), 1u);
    EXPECT_EQ(damage_victim_list(), std::vector<damage_interface*>{damage_interface_of(near)});
  }
  EXPECT_EQ(sorted(refused), sorted({dead, beyond, plain}));
  // Without the lock nothing is met.
  debug_capture capture;
  EXPECT_EQ(damage_radius_query({0, 0, 0}, 5.0f, damage_query_alive, &refused), 0u);
  EXPECT_TRUE(refused.empty());
}

TEST_F(DamageQueries, TheQueryAndItsListAskForTheDamageLock) {
  add({1, 0, 0});
  debug_capture capture;
  EXPECT_EQ(damage_radius_query({0, 0, 0}, 5.0f, 0), 0u);
  EXPECT_TRUE(damage_victim_list().empty());
  EXPECT_NE(capture.text().find("the damage lock is not held"), std::string::npos);
  EXPECT_FALSE(damage_lock_held());
  damage_lock_scope lock;
  EXPECT_TRUE(damage_lock_held());
  EXPECT_EQ(damage_radius_query({0, 0, 0}, 5.0f, 0), 1u);
}

// The gather around an entity is the radius query at its world position;
// a null entity finds nothing and leaves no stale victims behind.
TEST_F(DamageQueries, GatherAroundAnEntityQueriesAtItsPosition) {
  target* near = add({21, 0, 0});
  add({26, 0, 0});
  add({1, 0, 0});
  target centre({20, 0, 0});  // neither damageable nor in the grid
  damage_lock_scope lock;
  EXPECT_EQ(gather_entities_around(&centre, 2.0f, 0), 1u);
  ASSERT_EQ(damage_victim_list().size(), 1u);
  EXPECT_EQ(damage_victim_list()[0]->owner, near);
  EXPECT_EQ(gather_entities_around(nullptr, 2.0f, 0), 0u);
  EXPECT_TRUE(damage_victim_list().empty());
}

TEST_F(DamageQueries, EntitiesOfATypeInListOrderAndByDistance) {
  target* far = add({9, 0, 0});
  target* other_type = add({1, 0, 0});
  target* dead = add({2, 0, 0});
  target* near = add({3, 0, 0});
  for (target* t : {far, dead, near}) damage_interface_of(t)->damage_type_number = 4;
  damage_interface_of(other_type)->damage_type_number = 5;
  damage_interface_of(dead)->hit_points.set(0);

  std::vector<uint32_t> plain;
  damage_get_entities_of_type(plain, 4);
  EXPECT_EQ(plain, (std::vector<uint32_t>{far->handle, near->handle})) << "list order, the dead left out";
  std::vector<uint32_t> by_distance;
  damage_get_sorted_entities_of_type(by_distance, 4, vector3d(0, 0, 0));
  EXPECT_EQ(by_distance, (std::vector<uint32_t>{near->handle, far->handle}));
}

vector3d plus(const vector3d& a, const vector3d& b) { return vector3d(a.x + b.x, a.y + b.y, a.z + b.z); }
vector3d times(const vector3d& v, float k) { return vector3d(v.x * k, v.y * k, v.z * k); }
vector3d position_of(const entity_base* e) {
  vector3d p(0.0f, 0.0f, 0.0f);
  e->get_abs_position(p);
  return p;
}

// Two zones on the test car, capsules of radius 0.5 around the driver's
// side and the passenger's side members, and a segment across the car.
class DamageZoneHitTest : public vehicle_test::car_fixture {
 protected:
  void SetUp() override {
    car_fixture::SetUp();
    car = load_car();
    ASSERT_NE(car, nullptr);
    driver_side = {index_of("AI_DF"), index_of("AI_DR"), 0.5f, 2.0f};
    passenger_side = {index_of("AI_PF"), index_of("AI_PR"), 0.5f, 3.0f};
    zones[3] = &driver_side;
    zones[7] = &passenger_side;
    driver_mid = mid(member(car, "AI_DF"), member(car, "AI_DR"));
    passenger_mid = mid(member(car, "AI_PF"), member(car, "AI_PR"));
    const vector3d d = plus(passenger_mid, times(driver_mid, -1.0f));
    across = times(d, 1.0f / std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
    // The car's sphere, as its mesh would give it.
    car->set_fixed_bound_radius(4.0f);
  }
  uint16_t index_of(const char* name) const {
    return static_cast<uint16_t>(car->find_member_index(compute_string_hash(name)));
  }
  static vector3d mid(entity_base* a, entity_base* b) {
    return times(plus(position_of(a), position_of(b)), 0.5f);
  }
  static void expect_near(const vector3d& got, const vector3d& want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-3f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-3f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-3f) << what;
  }

  vehicle* car = nullptr;
  damage_zone driver_side{}, passenger_side{};
  damage_zone* zones[damage_zone_count] = {};
  vector3d driver_mid, passenger_mid, across;
};

// Along the segment the first zone entered wins: from the driver's side the
// driver's zone, whose surface is met half a unit before its axis; from the
// passenger's side the passenger's, even though the driver's is tested
// first. The hit is the entry, not the point nearest the axis.
TEST_F(DamageZoneHitTest, TheZoneEnteredNearestTheStartWins) {
  const struct {
    bool from_driver;
    int32_t zone;
  } cases[] = {{true, 3}, {false, 7}};
  for (const auto& c : cases) {
    const vector3d start = c.from_driver ? plus(driver_mid, times(across, -8.0f)) : plus(passenger_mid, times(across, 8.0f));
    const vector3d end = c.from_driver ? plus(passenger_mid, times(across, 8.0f)) : plus(driver_mid, times(across, -8.0f));
    vector3d hit, normal;
    int32_t zone = -1;
    ASSERT_TRUE(damage_zone_hit_test(zones, car, start, end, &hit, &normal, &zone)) << c.from_driver;
    EXPECT_EQ(zone, c.zone);
    const vector3d facing = c.from_driver ? times(across, -1.0f) : across;
    expect_near(hit, plus(c.from_driver ? driver_mid : passenger_mid, times(facing, 0.5f)), "entry point");
    expect_near(normal, facing, "surface normal");
  }
}

TEST_F(DamageZoneHitTest, MissesAnswerFalseAndLeaveTheOutputs) {
  const vector3d up(0.0f, 1.0f, 0.0f);
  const vector3d centre = times(plus(driver_mid, passenger_mid), 0.5f);
  const struct {
    const char* name;
    vector3d start, end;
  } cases[] = {
      // Beside the car's visual sphere.
      {"outside the visual radius", plus(plus(driver_mid, times(across, -8.0f)), times(up, 50.0f)),
       plus(plus(passenger_mid, times(across, 8.0f)), times(up, 50.0f))},
      // Through the car between the zones, up and down.
      {"between the zones", plus(centre, times(up, -8.0f)), plus(centre, times(up, 8.0f))},
      // Stopping short of the driver's zone.
      {"short of the zone", plus(driver_mid, times(across, -8.0f)), plus(driver_mid, times(across, -1.0f))},
  };
  for (const auto& c : cases) {
    vector3d hit(9, 9, 9), normal(9, 9, 9);
    int32_t zone = -5;
    EXPECT_FALSE(damage_zone_hit_test(zones, car, c.start, c.end, &hit, &normal, &zone)) << c.name;
    EXPECT_EQ(zone, -5) << c.name;
    expect_near(hit, vector3d(9, 9, 9), c.name);
  }
  // A zone naming a member the car lacks is skipped.
  driver_side.member_b = 200;
  int32_t zone = -1;
  EXPECT_TRUE(damage_zone_hit_test(zones, car, plus(driver_mid, times(across, -8.0f)), plus(passenger_mid, times(across, 8.0f)), nullptr,
                                   nullptr, &zone));
  EXPECT_EQ(zone, 7);
  // Only conglomerates have zones.
  EXPECT_FALSE(damage_zone_hit_test(zones, nullptr, driver_mid, passenger_mid, nullptr, nullptr, &zone));
}

}  // namespace

// The damage queries: the radius query over the entity grid (search cap,
// flags, each entity once, the lock), entities of a type plain and sorted.

#include "interfaces/damage/damage_queries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "entity/actor/actor.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/debug_capture.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_services.h"
#include "interfaces/effects/ise_interface.h"
#include "physics/collision/entity_grid.h"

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

}  // namespace

#include "world/peds/placement/ped_spawn.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "ai/civilian/attraction_points.h"
#include "ai/civilian/registry/ai_civilian_inode.h"
#include "ai/civilian/wander/wander_test_support.h"
#include "ai/civilian/car/ai_car_inode.h"
#include "ai/traffic/road/road_network.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/standing_interface.h"
#include "entity/model/entity_names.h"
#include "core/strings/string_hash.h"
#include "world/peds/crowd/ped_manager.h"
#include "world/peds/crowd/ped_city_test_support.h"
#include "world/peds/placement/viewer_spawn_placement.h"

namespace {


std::vector<uint32_t> g_spawned;
void note_spawned(event*, uint32_t recipient, uint32_t) { g_spawned.push_back(recipient); }

// A pooled ped out of play, and the newest full-ped search result holding
// one sidewalk leg of the grid.
class PedSpawn : public wander_test::fixture {
 protected:
  void SetUp() override {
    fixture::SetUp();
    ASSERT_TRUE(city.ok);
    g_spawned.clear();
    made = std::make_unique<wander_test::ped>();
    leg = sidewalk_link::from_segment(road_grid_street(road_grid_desc{}, true, 0, 1), 0);
    ASSERT_TRUE(leg.valid());
    ped_spawn_search_result& r = g_ped_spawn_results[ped_spawn_pair_full][0];
    r.slots[0] = leg;
    r.publish(1);
    ped_reset(&made->a);
    made->a.add_callback(string_hash("SPAWNED").value, note_spawned, 0, false);
  }
  void TearDown() override {
    ped_spawn_search_result& r = g_ped_spawn_results[ped_spawn_pair_full][0];
    r.slots[0] = sidewalk_link();
    r.publish(0);
    spectacle_table_clear();
    made.reset();
    fixture::TearDown();
  }
  // Behind the leg's walking line, looking away from it: every point on it
  // is hidden, and within the spawn radius of 100.
  vector3d viewer() { return vector3d(50, 0, 60); }
  ped_test_city city;
  // Made once the fixture's world is up, so its handle resolves.
  std::unique_ptr<wander_test::ped> made;
  sidewalk_link leg;
  const vector3d away{0, 0, -1};
};

TEST_F(PedSpawn, APedComesIntoPlayOnTheResultsLegWalkingAlongIt) {
  made->a.byte_58 = 0xFF;
  ASSERT_TRUE(ped_respawn(&made->a, viewer(), away, true, false));
  EXPECT_TRUE(made->a.is_visible_now());
  EXPECT_EQ(g_spawned, std::vector<uint32_t>{made->a.handle});
  EXPECT_TRUE(made->wander->get_location() == leg);
  EXPECT_TRUE(made->wander->has(1u << 0 | 1u << 2)) << "walking, with a target";
  EXPECT_EQ(made->a.byte_58, 0u) << "the state byte initialisation set is cleared";
}

TEST_F(PedSpawn, RefusalsLeaveThePedOutOfPlay) {
  // The leg's middle: every point of it lies within 45 of there.
  sidewalk_link l = leg;
  const vector3d middle = vector3d_scale(vector3d_add(l.get_start(), l.get_end()), 0.5f);
  const struct {
    const char* what;
    vector3d viewer;
    bool check_distance;
  } rows[] = {
      {"beyond the spawn radius", vector3d_add(middle, vector3d(0, 0, 300)), false},
      {"nearer than the impostor radius when checked", middle, true},
  };
  for (const auto& r : rows) {
    EXPECT_FALSE(ped_respawn(&made->a, r.viewer, away, true, r.check_distance)) << r.what;
    EXPECT_FALSE(made->a.is_visible_now()) << r.what;
  }
  EXPECT_TRUE(g_spawned.empty());
}

TEST_F(PedSpawn, APedInACarIsNeverRelocated) {
  auto* car = static_cast<ai_car_inode*>(made->a.core->add_inode(new ai_car_inode()));
  ASSERT_NE(car, nullptr);
  car->in_car = 1;
  EXPECT_FALSE(ped_respawn(&made->a, viewer(), away, true, false));
  EXPECT_FALSE(made->a.is_visible_now());
  EXPECT_TRUE(g_spawned.empty());
}

TEST_F(PedSpawn, ASpectaclePointOfKindSevenRefusesThePlace) {
  sidewalk_link l = leg;
  const vector3d at = l.get_start();
  spectacle_add_point_of_interest(at.x, at.y, at.z, 7, 500.0f, 0.0f, 0, 0.0f);
  vector3d direction(1, 0, 0);
  EXPECT_FALSE(ped_place_and_walk(&made->a, nullptr, nullptr, leg, 0.0f, at, direction, l.get_end()));
  EXPECT_FALSE(ped_respawn(&made->a, viewer(), away, true, false));
  EXPECT_FALSE(made->a.is_visible_now());
}

TEST_F(PedSpawn, InPlaceTheWalkIsMarkedAndNothingMoves) {
  made->at({3, 0, 4});
  made->a.byte_58 = 0xFF;
  EXPECT_FALSE(ped_respawn(&made->a, viewer(), away, false, false)) << "in place answers false";
  EXPECT_TRUE(made->a.is_visible_now());
  EXPECT_TRUE(made->wander->has(1u << 25));
  EXPECT_EQ(made->a.byte_58, 0u);
  vector3d now;
  made->a.get_abs_position(now);
  EXPECT_EQ(now.x, 3.0f);
  EXPECT_EQ(g_spawned.size(), 1u);
}

TEST_F(PedSpawn, WanderingTakesOnlyZeroOrOne) {
  const uint32_t before = made->wander->get_flags();
  ped_set_wandering(made->a.handle, 2);
  EXPECT_EQ(made->wander->get_flags(), before);
  made->wander->set_bits(1u << 13);
  ped_set_wandering(made->a.handle, 0);
  EXPECT_FALSE(made->wander->has(1u << 13));
}

// A placed ped's standing is settled first, and again after it spawned when
// its standing is managed.
TEST_F(PedSpawn, PlacingManagesTheStandingOnceOrTwice) {
  standing_interface* s = create_standing_interface_on_demand(&made->a);
  ASSERT_NE(s, nullptr);
  for (bool managed : {false, true}) {
    s->set_bit(standing_interface::flag_allow_manage, managed);
    s->set_hold_timer(1.0f);
    ASSERT_TRUE(ped_respawn(&made->a, viewer(), away, true, false)) << managed;
    EXPECT_FLOAT_EQ(s->hold_timer, managed ? 0.98f : 0.99f) << managed;
    ped_reset(&made->a);
  }
}

// The civilian is handed back to its wandering while the ped manager lets it
// walk, and taken back when it stops it.
TEST_F(PedSpawn, WanderingSetsAndClearsTheCiviliansWalkingByte) {
  bind_civilian_registry_mash_classes();
  auto* c = static_cast<ai_civilian_inode*>(made->a.core->add_inode(new ai_civilian_inode()));
  c->resume_wander = 1;
  ped_set_wandering(made->a.handle, 0);
  EXPECT_EQ(c->resume_wander, 0);
  ASSERT_TRUE(ped_respawn(&made->a, viewer(), away, true, false));
  EXPECT_EQ(c->resume_wander, 1) << "a placed ped walks";
}

// A placed ped is someone new: its two styles are drawn afresh, one draw of
// the C generator each, and a civilian record left in a medical emergency,
// bound to an aggressor and beaten is freed, the emergency's end raised.
TEST_F(PedSpawn, PlacingRollsTheStylesAndFreesTheCivilianRecord) {
  bind_civilian_registry_mash_classes();
  auto* c = static_cast<ai_civilian_inode*>(made->a.core->add_inode(new ai_civilian_inode()));
  damage_interface* d = made->add_damage(100);
  std::vector<uint32_t> exits;
  made->a.add_callback(
      event_id::MEDICAL_EMERGENCY_EXITED,
      [](event*, uint32_t, uint32_t data) { reinterpret_cast<std::vector<uint32_t>*>(data)->push_back(1); },
      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&exits)), false);
  sidewalk_link l = leg;
  for (unsigned seed : {1u, 7u, 12345u}) {
    SCOPED_TRACE(seed);
    srand(seed);
    const int32_t idle = rand() % 6;
    const int32_t walk = rand() % 6;
    made->a.core->custom_idle = 99;
    made->a.core->custom_walk = 99;
    c->set_victim(CIV_MEDICAL_EMERGENCY, true, 0x1234u);
    d->flags |= 0x200u;
    exits.clear();
    srand(seed);
    vector3d direction(1, 0, 0);
    ASSERT_TRUE(ped_place_and_walk(&made->a, nullptr, nullptr, leg, 0.0f, l.get_start(), direction, l.get_end()));
    EXPECT_EQ(made->a.core->custom_idle, idle);
    EXPECT_EQ(made->a.core->custom_walk, walk);
    EXPECT_EQ(c->victim_state, CIV_FREE);
    EXPECT_EQ(c->aggressor, 0u);
    EXPECT_EQ(d->flags & 0x200u, 0u) << "the beaten mark";
    EXPECT_EQ(exits.size(), 1u);
    ped_reset(&made->a);
  }
}

}  // namespace

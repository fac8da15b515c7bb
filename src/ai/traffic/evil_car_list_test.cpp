#include "ai/traffic/evil_car_list.h"

#include <gtest/gtest.h>

#include <vector>

#include "ai/civilian/car/car_test_support.h"
#include "ai/teams/ai_team_relations.h"
#include "ai/behaviours/target_search/target_flags.h"

namespace {

std::vector<uint32_t> g_evil_ensured;
bool g_ensured_under_seat_lock = false;
// Making a tracker takes the HUD's locks: it must not wait inside the seat
// lock.
void record_evil_ensure(uint32_t h) {
  g_evil_ensured.push_back(h);
  g_ensured_under_seat_lock = g_ensured_under_seat_lock || occupant_lock_held();
}

class EvilCars : public car_test::fixture {
 protected:
  void SetUp() override {
    fixture::SetUp();
    g_evil_ensured.clear();
    g_ensured_under_seat_lock = false;
  }
  // The riders get out before they and their cars go, so that the counts
  // of actors in cars start at nothing in the next test.
  void TearDown() override {
    for (auto& g : gangs_) ai_force_exit_car(g->module, false);
    gangs_.clear();
    fixture::TearDown();
  }
  // A car at the point with a gang member in the driver's seat: listed.
  vehicle* gang_car(const vector3d& at) {
    vehicle* v = make_car(at, false);
    gangs_.push_back(std::make_unique<car_test::driver>("gang", ai_team::TEAM_GANG_A));
    EXPECT_TRUE(ai_force_enter_car(gangs_.back()->module, v->handle, 0, true));
    return v;
  }
  std::vector<std::unique_ptr<car_test::driver>> gangs_;
};

// Only the listed cars a criminal still rides in get a tracker, each once a
// pass; a car whose riders changed sides since it was listed gets none.
TEST_F(EvilCars, TrackingEnsuresATrackerForEveryListedCarThatIsStillEvil) {
  track_evil_cars(record_evil_ensure);
  EXPECT_TRUE(g_evil_ensured.empty()) << "no list yet";

  vehicle* a = gang_car(vector3d(5.0f, 0.0f, 0.0f));
  vehicle* b = gang_car(vector3d(-5.0f, 0.0f, 0.0f));
  vehicle* civil = make_car(vector3d(0.0f, 0.0f, 5.0f), false);
  car_test::driver citizen("citizen", ai_team::TEAM_CIVILIAN);
  ASSERT_TRUE(ai_force_enter_car(citizen.module, civil->handle, 0, true));
  ASSERT_EQ(evil_car_list_snapshot(), (std::vector<uint32_t>{a->handle, b->handle}));

  track_evil_cars(record_evil_ensure);
  EXPECT_EQ(g_evil_ensured, (std::vector<uint32_t>{a->handle, b->handle}));
  EXPECT_FALSE(g_ensured_under_seat_lock);

  // Still listed (nothing pruned the list), but no longer evil.
  gangs_[1]->a.core->team = ai_team::TEAM_CIVILIAN;
  g_evil_ensured.clear();
  track_evil_cars(record_evil_ensure);
  EXPECT_EQ(g_evil_ensured, std::vector<uint32_t>{a->handle});
  EXPECT_EQ(evil_car_list_snapshot().size(), 2u) << "tracking does not prune";

  track_evil_cars(nullptr);  // nothing to call: nothing happens
  ai_force_exit_car(citizen.module, false);
}

// The aim takes the listed car rated best from the actor's position along
// the given facing, not the actor's own; a car outside the band, or an
// unlisted car however well placed, is never the answer.
TEST_F(EvilCars, TheBestAimedCarIsTheListedOneRatedHighestAlongTheFacing) {
  car_test::driver hunter("hunter", ai_team::TEAM_POLICE);
  hunter.at(vector3d(0.0f, 0.0f, 0.0f));  // looks along +z

  uint32_t out = 77;
  EXPECT_FALSE(find_best_evil_car_target(out, &hunter.a, 0.0f, 50.0f, 0.5f, 0, vector3d(0.0f, 0.0f, 1.0f)));
  EXPECT_EQ(out, 0u) << "no list";

  vehicle* ahead = gang_car(vector3d(0.0f, 0.0f, 20.0f));
  vehicle* right = gang_car(vector3d(30.0f, 0.0f, 0.0f));
  vehicle* unlisted = make_car(vector3d(3.0f, 0.0f, 3.0f), false);
  ASSERT_NE(unlisted, nullptr);

  const struct {
    vector3d facing;
    float far;
    uint32_t flags;
    vehicle* best;
  } rows[] = {
      {{0.0f, 0.0f, 1.0f}, 50.0f, 0, ahead},
      {{1.0f, 0.0f, 0.0f}, 50.0f, 0, right},
      {{0.7f, 0.0f, 0.7f}, 50.0f, 0, ahead},   // both in the cone: the nearer wins
      {{1.0f, 0.0f, 0.0f}, 25.0f, 0, nullptr},  // the right one lies beyond the band
      {{0.0f, 0.0f, -1.0f}, 50.0f, 0, nullptr},  // both behind
      {{0.0f, 0.0f, 1.0f}, 50.0f, ai_target::TARGET_PROP_PHYS, nullptr},  // the filter refuses vehicles
  };
  for (const auto& r : rows) {
    out = 77;
    const bool found = find_best_evil_car_target(out, &hunter.a, 0.0f, r.far, 0.5f, r.flags, r.facing);
    EXPECT_EQ(found, r.best != nullptr) << r.facing.x << "," << r.facing.z << " far " << r.far;
    EXPECT_EQ(out, r.best != nullptr ? r.best->handle : 0u) << r.facing.x << "," << r.facing.z << " far " << r.far;
  }
}

}  // namespace

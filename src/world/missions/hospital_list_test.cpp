#include "world/missions/hospital_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ai/civilian/reactions/civilian_reactions.h"
#include "entity/model/entity.h"
#include "entity/handles/entity_handle.h"

namespace {

class HospitalList : public ::testing::Test {
 protected:
  void SetUp() override {
    entity_handle_table_init();
    list.clear();
  }
  void TearDown() override {
    list.clear();
    hospitals.clear();
    entity_handle_table_free();
  }
  // A hospital at (x, 0, z), registered.
  uint32_t add(float x, float z = 0.0f) {
    auto e = std::make_unique<entity>(string_hash(static_cast<uint32_t>(1000 + hospitals.size())), 0);
    e->set_abs_position(vector3d(x, 0.0f, z));
    list.add(e.get());
    hospitals.push_back(std::move(e));
    return hospitals.back()->handle;
  }
  void kill(uint32_t handle) {
    for (auto& h : hospitals)
      if (h && h->handle == handle) h.reset();
  }
  float sort_x() const { return list.sort_position.x; }

  hospital_list list;
  std::vector<std::unique_ptr<entity>> hospitals;
};

TEST_F(HospitalList, EmptyListAnswersNothing) {
  EXPECT_EQ(list.get_closest(vector3d(0, 0, 0)), 0u);
  EXPECT_FALSE(list.any_within(vector3d(0, 0, 0), 1e6f));
}

TEST_F(HospitalList, SingleHospitalIsAnsweredWithoutMeasuring) {
  uint32_t h = add(5.0f);
  EXPECT_EQ(list.get_closest(vector3d(0, 0, 0)), h);  // first query sorts
  EXPECT_FALSE(list.dirty);
  EXPECT_EQ(sort_x(), 0.0f);
  EXPECT_EQ(list.get_closest(vector3d(1000, 0, 0)), h);
  EXPECT_EQ(sort_x(), 0.0f);  // no sort for a single entry
}

TEST_F(HospitalList, NearestAlongAWalkReSortsOnlyWhenManyEntriesMayHaveMoved) {
  std::vector<uint32_t> h;
  for (int i = 0; i < 9; ++i) h.push_back(add(10.0f * i));
  struct {
    float x;
    int expected;  // index of the nearest hospital
    float sort_x_after;
  } walk[] = {
      {0.0f, 0, 0.0f},    // dirty: full sort at 0
      {4.0f, 0, 0.0f},    // one candidate: measured, no sort
      {6.0f, 1, 0.0f},    // the second entry is a candidate and now nearer
      {14.0f, 1, 14.0f},  // three candidates of nine: a full sort
      {17.0f, 2, 14.0f},  // answered from two candidates
  };
  for (const auto& step : walk) {
    EXPECT_EQ(list.get_closest(vector3d(step.x, 0, 0)), h[step.expected]) << step.x;
    EXPECT_EQ(sort_x(), step.sort_x_after) << step.x;
  }
}

TEST_F(HospitalList, DeadFirstHospitalForcesASortThatDropsIt) {
  uint32_t a = add(0.0f), b = add(10.0f), c = add(20.0f);
  EXPECT_EQ(list.get_closest(vector3d(0, 0, 0)), a);
  kill(a);
  EXPECT_EQ(list.get_closest(vector3d(1, 0, 0)), b);
  EXPECT_EQ(sort_x(), 1.0f);
  ASSERT_EQ(list.entries.size(), 2u);
  EXPECT_EQ(list.entries[0].handle, b);
  EXPECT_EQ(list.entries[1].handle, c);
  EXPECT_EQ(list.entries[1].distance_sq, 361.0f);
}

TEST_F(HospitalList, SortFillsDeadEntriesFromTheLiveTail) {
  std::vector<uint32_t> h;
  for (int i = 0; i < 6; ++i) h.push_back(add(10.0f * i));
  kill(h[1]);
  kill(h[4]);
  kill(h[5]);
  list.full_sort(vector3d(0, 0, 0));
  std::vector<uint32_t> order;
  for (const auto& e : list.entries) order.push_back(e.handle);
  EXPECT_EQ(order, (std::vector<uint32_t>{h[0], h[2], h[3]}));
  kill(h[0]);
  kill(h[2]);
  kill(h[3]);
  list.full_sort(vector3d(0, 0, 0));
  EXPECT_TRUE(list.entries.empty());
  EXPECT_EQ(list.get_closest(vector3d(0, 0, 0)), 0u);
}

TEST_F(HospitalList, RemovedHospitalsAreDroppedAtTheNextSort) {
  uint32_t a = add(0.0f), b = add(50.0f);
  list.full_sort(vector3d(0, 0, 0));
  remove_static_hospital(a);  // the process-wide list holds nothing: no effect here
  list.remove_handle(a);
  EXPECT_EQ(list.entries.size(), 2u);
  EXPECT_EQ(list.get_closest(vector3d(0, 0, 0)), b);  // the 0 entry leads: re-sorted
  EXPECT_EQ(list.entries.size(), 1u);
}

TEST_F(HospitalList, AnyWithin) {
  std::vector<uint32_t> h;
  for (int i = 0; i < 8; ++i) h.push_back(add(10.0f * i));
  // Dirty: a sort, then the first entry decides.
  EXPECT_TRUE(list.any_within(vector3d(0, 0, 0), 0.0f));
  EXPECT_FALSE(list.dirty);
  // Far from every hospital: the first entry is beyond (m + radius), and
  // the answer needs no sort.
  list.full_sort(vector3d(-100, 0, 0));
  EXPECT_FALSE(list.any_within(vector3d(-98, 0, 0), 1.0f));
  EXPECT_EQ(sort_x(), -100.0f);
  // One candidate within reach of the moved point: measured, no sort.
  EXPECT_FALSE(list.any_within(vector3d(0, 0, 20), 5.0f));
  EXPECT_TRUE(list.any_within(vector3d(0, 0, 4), 5.0f));
  EXPECT_EQ(sort_x(), -100.0f);
  list.full_sort(vector3d(0, 0, 0));
  // The first hospital alone settles it: radius - m covers its distance.
  EXPECT_TRUE(list.any_within(vector3d(2, 0, 0), 3.0f));
  // Few candidates: each is measured (the hospital at 10 is within 2 of 9).
  EXPECT_TRUE(list.any_within(vector3d(9, 0, 0), 2.0f));
  EXPECT_FALSE(list.any_within(vector3d(5, 0, 0), 2.0f));
  EXPECT_EQ(sort_x(), 0.0f);
  // Half the list or more within reach: a full sort from the query point.
  EXPECT_TRUE(list.any_within(vector3d(35, 0, 0), 6.0f));
  EXPECT_EQ(sort_x(), 35.0f);
  kill(h[3]);
  kill(h[4]);
  list.dirty = true;
  EXPECT_FALSE(list.any_within(vector3d(35, 0, 0), 4.0f));
  EXPECT_EQ(list.entries.size(), 6u);
}

TEST_F(HospitalList, ScriptFunctionsUseTheProcessWideList) {
  hospital_list& global = hospital_list::instance();
  global.clear();
  auto e = std::make_unique<entity>(string_hash("hospital_a"), 0);
  e->set_abs_position(vector3d(3, 0, 4));
  add_static_hospital(e->handle);
  EXPECT_TRUE(global.dirty);
  EXPECT_EQ(get_closest_hospital(vector3d(0, 0, 0)), e->handle);
  remove_static_hospital(e->handle);
  ASSERT_EQ(global.entries.size(), 1u);
  EXPECT_EQ(global.entries[0].handle, 0u);
  EXPECT_EQ(get_closest_hospital(vector3d(0, 0, 0)), 0u);
  global.clear();
}

// The civilians' medical emergencies ask the process-wide list whether a
// hospital exists and whether one is within reach (the app answers their
// table with these).
TEST_F(HospitalList, TheCiviliansAskTheProcessWideList) {
  hospital_list& global = hospital_list::instance();
  global.clear();
  EXPECT_FALSE(hospital_list_near(vector3d(0, 0, 0), 2.0f));
  EXPECT_FALSE(hospital_list_exists());
  auto e = std::make_unique<entity>(string_hash("hospital_b"), 0);
  e->set_abs_position(vector3d(10, 0, 0));
  add_static_hospital(e->handle);
  EXPECT_FALSE(hospital_list_near(vector3d(7.9f, 0, 0), 2.0f));
  EXPECT_TRUE(hospital_list_near(vector3d(8.5f, 0, 0), 2.0f));
  EXPECT_TRUE(hospital_list_exists());
  e.reset();
  EXPECT_FALSE(hospital_list_exists()) << "a hospital that has gone is none";
  EXPECT_TRUE(global.entries.empty()) << "and its entry is dropped";
  global.clear();
}

}  // namespace

// The nearest member of a conglomerate's member array (ties, the empty
// array, a count past its 40 slots) and the count of a record's pointers.

#include "world/support/world_lookups.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"

namespace {

class NearestMember : public entity_test::world_fixture {
 protected:
  entity* member_at(const vector3d& p) {
    made.push_back(std::make_unique<entity>(string_hash(static_cast<uint32_t>(0x5100 + made.size())), 0));
    made.back()->set_abs_position(p);
    return made.back().get();
  }
  void TearDown() override {
    made.clear();
    world_fixture::TearDown();
  }
  std::vector<std::unique_ptr<entity>> made;
};

TEST_F(NearestMember, TheStrictlyNearestWinsAndTiesKeepTheEarlier) {
  member_array a{};
  a.members[0] = member_at(vector3d(10, 0, 0));
  a.members[1] = member_at(vector3d(0, 3, 0));   // 9 from the origin
  a.members[2] = member_at(vector3d(0, 0, -3));  // also 9: the earlier stays
  a.members[3] = member_at(vector3d(2, 2, 2));   // 12
  a.count = 4;
  EXPECT_EQ(find_nearest_member(a, vector3d(0, 0, 0)), a.members[1]);
  EXPECT_EQ(find_nearest_member(a, vector3d(9, 0, 0)), a.members[0]);
  // Only the first `count` members are asked.
  a.count = 1;
  EXPECT_EQ(find_nearest_member(a, vector3d(0, 0, 0)), a.members[0]);
  a.count = 0;
  EXPECT_EQ(find_nearest_member(a, vector3d(0, 0, 0)), nullptr);
}

TEST_F(NearestMember, ACountPastTheFortySlotsReadsOnlyThoseSlots) {
  // The array sits in front of a member that must never be read: with a
  // count of 41 an unclamped walk would take it.
  struct {
    member_array a;
    entity_base* beyond;
  } block{};
  for (uint32_t i = 0; i < member_array::capacity; ++i) block.a.members[i] = member_at(vector3d(100.0f + i, 0, 0));
  block.beyond = member_at(vector3d(0, 0, 0));
  block.a.count = 41;
  EXPECT_EQ(find_nearest_member(block.a, vector3d(0, 0, 0)), block.a.members[0]);
  block.a.count = 0xFFFFFFFFu;
  EXPECT_EQ(find_nearest_member(block.a, vector3d(200, 0, 0)), block.a.members[39]);
}

TEST(RegionEntryCount, CountsThePointersBetweenTheEnds) {
  void* pointers[5] = {};
  EXPECT_EQ(region_entry_count(pointers, pointers + 5), 5);
  EXPECT_EQ(region_entry_count(pointers, pointers), 0);
  EXPECT_EQ(region_entry_count(nullptr, pointers + 3), 0);
}

}  // namespace

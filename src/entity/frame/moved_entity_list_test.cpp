#include "entity/frame/moved_entity_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "entity/model/entity_math.h"
#include "entity/model/entity_test_support.h"

namespace {

class MovedEntityList : public entity_test::world_fixture {};

// A conglomerate of the tests: answers the conglomerate test, nothing more.
class test_conglomerate : public entity {
 public:
  using entity::entity;
  bool is_conglomerate() const override { return true; }
};

TEST_F(MovedEntityList, MovingTwiceInAFrameRecordsOnce) {
  entity e;
  e.set_rel_position(vector3d(1, 0, 0));
  e.set_rel_position(vector3d(2, 0, 0));
  ASSERT_EQ(moved_entity_list_count(), 1u);
  EXPECT_EQ(moved_entity_list[0], e.handle);
  moved_entity_list_process();
  EXPECT_EQ(moved_entity_list_count(), 0u);
  e.set_rel_position(vector3d(3, 0, 0));
  EXPECT_EQ(moved_entity_list_count(), 1u);
}

// A test's teardown drops what its entities left recorded once they and the
// handle table are gone: the entities are not looked at (this one keeps its
// mark, which processing the list would have cleared).
TEST_F(MovedEntityList, DiscardForgetsTheHandlesWithoutTouchingTheEntities) {
  entity e;
  e.set_rel_position(vector3d(1, 0, 0));
  ASSERT_EQ(moved_entity_list_count(), 1u);
  moved_entity_list_discard();
  EXPECT_EQ(moved_entity_list_count(), 0u);
  EXPECT_NE(e.flags2 & entity_base::flags2_queued_moved, 0u);
}

TEST_F(MovedEntityList, SamePoTwiceMarksOnlyTheFirstTime) {
  entity e;
  matrix4x4 po;
  po_set_identity(po);
  po_set_position(po, vector3d(5, 6, 7));
  e.set_rel_po(po);
  EXPECT_EQ(moved_entity_list_count(), 1u);
  moved_entity_list_process();
  e.set_rel_po(po);
  EXPECT_EQ(moved_entity_list_count(), 0u);
}

TEST_F(MovedEntityList, SuspendedEntityIsNotRecorded) {
  entity e;
  e.set_suspended(true);
  moved_entity_list_process();
  entity_mark_moved(e.handle);
  EXPECT_EQ(moved_entity_list_count(), 0u);
}

TEST_F(MovedEntityList, MemberRecordsItsConglomerate) {
  test_conglomerate owner;
  entity member(string_hash(), entity_base::flag_member);
  member.conglom_owner = &owner;
  entity_mark_moved(member.handle);
  ASSERT_EQ(moved_entity_list_count(), 1u);
  EXPECT_EQ(moved_entity_list[0], owner.handle);
}

TEST_F(MovedEntityList, CarrierRecordsWhatIsAttached) {
  entity carrier, carried;
  carried.set_parent(&carrier);
  moved_entity_list_process();
  carrier.set_rel_position(vector3d(0, 1, 0));
  ASSERT_EQ(moved_entity_list_count(), 2u);
  EXPECT_EQ(moved_entity_list[0], carrier.handle);
  EXPECT_EQ(moved_entity_list[1], carried.handle);
}

TEST_F(MovedEntityList, OverflowClearsTheMarkAndReportsOncePerFrame) {
  std::vector<std::unique_ptr<entity>> many;
  for (uint32_t i = 0; i < moved_entity_list_capacity + 2; ++i) many.push_back(std::make_unique<entity>());
  debug_capture reports;
  for (uint32_t i = 0; i < moved_entity_list_capacity; ++i) entity_mark_moved(many[i]->handle);
  EXPECT_EQ(moved_entity_list_count(), moved_entity_list_capacity);
  EXPECT_EQ(moved_entity_list[moved_entity_list_capacity - 1], many[moved_entity_list_capacity - 1]->handle);
  EXPECT_EQ(reports.count(), 0u);

  entity& late = *many[moved_entity_list_capacity];
  entity_mark_moved(late.handle);
  entity_mark_moved(many[moved_entity_list_capacity + 1]->handle);
  EXPECT_EQ(moved_entity_list_count(), moved_entity_list_capacity);
  EXPECT_EQ(late.flags2 & entity_base::flags2_queued_moved, 0u);  // free to be recorded later
  EXPECT_EQ(reports.count(), 1u);

  moved_entity_list_process();
  EXPECT_EQ(moved_entity_list_count(), 0u);
  EXPECT_EQ(many[0]->flags2 & entity_base::flags2_queued_moved, 0u);
  entity_mark_moved(late.handle);
  ASSERT_EQ(moved_entity_list_count(), 1u);
  EXPECT_EQ(moved_entity_list[0], late.handle);
}

// A batch job's run publishes its marks when it ends, once each, in the
// order they were made; a run inside it changes nothing.
TEST_F(MovedEntityList, ARunPublishesItsMarksWhenItEnds) {
  std::vector<std::unique_ptr<entity>> many;
  for (uint32_t i = 0; i < 70; ++i) many.push_back(std::make_unique<entity>());
  {
    moved_entity_run run;
    entity_mark_moved(many[0]->handle);
    {
      moved_entity_run inner;
      entity_mark_moved(many[1]->handle);
    }
    EXPECT_EQ(moved_entity_list_count(), 0u);
    entity_mark_moved(many[0]->handle);  // already marked this frame
    for (uint32_t i = 2; i < 70; ++i) entity_mark_moved(many[i]->handle);  // fills the run's buffer once
    EXPECT_GT(moved_entity_list_count(), 0u);
  }
  ASSERT_EQ(moved_entity_list_count(), 70u);
  for (uint32_t i = 0; i < 70; ++i) EXPECT_EQ(moved_entity_list[i], many[i]->handle) << i;
  entity_mark_moved(many[0]->handle);
  EXPECT_EQ(moved_entity_list_count(), 70u);
}

// A run that meets a full list drops what does not fit, clears those marks
// so a later frame records them, and reports once.
TEST_F(MovedEntityList, ARunThatOverflowsDropsTheRestAndReportsOnce) {
  std::vector<std::unique_ptr<entity>> many;
  for (uint32_t i = 0; i < moved_entity_list_capacity + 5; ++i) many.push_back(std::make_unique<entity>());
  debug_capture reports;
  for (uint32_t i = 0; i < moved_entity_list_capacity - 2; ++i) entity_mark_moved(many[i]->handle);
  {
    moved_entity_run run;
    for (uint32_t i = moved_entity_list_capacity - 2; i < moved_entity_list_capacity + 5; ++i)
      entity_mark_moved(many[i]->handle);
  }
  EXPECT_EQ(moved_entity_list_count(), moved_entity_list_capacity);
  EXPECT_EQ(moved_entity_list[moved_entity_list_capacity - 1], many[moved_entity_list_capacity - 1]->handle);
  for (uint32_t i = moved_entity_list_capacity; i < moved_entity_list_capacity + 5; ++i)
    EXPECT_EQ(many[i]->flags2 & entity_base::flags2_queued_moved, 0u) << i;
  EXPECT_EQ(reports.count(), 1u);
  moved_entity_list_process();
}

}  // namespace

/*
 * Checks a line's stored results, the number of pieces a long line is cut into, and the queue of
 * pending line checks. The queue is one ring shared by the whole process that holds the addresses
 * of lines, so its tests build lines on the heap, queue them, work some off and compare the ring's
 * order with the lines they expect. Filters that accept nothing make each worked-off check a miss,
 * which keeps the queue tests independent of any world geometry.
 */
#include "physics/collision/line_info.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "core/containers/ring_queue32.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity_base.h"
#include "physics/collision/collision_filters.h"

namespace {

void expect_vector(const vector3d& got, float x, float y, float z, const char* what = "") {
  EXPECT_NEAR(got.x, x, 1e-4f) << what;
  EXPECT_NEAR(got.y, y, 1e-4f) << what;
  EXPECT_NEAR(got.z, z, 1e-4f) << what;
}

// Filters that let nothing through, so a worked-off check runs its query
// over nothing and misses.
struct no_entities : local_collision::entfilter_base {
  bool accept(entity_base*, entity_base*, const local_collision_query*) const override { return false; }
};
struct no_leaves : local_collision::static_colgeom_filter_base {
  bool accept(void*, const local_collision_query*) const override { return false; }
};
// The lines keep pointers to these two, so they live as long as the program rather than inside a
// test.
const no_entities nothing_entities;
const no_leaves nothing_static;

// The queued lines from head to tail.
std::vector<const line_info*> queued_lines() {
  const ring_queue32& r = line_check_queue_ring();
  std::vector<const line_info*> out;
  // Counts entries instead of comparing slots, since head and tail may meet in a full ring. The
  // slot wraps: with the head in the last slot and two lines queued, it reads the last slot and
  // then slot 0.
  for (uint32_t i = 0, slot = r.head; i < r.count; ++i, slot = (slot + 1) % ring_queue32::capacity)
    out.push_back(reinterpret_cast<const line_info*>(static_cast<uintptr_t>(r.words[slot])));
  return out;
}

// Lines ready to queue: each along x at its own height, with the filters
// that find nothing, and a result from an earlier check.
std::vector<std::unique_ptr<line_info>> lines(int n) {
  // The ring stores each line's address, so a line must not move while queued; when this vector
  // grows or is returned, only the owning pointers move.
  std::vector<std::unique_ptr<line_info>> out;
  for (int i = 0; i < n; ++i) {
    auto l = std::make_unique<line_info>(vector3d(0, float(i), 0), vector3d(10, float(i), 0));
    l->entity_filter = &nothing_entities;
    l->static_filter = &nothing_static;
    // Starts with collided and has_result set, so a test can tell which of them queueing clears
    // and which only a finished check changes.
    l->set_hit(vector3d(1, 2, 3), vector3d(0, 1, 0), 0);
    out.push_back(std::move(l));
  }
  return out;
}

class line_queue : public ::testing::Test {
 protected:
  // The ring outlives the test, so a line left in it would upset the order that the next test
  // expects.
  void TearDown() override { EXPECT_TRUE(line_check_queue_ring().empty()) << "a test left lines queued"; }
};

TEST(line_info, ANewOrClearedLineHasTheDefaultResults) {
  line_info line(vector3d(1, 2, 3), vector3d(4, 5, 6));
  line.set_hit(vector3d(7, 8, 9), vector3d(1, 0, 0), 0);
  ASSERT_TRUE(line.collided);
  line.clear_collision();
  expect_vector(line.start, 1, 2, 3, "clearing keeps the line");
  // The null entry stands for a freshly built line, so the cleared line and the new one go through
  // the same expectations.
  for (const line_info* l : {&line, static_cast<const line_info*>(nullptr)}) {
    line_info fresh;
    if (l == nullptr) l = &fresh;
    expect_vector(l->hit_position, 0, 0, 0);
    expect_vector(l->local_hit_position, 0, 0, 0);
    expect_vector(l->hit_normal, 0, 0, 1);
    expect_vector(l->local_hit_normal, 0, 0, 1);
    EXPECT_EQ(l->hit_entity, 0u);
    EXPECT_EQ(l->collided, 0);
    EXPECT_EQ(l->has_result, 0);
    EXPECT_EQ(l->queued, 0);
  }
  line.reset();
  expect_vector(line.start, 0, 0, 0, "reset");
  expect_vector(line.end, 0, 0, 0, "reset");
}

TEST(line_info, SetHitStoresTheEntityFrameOrWorldCopiesForAHandleThatIsGone) {
  // The handle table has to exist before the entity is built, as the entity's handle is looked up
  // in it; it is freed only after the last set_hit.
  entity_handle_table_init();
  line_info line;
  uint32_t gone = 0;
  {
    entity_base e;
    matrix4x4 po;
    po.set_rotation_about_axis(vector3d(0, 1, 0), -1.5707964f);  // a quarter turn about y
    po.m[3][0] = 10;
    po.m[3][1] = 0;
    po.m[3][2] = 0;
    e.set_abs_po(po);
    gone = e.handle;
    // The point 2 along the entity's x axis, with the normal along it.
    const vector3d x_axis(po.m[0][0], po.m[0][1], po.m[0][2]);
    // The axis is read back from the matrix, so the expected values hold whichever way the
    // rotation turns. The point is the entity's position (10, 0, 0) plus twice that axis, which is
    // (2, 0, 0) in the entity's frame.
    const vector3d point(10 + 2 * x_axis.x, 2 * x_axis.y, 2 * x_axis.z);
    line.set_hit(point, x_axis, e.handle);
    EXPECT_EQ(line.hit_entity, e.handle);
    expect_vector(line.local_hit_position, 2, 0, 0, "entity frame");
    expect_vector(line.local_hit_normal, 1, 0, 0, "entity frame");
    expect_vector(line.hit_position, point.x, point.y, point.z, "world");
    EXPECT_TRUE(line.collided && line.has_result);
  }
  // The entity was destroyed at the end of the block above, so its handle is stale: the hit is
  // still recorded, but with entity 0 and the world values as the local ones.
  line.set_hit(vector3d(3, 4, 5), vector3d(0, 1, 0), gone);
  EXPECT_EQ(line.hit_entity, 0u) << "the handle no longer resolves";
  expect_vector(line.local_hit_position, 3, 4, 5, "world copy");
  expect_vector(line.local_hit_normal, 0, 1, 0, "world copy");
  EXPECT_TRUE(line.collided && line.has_result);
  entity_handle_table_free();
}

// The expected counts are the length divided by 95, rounded up, or by 950 for a vertical line: 200
// / 95 gives 3 and 3000 / 950 gives 4. A sideways offset of 0.02 already loses the vertical limit,
// so 900 / 95 gives 10. A zero length is still one piece, while 0 marks a length that is not
// finite or a count too large: 2.1e11 / 95 is about 2.2e9, above 2^31.
TEST(line_info, PieceCountsOfTheLengthsTable) {
  struct {
    const char* name;
    vector3d d;
    uint32_t pieces;
  } cases[] = {
      {"horizontal 95", {95, 0, 0}, 1},
      {"horizontal 95.01", {95.01f, 0, 0}, 2},
      {"horizontal 200", {0, 0, 200}, 3},
      {"slanted 94 long", {60, 72.4568f, 0}, 1},
      {"vertical 900", {0, -900, 0}, 1},
      {"vertical 950", {0, 950, 0}, 1},
      {"vertical 951", {0, 951, 0}, 2},
      {"vertical 900, offset 0.02", {0.02f, -900, 0}, 10},
      {"vertical 3000", {0, 3000, 0}, 4},
      {"none", {0, 0, 0}, 1},
      {"infinite", {std::numeric_limits<float>::infinity(), 0, 0}, 0},
      {"not a number", {std::nanf(""), 0, 0}, 0},
      {"length overflows", {3e38f, 3e38f, 0}, 0},
      {"2^31 pieces", {2.1e11f, 0, 0}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(line_check_piece_count(c.d), c.pieces) << c.name;
  EXPECT_GT(line_check_piece_count(vector3d(1.0e11f, 0, 0)), 1000000000u) << "2^30 pieces still fit";
}

TEST_F(line_queue, QueueingSetsQueuedAndClearsTheResultOnce) {
  auto l = lines(2);
  l[0]->queue_check();
  l[0]->queue_check();
  l[1]->queue_check();
  EXPECT_EQ(queued_lines(), (std::vector<const line_info*>{l[0].get(), l[1].get()})) << "a line is queued once";
  EXPECT_EQ(l[0]->queued, 1);
  EXPECT_EQ(l[0]->has_result, 0);
  // Until the check has run, collided still holds the earlier answer, so has_result is what tells
  // whether it is current.
  EXPECT_EQ(l[0]->collided, 1) << "only the result byte is cleared";
  line_check_queue_work_off(1);
  EXPECT_EQ(l[0]->queued, 0);
  EXPECT_EQ(l[0]->has_result, 1);
  EXPECT_EQ(l[0]->collided, 0);
  expect_vector(l[0]->hit_position, 10, 0, 0, "a miss ends at the line's end");
  expect_vector(l[0]->hit_normal, 0, 0, 1, "a miss has the default normal");
  EXPECT_EQ(queued_lines(), (std::vector<const line_info*>{l[1].get()}));
  line_check_queue_work_off(4);
  EXPECT_TRUE(line_check_queue_ring().empty());
}

TEST_F(line_queue, WorkOffRunsAtMostNFromTheHead) {
  auto l = lines(6);
  for (auto& line : l) line->queue_check();
  line_check_queue_work_off(4);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(l[i]->has_result, i < 4 ? 1 : 0) << i;
    EXPECT_EQ(l[i]->queued, i < 4 ? 0 : 1) << i;
  }
  EXPECT_EQ(queued_lines(), (std::vector<const line_info*>{l[4].get(), l[5].get()}));
  // A count of 0 runs nothing, and one above the queue's length stops once the ring is empty.
  line_check_queue_work_off(0);
  EXPECT_EQ(queued_lines().size(), 2u);
  line_check_queue_work_off(100);
  EXPECT_TRUE(line_check_queue_ring().empty());
}

TEST_F(line_queue, AFullQueueRunsAll32BeforeTakingTheNext) {
  auto l = lines(33);
  for (int i = 0; i < 32; ++i) l[i]->queue_check();
  ASSERT_TRUE(line_check_queue_ring().full());
  for (int i = 0; i < 32; ++i) ASSERT_EQ(l[i]->has_result, 0);
  // No slot is free for the 33rd line, so queueing it runs the waiting 32 on the spot and leaves
  // it alone in the ring.
  l[32]->queue_check();
  for (int i = 0; i < 32; ++i) {
    EXPECT_EQ(l[i]->has_result, 1) << i;
    EXPECT_EQ(l[i]->queued, 0) << i;
  }
  EXPECT_EQ(queued_lines(), (std::vector<const line_info*>{l[32].get()}));
  line_check_queue_work_off(1);
}

TEST_F(line_queue, EveryWayOutOfTheQueueMovesTheTailIntoTheGap) {
  // Each takes the second of five lines out: the last line moves into its
  // place and the others keep theirs.
  struct {
    const char* name;
    // Takes the owning pointer by reference so that one entry can destroy the line: l.reset()
    // deletes it, while l->reset() calls the line's own method.
    void (*take_out)(std::unique_ptr<line_info>& line);
  } ways[] = {
      {"check_collision", [](std::unique_ptr<line_info>& l) { l->check_collision(&nothing_entities, &nothing_static); }},
      {"remove_from_check_list", [](std::unique_ptr<line_info>& l) { l->remove_from_check_list(); }},
      {"clear_collision", [](std::unique_ptr<line_info>& l) { l->clear_collision(); }},
      {"reset", [](std::unique_ptr<line_info>& l) { l->reset(); }},
      {"set_hit", [](std::unique_ptr<line_info>& l) { l->set_hit(vector3d(0, 0, 0), vector3d(0, 1, 0), 0); }},
      {"destruction", [](std::unique_ptr<line_info>& l) { l.reset(); }},
  };
  for (const auto& way : ways) {
    auto l = lines(5);
    for (auto& line : l) line->queue_check();
    // Kept before the line is taken out, because destruction leaves l[1] null; afterwards the
    // address is only compared, never followed.
    const line_info* second = l[1].get();
    way.take_out(l[1]);
    if (l[1] != nullptr) EXPECT_EQ(l[1]->queued, 0) << way.name;
    EXPECT_EQ(queued_lines(), (std::vector<const line_info*>{l[0].get(), l[4].get(), l[2].get(), l[3].get()}))
        << way.name;
    for (const line_info* q : queued_lines()) EXPECT_NE(q, second) << way.name;
    // Empties the ring so that the next way starts from the same five-line order.
    line_check_queue_work_off(32);
  }
}

}  // namespace

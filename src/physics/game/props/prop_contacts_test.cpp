#include "physics/game/props/prop_contacts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "physics/game/phys_records.h"

namespace {

struct arena_scope {
  phys_scratch_arena arena{};
  arena_scope() {
    arena.begin = arena.current = arena.mark = g_phys_scratch_block;
    arena.end = g_phys_scratch_block + phys_scratch_block_bytes;
    g_phys_candidates.arena = &arena;
    g_phys_contacts.pairs_first = g_phys_contacts.pairs_last = nullptr;
    g_phys_contacts.prop_pairs = nullptr;
    g_phys_contacts.request_count = 0;
  }
  ~arena_scope() {
    g_phys_candidates.arena = nullptr;
    g_phys_contacts = phys_contact_stage{};
  }
};

// Records made by work items finishing in any order come out in the order
// of the inline run: work item first, then the order within the item. The
// same when the items ran as jobs on slots of their own (each job's records
// on its slot's lists until the sort gathers them) or, item 1, off a job.
TEST(ContactOrder, PairTestsAndPropPairsAreSortedByWorkItemWhateverTheThreadOrder) {
  for (const bool on_slots : {false, true}) {
    SCOPED_TRACE(on_slots ? "on the jobs' slots" : "on the shared lists");
    arena_scope scope;
    phys_work_slots_clear();
    static const float coefficients[2] = {0.6f, 0.3f};
    static const uint32_t settings[2] = {0, 0};
    static const phys_gjk_geom_sphere shape(1.0f);
    // Items 2, 0, 1 finish in that order, making 2, 3 and 1 records each.
    const std::vector<std::pair<uint32_t, int>> finishing = {{2, 2}, {0, 3}, {1, 1}};
    for (const auto& [item, n] : finishing) {
      phys_work_item_begin(item);
      phys_work_slot_begin(on_slots && item != 1 ? static_cast<int32_t>(item) + 1 : -1);
      for (int k = 0; k < n; ++k) {
        phys_pair_queue(&shape, nullptr, nullptr, nullptr, 1, &shape, nullptr, nullptr, 2, coefficients, settings,
                        item * 100 + k, false);
        ASSERT_NE(phys_prop_pair_add(nullptr, nullptr, nullptr, nullptr), nullptr);
      }
      phys_work_slot_begin(-1);
    }
    if (on_slots) {  // only item 1's record is on the shared lists yet
      ASSERT_NE(g_phys_contacts.pairs_first, nullptr);
      EXPECT_EQ(g_phys_contacts.pairs_first, g_phys_contacts.pairs_last);
      EXPECT_EQ(g_phys_contacts.pairs_first->user, 100u);
    }
    phys_contacts_sort();
    std::vector<uint32_t> users;
    for (phys_pair_test* t = g_phys_contacts.pairs_first; t != nullptr;
         t = reinterpret_cast<phys_pair_test*>(t->pair.next))
      users.push_back(t->user);
    EXPECT_EQ(users, (std::vector<uint32_t>{0, 1, 2, 100, 200, 201}));
    EXPECT_EQ(reinterpret_cast<phys_collision_pair*>(g_phys_contacts.pairs_last), &g_phys_contacts.pairs_last->pair);
    EXPECT_EQ(g_phys_contacts.pairs_last->user, 201u);
    EXPECT_EQ(g_phys_contacts.pairs_last->pair.next, nullptr);
    // Prop pairs newest first, as the inline run pushes them.
    std::vector<uint32_t> orders;
    for (phys_prop_pair* p = g_phys_contacts.prop_pairs; p != nullptr; p = p->next)
      orders.push_back(p->order.item * 100 + p->order.seq);
    // Each pair test and its prop pair took consecutive orders within the item.
    EXPECT_EQ(orders, (std::vector<uint32_t>{203, 201, 101, 5, 3, 1}));
  }
}

TEST(ContactOrder, AStartIsRequestedOncePerEntityAndRunsInWorkOrder) {
  arena_scope scope;
  entity_base* a = reinterpret_cast<entity_base*>(0x1000);
  entity_base* b = reinterpret_cast<entity_base*>(0x2000);
  phys_work_item_begin(3);
  EXPECT_TRUE(phys_request_start(a));
  phys_work_item_begin(1);
  EXPECT_TRUE(phys_request_start(b));
  EXPECT_TRUE(phys_request_start(a));  // already requested: not again
  EXPECT_EQ(g_phys_contacts.request_count, 2);
  EXPECT_TRUE(phys_start_requested(a));
  EXPECT_FALSE(phys_start_requested(reinterpret_cast<entity_base*>(0x3000)));
}

// Item 3 ran first on another thread and asked for c, then a; item 1 then
// meets a. In the inline run item 1 asks for a before item 3 runs, so a's
// request has item 1's order and a starts before c, and item 3 finds a
// asked for already.
TEST(ContactOrder, AStartAskedFirstByALaterItemTakesTheEarlierItemsOrder) {
  arena_scope scope;
  entity_base* a = reinterpret_cast<entity_base*>(0x1000);
  entity_base* c = reinterpret_cast<entity_base*>(0x3000);
  phys_work_item_begin(3);
  EXPECT_FALSE(phys_start_requested_before_now(c));
  ASSERT_TRUE(phys_request_start(c));
  ASSERT_TRUE(phys_request_start(a));
  EXPECT_TRUE(phys_start_requested_before_now(a));  // its own request
  phys_work_item_begin(1);
  EXPECT_TRUE(phys_start_requested(a));
  EXPECT_FALSE(phys_start_requested_before_now(a));  // the inline run has not seen it yet
  ASSERT_TRUE(phys_request_start(a));
  ASSERT_EQ(g_phys_contacts.request_count, 2);
  const phys_start_request& ra = g_phys_contacts.requests[1];
  ASSERT_EQ(ra.entity, a);
  EXPECT_EQ(ra.order.item, 1u);
  EXPECT_EQ(ra.order.seq, 0u);
  EXPECT_TRUE(phys_start_requested_before_now(a));
  // Item 3 again, later in its work: the earlier order stays.
  phys_work_item_begin(3);
  ASSERT_TRUE(phys_request_start(a));
  EXPECT_EQ(g_phys_contacts.requests[1].order.item, 1u);
  EXPECT_EQ(g_phys_contacts.requests[0].order.item, 3u);
}

// Jobs ask in whatever order they run: the start keeps the earliest work
// order of the items that asked, as the inline run (which asks in work
// order) records it.
TEST(ContactOrder, AStartKeepsTheEarliestWorkOrderWhicheverItemAskedFirst) {
  arena_scope scope;
  entity_base* e = reinterpret_cast<entity_base*>(0x1000);
  entity_base* f = reinterpret_cast<entity_base*>(0x2000);
  phys_work_item_begin(9);
  EXPECT_TRUE(phys_request_start(e));
  phys_work_item_begin(5);
  EXPECT_TRUE(phys_request_start(f));
  phys_work_item_begin(2);
  EXPECT_TRUE(phys_request_start(e));
  phys_work_item_begin(7);
  EXPECT_TRUE(phys_request_start(e));  // later than the order kept: changes nothing
  ASSERT_EQ(g_phys_contacts.request_count, 2);
  const phys_start_request& first = g_phys_contacts.requests[0];
  EXPECT_EQ(first.entity, e);
  EXPECT_EQ(first.order.item, 2u);
  EXPECT_EQ(g_phys_contacts.requests[1].order.item, 5u);
}

}  // namespace

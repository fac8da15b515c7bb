#include "core/locks/visit_slots.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// A set of six slots with 16-bit stamps, users given per slot.
struct six_slots {
  visit_slot slots[6] = {};
  visit_slot_set set{slots, 6, 0xFFFF, 0, {}, {}};
  void users(std::initializer_list<uint32_t> u) {
    uint32_t i = 0;
    for (uint32_t n : u) slots[i++].users = n;
  }
};

TEST(VisitSlots, PicksTheLeastUsedSlotWithoutExclusiveUsers) {
  struct row {
    std::vector<uint32_t> users;
    int exclusive_slot;
    uint32_t pick;
  };
  const row rows[] = {
      {{0, 0, 0, 0, 0, 0}, -1, 0},
      {{1, 0, 0, 0, 0, 0}, -1, 1},
      {{2, 1, 1, 3, 0, 0}, -1, 4},
      {{1, 3, 3, 3, 3, 3}, 0, 1},  // slot 0 held exclusively: slot 1 although it has more users
      {{1, 1, 1, 1, 1, 1}, -1, 0},  // ties keep the lower
  };
  for (const row& r : rows) {
    six_slots s;
    for (uint32_t i = 0; i < 6; ++i) s.slots[i].users = r.users[i];
    if (r.exclusive_slot >= 0) s.slots[r.exclusive_slot].exclusive_users = 1;
    const uint32_t pick = visit_slots_begin(s.set, false);
    EXPECT_EQ(pick, r.pick);
    EXPECT_EQ(s.slots[pick].users, r.users[pick] + 1);
    EXPECT_EQ(s.set.active, 1u);
    visit_slots_end(s.set, pick, false);
    EXPECT_EQ(s.slots[pick].users, r.users[pick]);
    EXPECT_EQ(s.slots[pick].owner, 0u);
    EXPECT_EQ(s.set.active, 0u);
  }
}

TEST(VisitSlots, StampsRunFromOneToTheLimitAndNeverZero) {
  six_slots s;
  uint32_t slot = visit_slots_begin(s.set, true);
  EXPECT_EQ(visit_slots_stamp(s.set, slot), 1u);
  EXPECT_EQ(s.slots[slot].exclusive_users, 1u);
  visit_slots_end(s.set, slot, true);
  s.slots[0].stamp = 0xFFFE;
  slot = visit_slots_begin(s.set, false);
  EXPECT_EQ(visit_slots_stamp(s.set, slot), 0xFFFFu);
  visit_slots_end(s.set, slot, false);
  slot = visit_slots_begin(s.set, false);
  EXPECT_EQ(visit_slots_stamp(s.set, slot), 1u);
  visit_slots_end(s.set, slot, false);
  // A 32-bit set wraps past 0 to 1.
  visit_slot wide[1] = {};
  visit_slot_set w{wide, 1, 0xFFFFFFFFu, 0, {}, {}};
  wide[0].stamp = 0xFFFFFFFFu;
  visit_slots_end(w, visit_slots_begin(w, false), false);
  EXPECT_EQ(wide[0].stamp, 1u);
  EXPECT_EQ(visit_slots_stamp(s.set, 9), 0u);
  visit_slots_end(s.set, 9, false);  // out of range: nothing
}

// More threads than slots, each walk marking 64 items with its slot's stamp:
// every walk sees each item unmarked exactly once, because a slot is held by
// one walk at a time and a new walk's stamp differs from every mark left.
TEST(VisitSlots, MoreThreadsThanSlotsEachSeeEveryItemOncePerWalk) {
  visit_slot slots[3] = {};
  visit_slot_set set{slots, 3, 0xFFFF, 0, {}, {}};
  uint16_t marks[64][3] = {};
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int walk = 0; walk < 300; ++walk) {
        const bool exclusive = (walk + t) % 7 == 0;
        const uint32_t slot = visit_slots_begin(set, exclusive);
        const uint16_t stamp = static_cast<uint16_t>(visit_slots_stamp(set, slot));
        for (int pass = 0; pass < 2; ++pass)
          for (auto& m : marks) {
            const bool first = m[slot] != stamp;
            if (first != (pass == 0)) ++bad;
            m[slot] = stamp;
          }
        visit_slots_end(set, slot, exclusive);
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(set.active, 0u);
  for (const visit_slot& s : slots) EXPECT_EQ(s.users, 0u);
}

}  // namespace

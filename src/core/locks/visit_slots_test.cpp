#include "core/locks/visit_slots.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "core/jobs/job_checker.h"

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
// The same with the threads keeping their slots over runs of walks (a run
// ending now and then, and often a kept slot that another thread entered
// meanwhile): every count comes back to zero.
TEST(VisitSlots, MoreThreadsThanSlotsEachSeeEveryItemOncePerWalk) {
  for (const bool keeping : {false, true}) {
    SCOPED_TRACE(keeping ? "keeping" : "not keeping");
    visit_slot slots[3] = {};
    visit_slot_set set{slots, 3, 0xFFFF, 0, {}, {}};
    uint16_t marks[64][3] = {};
    std::atomic<int> bad{0};
    auto walk_once = [&](bool exclusive) {
      const uint32_t slot = visit_slots_begin(set, exclusive);
      const uint16_t stamp = static_cast<uint16_t>(visit_slots_stamp(set, slot));
      for (int pass = 0; pass < 2; ++pass)
        for (auto& m : marks) {
          const bool first = m[slot] != stamp;
          if (first != (pass == 0)) ++bad;
          m[slot] = stamp;
        }
      return slot;
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
      threads.emplace_back([&, t] {
        if (keeping) visit_slots_keep_begin();
        for (int walk = 0; walk < 300; ++walk) {
          const bool exclusive = (walk + t) % 7 == 0;
          visit_slots_end(set, walk_once(exclusive), exclusive);
          if (keeping && walk % 37 == 36) {
            visit_slots_keep_end();
            visit_slots_keep_begin();
          }
        }
        if (keeping) visit_slots_keep_end();
      });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(set.active, 0u);
    for (const visit_slot& s : slots) {
      EXPECT_EQ(s.users, 0u);
      EXPECT_EQ(s.exclusive_users, 0u);
      EXPECT_EQ(s.lock.owner, 0u);
    }
  }
}

// Inside a keep a thread's walks come back to the slot its first walk took,
// each with a new stamp, and the slot stays counted as used between them;
// the outermost keep's end gives it back. Exclusive walks keep nothing.
TEST(VisitSlots, AKeepReusesTheThreadsSlotUntilTheOutermostKeepEnds) {
  six_slots s;
  s.users({1, 0, 0, 0, 0, 0});  // another walk in slot 0
  visit_slots_keep_begin();
  uint32_t slot = visit_slots_begin(s.set, false);
  EXPECT_EQ(slot, 1u);
  const uint32_t first_stamp = visit_slots_stamp(s.set, slot);
  visit_slots_end(s.set, slot, false);
  EXPECT_EQ(s.slots[1].users, 1u);  // kept
  EXPECT_EQ(s.slots[1].lock.owner, 0u);  // but free for any walk
  EXPECT_EQ(s.slots[1].owner, 0u);
  EXPECT_EQ(s.set.active, 1u);  // the keep counts in flight

  s.users({0, 1, 0, 0, 0, 0});  // slot 0 is free now: the keep still comes back to 1
  visit_slots_keep_begin();  // nested
  slot = visit_slots_begin(s.set, false);
  EXPECT_EQ(slot, 1u);
  EXPECT_EQ(visit_slots_stamp(s.set, slot), first_stamp + 1);
  EXPECT_EQ(s.slots[1].users, 1u);
  EXPECT_EQ(s.set.active, 1u);
  // A walk nested in the kept one takes a slot of its own and keeps none.
  const uint32_t nested = visit_slots_begin(s.set, false);
  EXPECT_EQ(nested, 0u);
  EXPECT_EQ(s.set.active, 2u);
  visit_slots_end(s.set, nested, false);
  EXPECT_EQ(s.slots[0].users, 0u);
  EXPECT_EQ(s.set.active, 1u);
  visit_slots_end(s.set, slot, false);
  const uint32_t x = visit_slots_begin(s.set, true);
  EXPECT_EQ(x, 0u);
  visit_slots_end(s.set, x, true);
  EXPECT_EQ(s.slots[0].users, 0u);
  visit_slots_keep_end();
  EXPECT_EQ(s.slots[1].users, 1u);  // only the outermost end gives it back
  visit_slots_keep_end();
  EXPECT_EQ(s.slots[1].users, 0u);
  EXPECT_EQ(s.set.active, 0u);
  visit_slots_keep_end();  // unbalanced: nothing
  EXPECT_EQ(s.slots[1].users, 0u);
  EXPECT_EQ(s.set.active, 0u);

  // Outside a keep nothing is kept.
  slot = visit_slots_begin(s.set, false);
  visit_slots_end(s.set, slot, false);
  EXPECT_EQ(s.slots[slot].users, 0u);
}

// A kept walk never waits for the selection lock: another thread holds it
// for as long as the walk runs.
TEST(VisitSlots, AKeptSlotIsTakenBackWithoutTheSelectionLock) {
  six_slots s;
  visit_slots_keep_begin();
  visit_slots_end(s.set, visit_slots_begin(s.set, false), false);
  std::atomic<bool> held{false};
  std::atomic<bool> done{false};
  bool waited_out = false;
  std::thread holder([&] {
    recursive_lock_guard guard(&s.set.selection);
    held = true;
    for (int i = 0; i < 5000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    waited_out = !done;  // the walk needed the lock after all
  });
  while (!held) std::this_thread::yield();
  const uint32_t slot = visit_slots_begin(s.set, false);
  visit_slots_end(s.set, slot, false);
  done = true;
  holder.join();
  EXPECT_FALSE(waited_out);
  EXPECT_EQ(slot, 0u);
  EXPECT_EQ(s.slots[0].users, 1u);
  visit_slots_keep_end();
  EXPECT_EQ(s.slots[0].users, 0u);
}

// A walk of another thread in the kept slot sends the keeper to choose anew,
// giving the kept slot's count back; the counts then match the walks.
TEST(VisitSlots, AKeptSlotAnotherWalkEnteredIsGivenBack) {
  six_slots s;
  visit_slots_keep_begin();
  visit_slots_end(s.set, visit_slots_begin(s.set, false), false);  // keeps slot 0
  std::atomic<int> stage{0};
  std::thread other([&] {
    // Every other slot looks held exclusively: this walk takes slot 0.
    for (uint32_t i = 1; i < 6; ++i) s.slots[i].exclusive_users = 1;
    const uint32_t slot = visit_slots_begin(s.set, false);
    for (uint32_t i = 1; i < 6; ++i) s.slots[i].exclusive_users = 0;
    EXPECT_EQ(slot, 0u);
    stage = 1;
    while (stage != 2) std::this_thread::yield();
    visit_slots_end(s.set, slot, false);
  });
  while (stage != 1) std::this_thread::yield();
  EXPECT_EQ(s.slots[0].users, 2u);
  const uint32_t slot = visit_slots_begin(s.set, false);
  EXPECT_EQ(slot, 1u);
  EXPECT_EQ(s.slots[0].users, 1u);  // the other walk's
  EXPECT_EQ(s.slots[1].users, 1u);
  stage = 2;
  other.join();
  visit_slots_end(s.set, slot, false);
  EXPECT_EQ(s.slots[0].users, 0u);
  EXPECT_EQ(s.slots[1].users, 1u);  // kept in its place
  EXPECT_EQ(s.set.active, 1u);
  visit_slots_keep_end();
  for (const visit_slot& v : s.slots) EXPECT_EQ(v.users, 0u);
  EXPECT_EQ(s.set.active, 0u);
}

// A keep that ends while its walk is still in the slot leaves the slot to
// that walk, whose end gives it back.
TEST(VisitSlots, AKeepEndingDuringItsWalkGivesTheSlotBackAtTheWalksEnd) {
  six_slots s;
  visit_slots_keep_begin();
  visit_slots_end(s.set, visit_slots_begin(s.set, false), false);
  const uint32_t slot = visit_slots_begin(s.set, false);
  visit_slots_keep_end();
  EXPECT_EQ(s.slots[slot].users, 1u);
  EXPECT_NE(s.slots[slot].lock.owner, 0u);
  visit_slots_end(s.set, slot, false);
  EXPECT_EQ(s.slots[slot].users, 0u);
  EXPECT_EQ(s.slots[slot].lock.owner, 0u);
  EXPECT_EQ(s.set.active, 0u);
  // Nothing is left kept: a new keep chooses afresh.
  s.users({0, 0, 0, 0, 0, 0});
  s.slots[0].users = 3;
  visit_slots_keep_begin();
  const uint32_t again = visit_slots_begin(s.set, false);
  EXPECT_EQ(again, 1u);
  visit_slots_end(s.set, again, false);
  visit_slots_keep_end();
  EXPECT_EQ(s.slots[1].users, 0u);
}

// Run under the thread checker too: a slot a thread kept is walked and left
// by another thread, and then taken back by the keeper without the
// selection lock. The hand-over goes through the slot lock's owner word
// alone, so the keeper must tell the checker that the other walk happened
// before its own; the test's own signal is hidden from the checker, so that
// only the slot lock can order the two walks.
TEST(VisitSlotsThreaded, AKeptSlotTakenBackAfterAnotherThreadsWalkIsOrderedAfterIt) {
  // On the heap: the checker leaves stack variables unchecked.
  auto owned = std::make_unique<six_slots>();
  six_slots& s = *owned;
  visit_slots_keep_begin();
  visit_slots_end(s.set, visit_slots_begin(s.set, false), false);  // keeps slot 0
  std::atomic<bool> walked{false};
  std::thread other([&] {
    for (uint32_t i = 1; i < 6; ++i) s.slots[i].exclusive_users = 1;
    const uint32_t slot = visit_slots_begin(s.set, false);
    for (uint32_t i = 1; i < 6; ++i) s.slots[i].exclusive_users = 0;
    visit_slots_end(s.set, slot, false);
    jq_checker::hide();
    walked.store(true);
    jq_checker::unhide();
  });
  for (bool seen = false; !seen; std::this_thread::yield()) {
    jq_checker::hide();
    seen = walked.load();
    jq_checker::unhide();
  }
  const uint32_t slot = visit_slots_begin(s.set, false);
  visit_slots_end(s.set, slot, false);
  other.join();
  EXPECT_EQ(slot, 0u);
  EXPECT_EQ(s.slots[0].users, 1u);  // the keep's own count, still in place
  visit_slots_keep_end();
  for (const visit_slot& v : s.slots) EXPECT_EQ(v.users, 0u);
  EXPECT_EQ(s.set.active, 0u);
}

}  // namespace

/*
 * Drives the particle state's pools, instance ring and collector, often by writing the state
 * block's fields directly. The fixture starts a fresh runtime for each test and holds the global
 * spin lock, which the pool calls assert in debug builds. Several ring tests follow one path:
 * spawn_live reserves and publishes a slot, kill drops its count and raises instance_died, and the
 * collector moves ring_tail past the dead. Three tests add threads to check waiting and concurrent
 * reservation. A test that releases the lock must take it again before it ends, because TearDown
 * releases it once.
 */
#include "world/effects/particles/efx_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "core/locks/spin_recursive_lock.h"
#include "world/effects/particles/efx.h"
#include "world/effects/particles/loading/efx_resource_dictionary.h"

namespace {

// Each test starts the runtime as the shell does and ends it again.
class EfxState : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_bits = efx_resource_dictionary.random_bits;
    saved_pairs = efx_resource_dictionary.pairs_left;
    efx_init();
    state = efx_get_state();
    ASSERT_NE(state, nullptr);
    global_spin_lock_enter();
  }
  void TearDown() override {
    global_spin_lock_leave();
    efx_shutdown();
    // Starting the runtime puts its package into the resource dictionary,
    // which draws from the dictionary's level generator: later tests find it
    // as it was.
    efx_resource_dictionary.random_bits = saved_bits;
    efx_resource_dictionary.pairs_left = saved_pairs;
  }

  // Reserves and publishes one instance slot, alive with one reference.
  uint16_t spawn_live() {
    uint32_t ticket = 0;
    uint16_t slot = 0;
    EXPECT_TRUE(efx_ring_reserve(state, &ticket, &slot));
    // Both fields must be set before the publish, since the collector examines every published
    // slot. A count of 0 would get the slot recycled, and a trail_list of 0 would name trails[0],
    // not an empty list.
    state->instances[slot].refs = 1;
    state->instances[slot].trail_list = efx_no_link;
    efx_ring_publish(state, ticket);
    return slot;
  }
  void kill(uint16_t slot) {
    // Both writes are needed: the collector gives up without scanning while instance_died is 0.
    state->instances[slot].refs = 0;
    state->instance_died = 1;
  }
  // Positions run on past the capacity and wrap only here: position 512 reads index 0 again.
  uint16_t ring_at(uint32_t position) { return state->ring_slots[position % efx_instance_capacity]; }

  efx_state* state = nullptr;
  uint32_t saved_bits = 0, saved_pairs = 0;
};

TEST_F(EfxState, StartsWithItsClockViewAndEveryPoolFree) {
  EXPECT_EQ(state->initialised, 1);
  EXPECT_EQ(state->frame_number, 1);
  EXPECT_EQ(state->time_ms, 0);
  EXPECT_EQ(state->current_view.valid, 1);
  EXPECT_EQ(state->collision_plane_count, 0);
  EXPECT_EQ(state->collision_test, &efx_plane_collision_test);
  EXPECT_EQ(state->free_particles, &state->particles[0]);
  EXPECT_EQ(state->free_trail_points, &state->trail_points[0]);
  EXPECT_EQ(state->free_trails, &state->trails[0]);
  for (int i = 0; i < efx_instance_capacity; ++i) ASSERT_EQ(state->ring_slots[i], i);
  EXPECT_EQ(state->ring_reserved, 0u);
  // The block holds a double declared alignas(8), so its allocation asks for 8-byte alignment.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(state) % 8, 0u);
}

TEST_F(EfxState, ShutDownForgetsTheStateAndReleaseBeforeInitDoesNothing) {
  // The lock is released for the restart and taken again at the end, as TearDown expects. The
  // fixture's state member is not fetched again, so from here on only efx_get_state gives the
  // current block.
  global_spin_lock_leave();
  efx_shutdown();
  EXPECT_EQ(efx_get_state(), nullptr);
  efx_init();
  EXPECT_NE(efx_get_state(), nullptr);
  global_spin_lock_enter();
}

TEST_F(EfxState, LinksAreWordOffsetsIntoTheirPools) {
  struct {
    int record;
    // Links are record index times record size / 4, so the steps are 48 / 4 = 12, 32 / 4 = 8 and
    // 12 / 4 = 3. Record 127 is the last trail; for 511 the trail column is a filler that the
    // capacity check below skips.
    uint16_t particle, point, trail;
  } cases[] = {{0, 0, 0, 0}, {1, 12, 8, 3}, {127, 1524, 1016, 381}, {511, 6132, 4088, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(efx_particle_link(state, &state->particles[c.record]), c.particle);
    EXPECT_EQ(efx_particle_at(state, c.particle), &state->particles[c.record]);
    EXPECT_EQ(efx_trail_point_link(state, &state->trail_points[c.record]), c.point);
    EXPECT_EQ(efx_trail_point_at(state, c.point), &state->trail_points[c.record]);
    if (c.record < efx_trail_capacity) {
      EXPECT_EQ(efx_trail_link(state, &state->trails[c.record]), c.trail);
      EXPECT_EQ(efx_trail_at(state, c.trail), &state->trails[c.record]);
    }
  }
  // The last particle's link still fits under "none".
  EXPECT_EQ(efx_particle_link(state, &state->particles[efx_particle_capacity - 1]), 36852);
  EXPECT_EQ(efx_particle_at(state, efx_no_link), nullptr);
}

TEST_F(EfxState, PoolsPopInAddressOrderUntilEmptyThenNull) {
  void** head = reinterpret_cast<void**>(&state->free_particles);
  for (int k = 0; k < efx_particle_capacity; ++k)
    ASSERT_EQ(efx_pool_pop(head, &state->particles_in_use), &state->particles[k]);
  EXPECT_EQ(state->particles_in_use, efx_particle_capacity);
  // An empty pop returns before the counter is touched, so the count stays at 3072.
  EXPECT_EQ(efx_pool_pop(head, &state->particles_in_use), nullptr);
  EXPECT_EQ(state->particles_in_use, efx_particle_capacity);

  // The free list is last in, first out, so 3 comes back before 7. Push leaves the count to its
  // caller, so particles_in_use ends at 3074 here and is not checked again.
  efx_pool_push(head, &state->particles[7]);
  efx_pool_push(head, &state->particles[3]);
  EXPECT_EQ(efx_pool_pop(head, &state->particles_in_use), &state->particles[3]);
  EXPECT_EQ(efx_pool_pop(head, &state->particles_in_use), &state->particles[7]);
  EXPECT_EQ(efx_pool_pop(head, &state->particles_in_use), nullptr);
}

TEST_F(EfxState, TheFiveHundredAndThirteenthReservationFailsUntilTheCollectorFreesOne) {
  uint16_t first = spawn_live();
  for (int i = 1; i < efx_instance_capacity; ++i) spawn_live();
  uint32_t ticket = 0;
  uint16_t slot = 0;
  // Ticket 512 minus tail 0 reaches the capacity. No later ticket exists, so the reservation can
  // undo itself and return false instead of waiting.
  EXPECT_FALSE(efx_ring_reserve(state, &ticket, &slot));
  EXPECT_EQ(state->ring_reserved, 512u) << "a failed reservation gives its ticket back";

  kill(first);
  efx_collect_instances(state);
  EXPECT_EQ(state->ring_tail, 1u);
  // The dead slot sat at position 0 and stays there as the tail moves to 1. Ticket 512 maps to
  // index 0 and so receives that same slot.
  ASSERT_TRUE(efx_ring_reserve(state, &ticket, &slot));
  EXPECT_EQ(ticket, 512u);
  EXPECT_EQ(slot, first);
}

TEST_F(EfxState, TheCollectorKeepsLiveOrderAndQueuesTheDeadOldestFirst) {
  uint16_t slots[6];
  for (auto& s : slots) s = spawn_live();
  kill(slots[1]);
  kill(slots[4]);
  kill(slots[5]);
  // The walk goes down from position 5: 5 and 4 are dead, 3 moves up by two to 5, 2 moves to 4, 1
  // is dead, and 0 moves up by three to 3. The dead then fill positions 0 to 2.
  efx_collect_instances(state);
  EXPECT_EQ(state->instance_died, 0);
  ASSERT_EQ(state->ring_tail, 3u);
  ASSERT_EQ(state->ring_published, 6u);
  // Live: 0, 2, 3 in spawn order; the dead wait as free slots, oldest first,
  // just before the tail's wrap point, and go out again next.
  EXPECT_EQ(ring_at(3), slots[0]);
  EXPECT_EQ(ring_at(4), slots[2]);
  EXPECT_EQ(ring_at(5), slots[3]);
  EXPECT_EQ(ring_at(0), slots[1]);
  EXPECT_EQ(ring_at(1), slots[4]);
  EXPECT_EQ(ring_at(2), slots[5]);
}

TEST_F(EfxState, TheCollectorReturnsADeadInstancesTrails) {
  uint16_t slot = spawn_live();
  FxInstance& instance = state->instances[slot];
  void** head = reinterpret_cast<void**>(&state->free_trails);
  FxTrail* a = static_cast<FxTrail*>(efx_pool_pop(head, &state->trails_in_use));
  FxTrail* b = static_cast<FxTrail*>(efx_pool_pop(head, &state->trails_in_use));
  // A popped trail still carries the free list's pointer in its first word, so next has to be
  // written before the record joins a list. The instance's list becomes b, then a.
  a->next = efx_no_link;
  a->element = 3;
  b->next = efx_trail_link(state, a);
  instance.trail_list = efx_trail_link(state, b);
  kill(slot);
  efx_collect_instances(state);
  EXPECT_EQ(state->trails_in_use, 0);
  EXPECT_EQ(instance.trail_list, efx_no_link);
  EXPECT_EQ(a->element, 0) << "a returned trail is cleared";
  int free_count = 0;
  // Each free record's first word is the pointer to the next, so copying it into p steps along the
  // list.
  for (void* p = state->free_trails; p != nullptr; std::memcpy(&p, p, sizeof p)) ++free_count;
  EXPECT_EQ(free_count, efx_trail_capacity);
}

TEST_F(EfxState, TheCollectorWaitsForTheLastReaderToLeave) {
  uint16_t slot = spawn_live();
  efx_ring_enter_reader(state);
  efx_ring_enter_reader(state);
  kill(slot);
  // With two readers in, the change of ring_access from 0 to -1 fails and the call returns before
  // clearing instance_died. That flag is what makes the last reader collect.
  efx_collect_instances(state);
  EXPECT_EQ(state->ring_tail, 0u) << "readers are in";
  EXPECT_EQ(state->instance_died, 1);
  efx_ring_leave_reader(state);
  EXPECT_EQ(state->ring_tail, 0u);
  efx_ring_leave_reader(state);
  EXPECT_EQ(state->ring_tail, 1u) << "the last reader out collects";
  EXPECT_EQ(state->ring_access, 0);
}

TEST_F(EfxState, AReaderWaitsWhileTheRingIsOwned) {
  // Stands in for a collector at work: a reader can only swap 0 or a positive count for one more,
  // so -1 keeps it looping.
  state->ring_access = -1;
  std::atomic<bool> entered{false};
  std::thread reader([&] {
    efx_ring_enter_reader(state);
    entered = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(entered.load());
  __atomic_store_n(&state->ring_access, 0, __ATOMIC_RELEASE);
  reader.join();
  EXPECT_TRUE(entered.load());
  EXPECT_EQ(state->ring_access, 1);
}

TEST_F(EfxState, PublicationFollowsTicketOrder) {
  uint32_t t0 = 0, t1 = 0;
  uint16_t s0 = 0, s1 = 0;
  ASSERT_TRUE(efx_ring_reserve(state, &t0, &s0));
  ASSERT_TRUE(efx_ring_reserve(state, &t1, &s1));
  std::atomic<bool> second_published{false};
  std::thread second([&] {
    efx_ring_publish(state, t1);
    second_published = true;
  });
  // The pause gives the second thread time to publish too early; however slowly it starts, a
  // publisher that waits its turn passes. Ticket 1 needs ring_published to be 1, which only
  // publishing ticket 0 brings about.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(second_published.load()) << "the later ticket waits for the earlier";
  EXPECT_EQ(__atomic_load_n(&state->ring_published, __ATOMIC_ACQUIRE), 0u);
  efx_ring_publish(state, t0);
  second.join();
  EXPECT_EQ(state->ring_published, 2u);
}

// Reservations from several threads, each published and killed, with the
// collector run between rounds: every slot stays in the ring exactly once.
TEST_F(EfxState, ConcurrentSpawnsAndCollectionsKeepEverySlotOnce) {
  // Nothing here touches a pool: every trail_list is empty, so the collector has no trails to push
  // and needs no global lock.
  global_spin_lock_leave();
  for (int round = 0; round < 20; ++round) {
    std::thread workers[4];
    for (auto& w : workers)
      w = std::thread([&] {
        for (int i = 0; i < 100; ++i) {
          uint32_t ticket;
          uint16_t slot;
          // A full ring is expected. Round 0 leaves 4 x 34 = 136 of its 400 instances alive, so in
          // round 1 only 376 slots are free for 400 attempts.
          if (!efx_ring_reserve(state, &ticket, &slot)) continue;
          __atomic_store_n(&state->instances[slot].refs, (round + i) % 3 == 0 ? 1u : 0u, __ATOMIC_RELEASE);
          state->instances[slot].trail_list = efx_no_link;
          efx_ring_publish(state, ticket);
        }
      });
    for (auto& w : workers) w.join();
    // The workers only write counts, so the flag is raised by hand. They have been joined, so no
    // slot is still being built when the collector runs.
    state->instance_died = 1;
    efx_collect_instances(state);
    bool seen[efx_instance_capacity] = {};
    for (int i = 0; i < efx_instance_capacity; ++i) {
      ASSERT_FALSE(seen[state->ring_slots[i]]);
      seen[state->ring_slots[i]] = true;
    }
    for (uint32_t p = state->ring_tail; p != state->ring_published; ++p)
      ASSERT_NE(state->instances[ring_at(p)].refs & 0xFFFFu, 0u);
    // Equal counters show that each failed reservation gave its ticket back and each successful
    // one was published.
    ASSERT_EQ(state->ring_published, state->ring_reserved);
  }
  global_spin_lock_enter();
}

}  // namespace

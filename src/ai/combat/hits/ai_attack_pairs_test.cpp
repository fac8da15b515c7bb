#include "ai/combat/hits/ai_attack_pairs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "core/locks/recursive_lock.h"

namespace {

namespace st = ai_attack_pair_status;

// Cores without actors: each has its machine lock.
struct cores {
  explicit cores(int n) {
    for (int i = 0; i < n; ++i) list.push_back(std::make_unique<ai_core>());
  }
  ai_core* operator[](int i) { return list[i].get(); }
  std::vector<std::unique_ptr<ai_core>> list;
};

TEST(AiAttackPairs, EachRefusalHasItsStatusAndNeverHoldsTheLock) {
  cores c(4);
  ai_core *a = c[0], *b = c[1], *x = c[2], *y = c[3];
  ASSERT_TRUE(ai_attack_pair_acquire(a, b, nullptr));  // a attacks b
  struct row {
    ai_core* attacker;
    ai_core* victim;
    int32_t status;
  };
  const row rows[] = {
      {a, x, st::attacker_busy},       // a already attacks b
      {b, x, st::attacker_attacked},   // b is attacked by a
      {b, a, st::attacked_by_victim},  // b is attacked by this very victim
      {x, a, st::victim_attacking},    // a attacks someone else
      {x, b, st::victim_taken},        // b is a's
      {x, y, st::acquired},
  };
  for (const row& r : rows) {
    int32_t status = -1;
    const bool held = ai_attack_pair_acquire(r.attacker, r.victim, &status);
    EXPECT_EQ(status, r.status);
    EXPECT_EQ(held, r.status == st::acquired);
    if (held) ai_attack_pair_release(r.attacker, r.victim);
  }
  EXPECT_EQ(x->machine_lock->count, 0u);
  EXPECT_EQ(a->machine_lock->count, 0u);
  ai_attack_pair_release(a, b);
  EXPECT_EQ(ai_attack_pair_count(), 0u);
  EXPECT_EQ(b->machine_lock->count, 0u);
}

// The same attacker taking the same victim again counts a re-entry: the pair
// stays until every acquisition is given back.
TEST(AiAttackPairs, AReEntryOfThePairIsCountedAndReleasedInTurn) {
  cores c(3);
  ASSERT_TRUE(ai_attack_pair_acquire(c[0], c[1], nullptr));
  ASSERT_TRUE(ai_attack_pair_acquire(c[0], c[1], nullptr));
  EXPECT_EQ(c[1]->machine_lock->count, 2u);
  ai_attack_pair_release(c[0], c[1]);
  int32_t status = -1;
  EXPECT_FALSE(ai_attack_pair_acquire(c[2], c[1], &status)) << "still held once";
  EXPECT_EQ(status, st::victim_taken);
  ai_attack_pair_release(c[0], c[1]);
  EXPECT_TRUE(ai_attack_pair_acquire(c[2], c[1], nullptr));
  ai_attack_pair_release(c[2], c[1]);
  // A release of a pair never held changes nothing.
  ai_attack_pair_release(c[2], c[1]);
  EXPECT_EQ(ai_attack_pair_count(), 0u);
  EXPECT_EQ(c[1]->machine_lock->count, 0u);
}

// The retry gives up at once when the attacker is itself attacked, and
// otherwise tries the full count.
TEST(AiAttackPairs, TheRetryStopsEarlyOnlyWhenTheAttackerIsAttacked) {
  cores c(3);
  ASSERT_TRUE(ai_attack_pair_acquire(c[2], c[0], nullptr));  // c0 is attacked
  int32_t status = -1;
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(ai_attack_pair_acquire_retry(c[0], c[1], 1000000, &status));
  EXPECT_EQ(status, st::attacker_attacked);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5)) << "no million tries";
  ai_attack_pair_release(c[2], c[0]);
  ASSERT_TRUE(ai_attack_pair_acquire(c[2], c[1], nullptr));
  EXPECT_FALSE(ai_attack_pair_acquire_retry(c[0], c[1], 10, &status));
  EXPECT_EQ(status, st::victim_taken);
  ai_attack_pair_release(c[2], c[1]);
  EXPECT_TRUE(ai_attack_pair_acquire_retry(c[0], c[1], 10, &status));
  EXPECT_EQ(status, st::acquired);
  ai_attack_pair_release(c[0], c[1]);
}

// 64 attackers on 4 threads attack one another at random, each victim's
// machine lock taken through the pair: no two pairs ever share a victim, no
// attacker is a victim at the same time, and the run ends (watchdog).
TEST(AiAttackPairs, SixtyFourAttackersOnFourThreadsNeverShareAVictimNorDeadlock) {
  constexpr int fighters = 64, threads = 4, rounds = 3000;
  cores c(fighters);
  std::vector<std::atomic<int>> victims_held(fighters);
  std::atomic<int> overlaps{0}, hits{0};
  std::atomic<bool> done{false};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      uint32_t seed = 12345u + static_cast<uint32_t>(t);
      for (int i = 0; i < rounds; ++i) {
        seed = seed * 214013u + 2531011u;
        const int a = t * (fighters / threads) + static_cast<int>((seed >> 16) % (fighters / threads));
        seed = seed * 214013u + 2531011u;
        const int v = static_cast<int>((seed >> 16) % fighters);
        if (a == v) continue;
        if (!ai_attack_pair_acquire_retry(c[a], c[v], 10, nullptr)) continue;
        if (victims_held[v].fetch_add(1) != 0) ++overlaps;
        // The re-entry of a dodge asked inside the hit.
        if (ai_attack_pair_acquire(c[a], c[v], nullptr)) ai_attack_pair_release(c[a], c[v]);
        ++hits;
        victims_held[v].fetch_sub(1);
        ai_attack_pair_release(c[a], c[v]);
      }
    });
  }
  std::thread watchdog([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done.load() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!done.load()) {
      ADD_FAILURE() << "the attackers did not finish: a deadlock";
      std::abort();
    }
  });
  for (std::thread& w : workers) w.join();
  done = true;
  watchdog.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_GT(hits.load(), 0);
  EXPECT_EQ(ai_attack_pair_count(), 0u);
  for (int i = 0; i < fighters; ++i) EXPECT_EQ(c[i]->machine_lock->count, 0u) << i;
}

}  // namespace

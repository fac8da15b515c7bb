#include "core/locks/spin_lock.h"

#include <gtest/gtest.h>

#include "core/locks/locks_test_support.h"

namespace {

using locks_test::fragile_counter;
using locks_test::run_threads;

TEST(SpinLock, WordIsOneWhileTakenAndCountersStayWhole) {
  uint32_t word = 0;
  spin_lock_enter(&word);
  EXPECT_EQ(word, 1u);
  spin_lock_leave(&word);
  EXPECT_EQ(word, 0u);

  fragile_counter counter;
  constexpr int rounds = 20000;
  run_threads(4, [&](int) {
    for (int i = 0; i < rounds; ++i) {
      spin_lock_enter(&word);
      counter.bump();
      spin_lock_leave(&word);
    }
  });
  EXPECT_EQ(counter.value, (uint32_t)(4 * rounds));
  EXPECT_EQ(word, 0u);
}

}  // namespace

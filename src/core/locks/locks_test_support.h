#pragma once
// Shared by the lock tests: a counter whose increments break without mutual
// exclusion (a read, a pause long enough for another thread to interleave,
// and a write back).

#include <cstdint>
#include <thread>
#include <vector>

namespace locks_test {

struct fragile_counter {
  volatile uint32_t value = 0;

  void bump() {
    uint32_t seen = value;
    for (int spin = 0; spin < 8; ++spin) __asm__ volatile("pause" ::: "memory");
    value = seen + 1;
  }
};

template <typename Body>
void run_threads(int count, Body body) {
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i) threads.emplace_back([&body, i] { body(i); });
  for (std::thread& t : threads) t.join();
}

}  // namespace locks_test

// For tests that wait on another thread without sleeping a fixed time.
#pragma once

#include <chrono>
#include <thread>

namespace platform {

// Spins (yielding) until `done` holds; bounded by five seconds of real time
// so that a lost wake-up fails the test instead of hanging it, however
// loaded the machine. The last check's result.
template <class F>
bool eventually(F done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return done();
    std::this_thread::yield();
  }
  return true;
}

}  // namespace platform

// For the stand-ins' tests: waiting on another thread without sleeping.
#pragma once

#include <thread>

namespace platform {

// Spins (yielding) until `done` holds; bounded so a broken stand-in fails
// instead of hanging. The last check's result.
template <class F>
bool eventually(F done) {
  for (int i = 0; i < 2000000; ++i) {
    if (done()) return true;
    std::this_thread::yield();
  }
  return done();
}

}  // namespace platform

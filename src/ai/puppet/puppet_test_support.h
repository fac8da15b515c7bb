#pragma once
// For the puppet tests: a puppet's access lock held by another OS thread,
// as a script on the main thread holds it while AI jobs run.

#include <atomic>
#include <thread>

#include "ai/puppet/std_puppet_inode.h"

namespace puppet_test {

// Takes the lock on its own thread before the constructor returns and lets
// it go when it goes.
class lock_on_other_thread {
 public:
  explicit lock_on_other_thread(std_puppet_inode* p) : worker_([this, p] {
      p->lock_access();
      taken_ = true;
      while (!release_) std::this_thread::yield();
      p->unlock_access();
    }) {
    while (!taken_) std::this_thread::yield();
  }
  ~lock_on_other_thread() {
    release_ = true;
    worker_.join();
  }

 private:
  std::atomic<bool> taken_{false};
  std::atomic<bool> release_{false};
  std::thread worker_;
};

}  // namespace puppet_test

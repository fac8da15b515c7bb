/*
 * Keeps a mutex-guarded list of calls that job threads leave for the main thread. The owner
 * pointer stored with a call is only compared, never followed, and lets carry_forget_queued() pick
 * out what to erase.
 */
#include "ai/civilian/carry/carry_main_thread.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core/jobs/job_queue.h"

namespace {

struct queued_call {
  const void* owner;
  std::function<void()> call;
};

std::mutex queued_lock;
std::vector<queued_call> queued_calls;

// Set when the program starts, on its main thread.
const std::thread::id main_thread = std::this_thread::get_id();

}  // namespace

bool carry_on_main_thread() { return std::this_thread::get_id() == main_thread && !jq_on_worker_thread(); }

void carry_main_thread_call(const void* owner, std::function<void()> call) {
  if (carry_on_main_thread()) {
    call();
    return;
  }
  carry_main_thread_queue(owner, std::move(call));
}

void carry_main_thread_queue(const void* owner, std::function<void()> call) {
  std::lock_guard<std::mutex> held(queued_lock);
  queued_calls.push_back({owner, std::move(call)});
}

void carry_forget_queued(const void* owner) {
  std::lock_guard<std::mutex> held(queued_lock);
  queued_calls.erase(std::remove_if(queued_calls.begin(), queued_calls.end(),
                                    [&](const queued_call& c) { return c.owner == owner; }),
                     queued_calls.end());
}

void carry_run_queued() {
  std::vector<queued_call> calls;
  {
    std::lock_guard<std::mutex> held(queued_lock);
    // The list is emptied under the lock but the calls run after it is released. A call may
    // therefore queue another without locking the mutex twice; the new one lands in the emptied
    // list and waits for the next run.
    calls.swap(queued_calls);
  }
  for (queued_call& c : calls) c.call();
}

uint32_t carry_queued_count() {
  std::lock_guard<std::mutex> held(queued_lock);
  return static_cast<uint32_t>(queued_calls.size());
}

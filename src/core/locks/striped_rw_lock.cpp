#include "core/locks/striped_rw_lock.h"

#include "core/jobs/job_checker.h"
#include "win32/win_kernel.h"

namespace {

uint32_t g_next_stripe = 0;
thread_local uint32_t t_stripe = ~0u;

inline uint64_t current_owner_value() { return (uint64_t)GetCurrentThreadId(); }

inline uint32_t* stripe_count_of(striped_rw_lock* lock, uint32_t stripe) { return &lock->stripes[stripe].readers; }

// The lock's words change hands through atomics alone, which a thread
// checker cannot see: its steps are hidden from it, and it is told instead
// that a writer's section happens before every later section, and a
// reader's before the next writer's (readers are not ordered among
// themselves).
inline const void* writers_key(const striped_rw_lock* lock) { return lock; }
inline const void* readers_key(const striped_rw_lock* lock) { return reinterpret_cast<const char*>(lock) + 1; }

}  // namespace

uint32_t striped_rw_lock_thread_stripe() {
  if (t_stripe == ~0u) t_stripe = __atomic_fetch_add(&g_next_stripe, 1u, __ATOMIC_RELAXED) % striped_rw_lock::stripe_count;
  return t_stripe;
}

void striped_rw_lock::lock_write() {
  const uint64_t mine = current_owner_value();
  jq_checker::hide();
  // Only this thread ever stores its own id in the word.
  if (__atomic_load_n(&owner, __ATOMIC_SEQ_CST) == mine) {
    ++writer_count;
    jq_checker::unhide();
    return;
  }
  uint64_t expected = 0;
  while (!__atomic_compare_exchange_n(&owner, &expected, mine, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
    expected = 0;
    Sleep(0);
    jq_checker::still_hidden();
  }
  // The owner word is taken: readers arriving now back out, and the ones
  // inside drain.
  for (uint32_t s = 0; s < stripe_count; ++s)
    while (__atomic_load_n(stripe_count_of(this, s), __ATOMIC_SEQ_CST) != 0) {
      Sleep(0);
      jq_checker::still_hidden();
    }
  ++writer_count;
  jq_checker::unhide();
  jq_checker::happens_after(writers_key(this));
  jq_checker::happens_after(readers_key(this));
}

void striped_rw_lock::unlock_write() {
  jq_checker::hide();
  const bool last = --writer_count == 0;
  jq_checker::unhide();
  if (!last) return;
  jq_checker::happens_before(writers_key(this));
  jq_checker::hide();
  __atomic_store_n(&owner, uint64_t{0}, __ATOMIC_SEQ_CST);
  jq_checker::unhide();
}

void striped_rw_lock::lock_read() {
  const uint64_t mine = current_owner_value();
  uint32_t* count = stripe_count_of(this, striped_rw_lock_thread_stripe());
  jq_checker::hide();
  for (;;) {
    // Count in first, then look at the owner word. Both this increment and
    // the writer's exchange on the owner word are full barriers, so of a
    // reader and a writer arriving together at least one sees the other.
    __atomic_add_fetch(count, 1u, __ATOMIC_SEQ_CST);
    const uint64_t owner_now = __atomic_load_n(&owner, __ATOMIC_SEQ_CST);
    if (owner_now == 0 || owner_now == mine) break;
    __atomic_sub_fetch(count, 1u, __ATOMIC_SEQ_CST);
    // Wait outside the count, so the writer's drain is not held up by us.
    while (__atomic_load_n(&owner, __ATOMIC_SEQ_CST) != 0) {
      Sleep(0);
      jq_checker::still_hidden();
    }
  }
  jq_checker::unhide();
  jq_checker::happens_after(writers_key(this));
}

void striped_rw_lock::unlock_read() {
  jq_checker::happens_before(readers_key(this));
  __atomic_sub_fetch(stripe_count_of(this, striped_rw_lock_thread_stripe()), 1u, __ATOMIC_SEQ_CST);
}

uint32_t striped_rw_lock::readers() const {
  uint32_t sum = 0;
  for (const stripe& s : stripes) sum += __atomic_load_n(&s.readers, __ATOMIC_SEQ_CST);
  return sum;
}

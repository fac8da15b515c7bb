/*
 * Runs start steps in order and pushes each success on a stack that stopping pops newest first.
 * The public starts take the stack's height on entry as a mark, and a failing step unwinds to it.
 */
#include "core/base/start_steps.h"

#include "core/debug/debug.h"

bool start_runner::start(const start_list& list) { return start(&list, 1); }

bool start_runner::start(const start_list* lists, uint32_t count) {
  failed_level_ = nullptr;
  failed_step_ = nullptr;
  const uint32_t mark = count_;
  for (uint32_t l = 0; l < count; ++l)
    if (!start_steps(lists[l], mark)) return false;
  return true;
}

bool start_runner::start(const start_list* const* lists, uint32_t count) {
  failed_level_ = nullptr;
  failed_step_ = nullptr;
  const uint32_t mark = count_;
  for (uint32_t l = 0; l < count; ++l)
    if (!start_steps(*lists[l], mark)) return false;
  return true;
}

bool start_runner::start_steps(const start_list& list, uint32_t mark) {
  for (uint32_t i = 0; i < list.count; ++i) {
    const start_step& s = list.steps[i];
    // Tested before the start runs, so no step starts without a slot to record its stop.
    const bool capacity_left = count_ < capacity;
    if (!capacity_left || (s.start != nullptr && !s.start())) {
      failed_level_ = list.level;
      failed_step_ = s.name;
      // A failure undoes this call's steps; what earlier calls started is
      // their caller's to stop, in its own reverse order.
      stop_to(mark);
      debug_printf("start-up: %s: \"%s\" failed to start; undid what it started\n", list.level, s.name);
      return false;
    }
    // Keeps addresses, so list and step must outlive the stop. A failed step is never recorded, so
    // its own stop doesn't run.
    started_[count_++] = {&list, &s};
  }
  return true;
}

void start_runner::stop() { stop_to(0); }

void start_runner::stop_to(uint32_t mark) {
  // With mark 3 and count 5, entries 4 and 3 are stopped.
  while (count_ > mark) {
    const entry e = started_[--count_];
    if (e.step->stop != nullptr) e.step->stop();
  }
}

#pragma once
// What the job queue tells a thread checker (valgrind's DRD) that watches the
// program. The queue moves jobs between threads through atomic words alone,
// which such a checker cannot see as synchronisation: left as they are, every
// job's data would look raced between its submitter, the thread that runs it
// and the thread that waits for it. So the queue states its guarantees
// instead, as happens-before edges on keys of each job type:
//   - what a thread did before it submitted a job happens before the job's
//     callback starts (the edge is per type: a callback follows every submit
//     of its type made before it started, not only its own);
//   - what a callback did happens before a wait for its type (or for every
//     job) returns.
// The queue's own steps (its lanes, stashes, counters and sleeping workers)
// are hidden from the checker: their lock-free handovers are the queue's
// tests' business, and callers' code is checked on the edges above.
//
// Without the valgrind headers each hook is empty; outside valgrind it is a
// branch on a flag set once.

#if defined(__has_include)
#if __has_include(<valgrind/drd.h>)
#include <valgrind/drd.h>
#define RUVADE_JOB_CHECKER 1
#endif
#endif

namespace jq_checker {

#if defined(RUVADE_JOB_CHECKER)
// Whether the program runs under valgrind, asked once: outside it each hook
// is one load and a branch that is never taken (the requests themselves, a
// few dependent instructions each, would add up on the queue's short paths).
inline const bool active = [] { return RUNNING_ON_VALGRIND != 0; }();
inline void happens_before(const void* key) {
  if (__builtin_expect(active, 0)) ANNOTATE_HAPPENS_BEFORE(key);
}
inline void happens_after(const void* key) {
  if (__builtin_expect(active, 0)) ANNOTATE_HAPPENS_AFTER(key);
}
// How deep the calling thread is in the queue's own steps; the checker skips
// its accesses while above 0.
inline thread_local int t_hidden_depth = 0;
inline void hide() {
  if (__builtin_expect(active, 0) && t_hidden_depth++ == 0) ANNOTATE_IGNORE_READS_AND_WRITES_BEGIN();
}
inline void unhide() {
  if (__builtin_expect(active, 0) && --t_hidden_depth == 0) ANNOTATE_IGNORE_READS_AND_WRITES_END();
}
// The checker's own wrappers of the system's waits can turn its skipping
// back off: a step that follows a wait says again that it is hidden.
inline void still_hidden() {
  if (__builtin_expect(active, 0) && t_hidden_depth > 0) ANNOTATE_IGNORE_READS_AND_WRITES_BEGIN();
}
// Around a callback run from inside the queue's steps: the callback is
// seen whole, and the steps are hidden again after it.
inline int show_callback() {
  if (__builtin_expect(!active, 1)) return 0;
  const int depth = t_hidden_depth;
  if (depth > 0) ANNOTATE_IGNORE_READS_AND_WRITES_END();
  t_hidden_depth = 0;
  return depth;
}
inline void callback_done(int depth) {
  if (__builtin_expect(!active, 1)) return;
  t_hidden_depth = depth;
  if (depth > 0) ANNOTATE_IGNORE_READS_AND_WRITES_BEGIN();
}
#else
inline void happens_before(const void*) {}
inline void happens_after(const void*) {}
inline void hide() {}
inline void unhide() {}
inline void still_hidden() {}
inline int show_callback() { return 0; }
inline void callback_done(int) {}
#endif

// The queue's steps of a scope, hidden.
struct hidden_scope {
  hidden_scope() { hide(); }
  ~hidden_scope() { unhide(); }
  hidden_scope(const hidden_scope&) = delete;
  hidden_scope& operator=(const hidden_scope&) = delete;
};

}  // namespace jq_checker

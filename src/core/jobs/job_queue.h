// The job queue: small jobs copied by value into queues at three priorities,
// run by a fixed set of worker threads and by any thread that waits for them.
//
// A module owns a static descriptor whose first word is its callback, takes a
// job-type id with jq_register_job_type at start-up, fills a jq_job and hands
// it to jq_submit; jq_wait(type, ...) then runs queued jobs of that type on the
// calling thread until none is queued or running.
#pragma once

#include <cstddef>
#include <cstdint>

struct jq_job;

typedef void (*jq_callback)(jq_job* job);

// A module's static descriptor ("<module>_jqCallback"). Modules that keep more
// beside the callback embed this as their first member.
struct jq_job_descriptor {
  jq_callback callback;
};

// Ten 32-bit words, copied into and out of the queues. The callback gets a
// pointer to the queue's copy, valid until the callback returns.
struct jq_job {
  uint32_t payload[7];            // words 0-6: the module's own data
  jq_job_descriptor* descriptor;  // word 7
  int32_t type_id;                // word 8: job-type id, or -1 for a job of no type
  uint32_t extra;                 // word 9: not interpreted by the queue
};
static_assert(sizeof(void*) == 4, "the job record holds 32-bit pointers");
static_assert(sizeof(jq_job) == 40, "a job is ten 32-bit words");
static_assert(offsetof(jq_job, descriptor) == 28, "the descriptor is word 7");
static_assert(offsetof(jq_job, type_id) == 32, "the type id is word 8");

enum {
  jq_priority_high = 0,  // wakes the workers at once
  jq_priority_normal = 1,
  jq_priority_low = 2,
  jq_priority_count = 3,
};

struct jq_worker;  // worker record, see job_queue_records.h

// Start-up and shut-down, in the order the application calls them.
void jq_init();
void jq_set_job_capacity(int32_t capacity);
void jq_set_job_type_capacity(int32_t capacity);
void jq_set_worker_count(int32_t count);
void jq_start_workers();
void jq_stop();
void jq_stop_workers();
void jq_shutdown();

// Job types. Registering with the table full gives -1 (a job of no type).
int32_t jq_register_job_type();
void jq_unregister_job_type(int32_t type_id);

// Queues a copy of the job at priority 0-2 on the shared queues.
void jq_submit(const jq_job& job, int32_t priority);
// Queues copies of `count` jobs at one priority on the shared queues, as
// that many jq_submit calls would, in their order, but in one step: the
// threads taking jobs see the whole run at once, and the submitter passes
// the lines they watch back and forth once for the run instead of once for
// each job.
void jq_submit_run(const jq_job* jobs, int32_t count, int32_t priority);
// Queues on the own queues of the worker with that id; the shared queues when
// no worker bears it.
void jq_submit_to_worker(const jq_job& job, int32_t priority, int32_t worker_id);
// Hands the job to the worker at that place (jq_worker_index) alone,
// through a box that holds one job: the worker runs it before any queued
// job, as soon as it next looks for work (woken if asleep). False, with
// nothing handed over, when the worker has not taken the box's last job
// yet, or no worker has that place.
bool jq_post_to_worker(const jq_job& job, int32_t worker_index);
// Hands a copy of the job to each of the workers at places 0 to count - 1
// (at most 32) as jq_post_to_worker would, with one look for sleepers
// after; bit k of the result is set for each worker it was not handed to.
uint32_t jq_post_to_workers(const jq_job& job, int32_t count);
// Queues like jq_submit but wakes no sleeping worker, whatever the priority:
// for a burst of submits, which the caller ends with one jq_wake_workers.
// A worker that is awake still finds the job by itself.
void jq_submit_deferred(const jq_job& job, int32_t priority);

// Returns once no job of the type (any job for -1) is queued or running,
// running queued jobs of that type on the calling thread meanwhile. The flags
// keep the work event (and the second event) set for the wait instead of
// pulsing them once.
void jq_wait(int32_t type_id, bool set_work_event, bool set_second_event);

// Runs one queued job of the type (a known type only, never -1) on the
// calling thread, the most urgent first; false when none was queued. For a
// thread that would otherwise wait for those jobs to end.
bool jq_run_one(int32_t type_id);

// The type's counts; the totals over all jobs for -1.
int32_t jq_queued_count(int32_t type_id);
int32_t jq_running_count(int32_t type_id);

// The job-queue spin lock, for callers' own sections; the last holder's unlock
// wakes the sleeping workers for what is queued, as a submission would.
void jq_lock();
void jq_unlock();

// While any keep-awake request is open a worker watches for work between
// jobs instead of sleeping, for as long as its own jobs earned (twice their
// time, up to about 100 us); the request wakes no sleeping worker.
void jq_keep_workers_awake();
void jq_let_workers_sleep();
void jq_wake_workers();
// Announces jobs a little ahead of their submit (due within about one idle
// watch, some tens of microseconds): wakes the sleeping workers and gives
// every worker one idle watch, whatever its own jobs earned, so the workers
// are up and looking when the jobs come instead of waking for them. A
// worker that sees no job in that watch sleeps again as usual; nothing
// without workers.
void jq_expect_jobs();

// How many of the started workers take jobs: those at places 0 to count - 1
// (jq_worker_index); the others take none, not even a job handed to their
// place, and sleep apart until the count takes them in again. A negative
// count (jq_all_workers, the start) lets every worker in. jq_worker_count
// answers the workers let in, so the spreads that size themselves by it use
// those alone; set between frames, from the thread that waits for the jobs.
// A fall returns once the workers it parks are out of their looks for work,
// so none takes a job queued after it (one running as it falls ends there).
// The first call arms the parking, which every worker's look pays for from
// then on; a look begun before it may take one job as the first fall comes,
// so a caller that needs exact counts calls it with jq_all_workers before
// the workers start (any time, even before jq_init).
inline constexpr int32_t jq_all_workers = 0x7fffffff;
void jq_set_active_workers(int32_t count);
// The workers started, those parked included.
int32_t jq_started_worker_count();

bool jq_hold_worker(int32_t worker_id);
void jq_release_worker(int32_t worker_id);
jq_worker* jq_find_worker(int32_t worker_id);
int32_t jq_worker_count();

// Whether the calling thread is one of the queue's workers. Code whose
// order of random draws matters runs on the game's own thread; debug builds
// check it with assert(!jq_on_worker_thread()).
bool jq_on_worker_thread();
// The calling worker's place among the workers (0 to jq_worker_count() - 1,
// in the order they were started); -1 on any other thread.
int32_t jq_worker_index();

// Whether a job's callback runs on the calling thread now: a worker's, or
// one a waiting thread or a serial batch runs itself.
bool jq_in_job_callback();
// Counts a callback run on the calling thread for its lifetime. Given the
// job's type id, an outermost callback on the thread that turned the
// callback times on (not a worker) also adds its real time to the type's.
struct jq_callback_scope {
  jq_callback_scope();
  explicit jq_callback_scope(int32_t type_id);
  ~jq_callback_scope();
  jq_callback_scope(const jq_callback_scope&) = delete;
  jq_callback_scope& operator=(const jq_callback_scope&) = delete;

 private:
  int32_t timed_type_;  // jq_untimed, or the type the time goes to
  int64_t started_;     // steady clock, in nanoseconds
};

// The time the job callbacks took on the thread that turned the times on,
// not a worker (the world thread runs every job itself when there are none,
// and its waits and spreads run some otherwise), outermost callbacks only, so
// a callback that runs others inside its wait counts once. Off by default:
// the timing costs two clock reads a callback.
inline constexpr int32_t jq_untimed = -2;
inline constexpr int32_t jq_timed_types = 128;  // ids past the last share one count
void jq_callback_times_enable(bool on);
bool jq_callback_times_enabled();
// The seconds counted since the last take: `per_type[i]` for type id i (the
// last entry for jobs of no type or of an id past the others), the sum
// answered; the counts start again from none.
double jq_callback_times_take(double (&per_type)[jq_timed_types + 1]);

// Names a thread for the debugger; -1 names the calling thread.
void jq_set_thread_name(uint32_t thread_id, const char* name);

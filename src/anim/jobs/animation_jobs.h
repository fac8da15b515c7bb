#pragma once
// The frame's animation work lists and their submission as jobs: pre-event
// signals, controller updates, animation signals, animation events, poses in
// passes through the pose arena, then motion compensators, each step waiting
// for its jobs before the next.

#include <atomic>
#include <cstdint>
#include <vector>

struct animation_controller_handle;
struct controller_layer;
struct jq_job;
namespace als {
class state_machine;
class motion_compensator;
}  // namespace als

inline constexpr uint32_t animation_work_list_capacity = 500;
// More entries than this go out as multi_ jobs of ten entries each (the
// last takes the rest), or of as many more as keep the step to
// animation_multi_min_jobs jobs, or to animation_multi_jobs_per_thread jobs
// for each thread that runs them (the workers and the waiting thread) where
// that is more: a job of a few entries costs more in the queue than its
// entries take to run.
inline constexpr uint32_t animation_single_job_limit = 20;
inline constexpr uint32_t animation_multi_job_entries = 10;
inline constexpr uint32_t animation_multi_min_jobs = 5;
inline constexpr uint32_t animation_multi_jobs_per_thread = 1;
// The entries of each multi_ job for a step of `count` entries with that many
// workers.
uint32_t animation_multi_job_size(uint32_t count, int32_t workers);
inline constexpr uint32_t animation_pose_arena_bytes = 131072;
inline constexpr uint32_t animation_pose_arena_alignment = 16;
inline constexpr uint32_t animation_pose_bytes_per_bone = 64;

// The frame's work lists, filled by the logic systems' frame updates (under
// the animation batch lock) and emptied at the end of animation_submit_jobs.
// An entry beyond a list's capacity is dropped, with one report per list and
// frame.
void animation_manager_add_pre_event(als::state_machine* machine, float dt);
void animation_manager_add_controller(animation_controller_handle* handle, float dt);
void animation_manager_add_layer(controller_layer* layer);  // null: the layer had nothing to play
void animation_manager_add_event(als::state_machine* machine);
void animation_manager_add_mocomp(als::motion_compensator* mocomp, float dt);

// One logic system's work of the frame, appended to the lists above under a
// single hold of the animation batch lock: the controller and the motion
// compensator (each when not null) with the step, and the machines' entries.
inline constexpr uint32_t animation_frame_work_machines = 16;
struct animation_frame_work {
  animation_controller_handle* controller;
  als::motion_compensator* mocomp;
  float dt;
  uint32_t event_count;
  uint32_t pre_event_count;
  uint32_t layer_count;
  als::state_machine* events[animation_frame_work_machines];
  als::state_machine* pre_events[animation_frame_work_machines];  // each with dt
  controller_layer* layers[animation_frame_work_machines];
};
void animation_manager_add_frame_work(const animation_frame_work& work);

// Clears every entry of a logic system that goes while its work is queued
// (its controller and that controller's layers, its motion compensator and
// its machines), in the lists and in every open gather, so that the steps
// pass over them instead of reaching freed memory. Null arguments are
// ignored.
void animation_manager_forget(animation_controller_handle* handle, als::motion_compensator* mocomp,
                              als::state_machine* const* machines, uint32_t machine_count);

// While open on a thread, the frame work added on that thread is gathered
// here and appended to the lists in one hold of the batch lock when it
// closes: a run of frame updates (an `als` job) meets the other threads at
// the lock once instead of once for each. One opened inside another on the
// same thread hides the outer one until it closes.
class animation_frame_work_gather {
 public:
  explicit animation_frame_work_gather(uint32_t expected);
  ~animation_frame_work_gather();
  animation_frame_work_gather(const animation_frame_work_gather&) = delete;
  animation_frame_work_gather& operator=(const animation_frame_work_gather&) = delete;

 private:
  friend void animation_manager_add_frame_work(const animation_frame_work& work);
  friend void animation_manager_forget(animation_controller_handle*, als::motion_compensator*,
                                       als::state_machine* const*, uint32_t);
  animation_frame_work_gather* outer_;
  // The open gathers of every thread, linked under the batch lock.
  animation_frame_work_gather* next_open_;
  animation_frame_work_gather* previous_open_;
  std::vector<animation_frame_work> gathered_;
};
// While open, the frame work added on the thread goes straight to the lists
// whatever gather is open there (a forced update, whose own submission
// follows at once).
class animation_frame_work_direct {
 public:
  animation_frame_work_direct();
  ~animation_frame_work_direct();
  animation_frame_work_direct(const animation_frame_work_direct&) = delete;
  animation_frame_work_direct& operator=(const animation_frame_work_direct&) = delete;

 private:
  animation_frame_work_gather* outer_;
};
uint32_t animation_manager_controller_count();
// An owner destroyed while the lists wait for their jobs (an event or signal
// callback that destroys its actor): the entries of its controller (and of
// the controller's layers), of a state machine or of a motion compensator
// are cleared, so that the steps still to run pass over them.
void animation_manager_forget_controller(animation_controller_handle* handle);
void animation_manager_forget_machine(als::state_machine* machine);
void animation_manager_forget_mocomp(als::motion_compensator* mocomp);
// Empties every list (also re-arms the overflow reports).
void animation_manager_clear();

// Submits the frame's animation work; with use_jobs false (or another
// animation batch open, or jobs off) every callback runs inline in list
// order.
void animation_submit_jobs(bool use_jobs);

// Queues the signal job of one layer (or with immediate runs it at once) when
// the controller exists, has no external driver, is not update-disabled and
// the layer has a track.
void submit_layer_signal(animation_controller_handle* handle, uint32_t layer, bool immediate);

// A synchronous update's run, under the animation batch lock: the
// controller's update job, then the pose of its played stretches evaluated
// at once into the controller's pose, with the pose scratch memory for its
// bone matrices. The caller has checked that the controller may update.
void animation_controller_update_synchronously(animation_controller_handle* handle, jq_job& update_job);

// A step's entries [0, count) split into contiguous shares, one for each
// thread that runs the step's jobs, each handed out a chunk at a time. A
// thread takes chunks of its own share first (the share of its
// animation_thread_index), so that from frame to frame the same thread meets
// the same entries and finds them in its cache; then chunks of the others',
// so that no share waits for a thread that comes late or not at all. With
// one share the chunks come in order on the one thread.
class animation_work_shares {
 public:
  static constexpr uint32_t max_shares = 32;
  // Splits the entries; no chunk is smaller than `chunk` but the last of a
  // share.
  void split(uint32_t count, uint32_t shares, uint32_t chunk);
  uint32_t share_count() const { return shares_; }
  // Calls run(first, end) for chunks until none is left.
  template <class F>
  void run(F&& run_chunk) {
    const uint32_t home = shares_ > 1 ? animation_thread_index() % shares_ : 0;
    for (uint32_t k = 0; k < shares_; ++k) {
      share& s = share_[(home + k) % shares_];
      for (;;) {
        if (s.next.load(std::memory_order_relaxed) >= s.end) break;
        const uint32_t first = s.next.fetch_add(chunk_, std::memory_order_relaxed);
        if (first >= s.end) break;
        run_chunk(first, first + chunk_ < s.end ? first + chunk_ : s.end);
      }
    }
  }
  // The calling thread's lasting index: 0, 1, 2... in the order threads
  // first ask.
  static uint32_t animation_thread_index();

 private:
  struct alignas(64) share {
    std::atomic<uint32_t> next{0};
    uint32_t end = 0;
  };
  share share_[max_shares];
  uint32_t shares_ = 0;
  uint32_t chunk_ = 1;
};

// The job callbacks.
void animation_signal_job(jq_job* job);
void multi_animation_signal_job(jq_job* job);
void pre_animation_event_signal_job(jq_job* job);
void multi_pre_animation_event_signal_job(jq_job* job);
void animation_event_signal_job(jq_job* job);
void multi_animation_event_signal_job(jq_job* job);
// One entry of the frame's motion compensator list (payload word 0: its
// index), or (multi_) a run of them (words 0 and 1: the first index and the
// count). The synchronised compensators write their partners too, so they
// all run in one multi_ job (word 2 set), in list order, and the other jobs
// pass over them: no pair's writes race the partner's own update.
void als_mocomp_job(jq_job* job);
void multi_als_mocomp_job(jq_job* job);

// The pose arena's passes of the last animation_submit_jobs (for tests and
// diagnostics).
uint32_t animation_pose_passes_last_frame();

#pragma once
// Start-up and shut-down written once, as data. Each step is a pair: what it
// starts and what undoes it. A list of steps starts in order; shut-down runs
// the stops of what started, newest first; a start that fails stops the steps
// that already started (of its list and of every list started before it in
// the same runner), so the process is never left half up.
//
//   const start_step hero_steps[] = {
//       step<install_meter_resource_handlers, remove_meter_resource_handlers>("meter handlers"),
//       table_step<hero_queries, hero_query_services_answers>("hero queries"),
//   };
//   const start_list hero_start{"hero", hero_steps, std::size(hero_steps)};
//
// A step's stop may be null (nothing to undo); a start that cannot fail is a
// plain void function and is wrapped by step<>.

#include <cstdint>
#include <iterator>

struct start_step {
  const char* name;
  bool (*start)();  // false: did not start, holds nothing
  void (*stop)();   // null: nothing to undo
};

// A (start, stop) pair of plain functions; the start cannot fail.
template <void (*Start)(), void (*Stop)()>
constexpr start_step step(const char* name) {
  return {name, [] {
            Start();
            return true;
          },
          Stop};
}

// A pair whose start reports failure.
template <bool (*Start)(), void (*Stop)()>
constexpr start_step checked_step(const char* name) {
  return {name, Start, Stop};
}

// A start with nothing to undo.
template <void (*Start)()>
constexpr start_step start_only(const char* name) {
  return {name, [] {
            Start();
            return true;
          },
          nullptr};
}

// A stop with nothing to start (what an earlier step's start made and only
// shut-down, at this point of the reverse order, takes down).
template <void (*Stop)()>
constexpr start_step stop_only(const char* name) {
  return {name, [] { return true; }, Stop};
}

// Installs a service table's answers (the value of Answers(), built when the
// step runs) and resets the table at shut-down.
template <auto& Table, auto (*Answers)()>
constexpr start_step table_step(const char* name) {
  return {name, [] {
            Table.install(Answers());
            return true;
          },
          [] { Table.reset(); }};
}

// One level of start-up (a library, the platform, the game): its name and
// its steps in start order.
struct start_list {
  const char* level;
  const start_step* steps;
  uint32_t count;
};

template <uint32_t N>
constexpr start_list make_start_list(const char* level, const start_step (&steps)[N]) {
  return {level, steps, N};
}

// Runs lists of steps and remembers what started, so that stop() undoes it
// in reverse and a failed start undoes it at once. One runner serves one
// nesting of start-up (the process, or a test's stack of libraries).
class start_runner {
 public:
  static constexpr uint32_t capacity = 1024;

  // Starts every step of the list after those already started. On a failed
  // start the steps this runner started are stopped (newest first) and
  // false is answered; failed_level()/failed_step() name the step.
  bool start(const start_list& list);
  // Starts several lists in order, as one: a failure in a later list stops
  // the earlier lists too.
  bool start(const start_list* lists, uint32_t count);
  // The same over lists named by address (lists defined in other files,
  // which a table of values could not copy before their own initialisation).
  bool start(const start_list* const* lists, uint32_t count);
  // Stops every started step, newest first.
  void stop();
  // Stops the steps started after `mark` (a started() value), newest first.
  void stop_to(uint32_t mark);

  uint32_t started() const { return count_; }
  const char* failed_level() const { return failed_level_; }
  const char* failed_step() const { return failed_step_; }

 private:
  struct entry {
    const start_list* list;
    const start_step* step;
  };
  bool start_steps(const start_list& list, uint32_t mark);

  entry started_[capacity] = {};
  uint32_t count_ = 0;
  const char* failed_level_ = nullptr;
  const char* failed_step_ = nullptr;
};

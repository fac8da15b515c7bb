/*
 * Keeps growable arrays of job records on the engine heap and sets up and tears down the five
 * module lists. Appending doubles a full array, and clearing frees it and nulls all three
 * pointers, which is also the state a new list starts in. Start and stop run the heap-made lists
 * through one table, so both visit them in the same order.
 */
#include "core/jobs/job_list.h"

#include <cstring>
#include <new>

#include "common/call_log.h"
#include "core/memory/heap.h"

void job_list_clear(job_list* list) {
  if (list == nullptr) return;
  if (list->begin != nullptr) heap_free(list->begin);
  list->begin = nullptr;
  list->end = nullptr;
  list->capacity_end = nullptr;
}

bool job_list_append(job_list* list, const jq_job& job) {
  if (list == nullptr) return false;
  // Also true of an empty list, where both pointers are null: the first append allocates 16
  // records, the 17th moves them to room for 32.
  if (list->end == list->capacity_end) {
    size_t size = job_list_size(list);
    size_t grown = size == 0 ? 16 : size * 2;
    // Keeps the byte count below within the 32 bits the allocator is given.
    if (grown > UINT32_MAX / sizeof(jq_job)) return false;
    auto* storage = static_cast<jq_job*>(heap_alloc(static_cast<uint32_t>(grown * sizeof(jq_job))));
    if (storage == nullptr) return false;
    if (size != 0) memcpy(storage, list->begin, size * sizeof(jq_job));
    if (list->begin != nullptr) heap_free(list->begin);
    list->begin = storage;
    list->end = storage + size;
    list->capacity_end = storage + grown;
  }
  *list->end++ = job;
  return true;
}

size_t job_list_size(const job_list* list) {
  return list != nullptr && list->begin != nullptr ? static_cast<size_t>(list->end - list->begin) : 0;
}

job_list* job_list_create() {
  auto* list = static_cast<job_list*>(heap_alloc(sizeof(job_list)));
  if (list == nullptr) return nullptr;
  list->begin = nullptr;
  list->end = nullptr;
  list->capacity_end = nullptr;
  return list;
}

void job_list_destroy(job_list* list) {
  if (list == nullptr) return;
  job_list_clear(list);
  heap_free(list);
}

// The null start matters: the first job_lists_start clears these lists, and clearing frees a begin
// that is not null.
job_list game_sound_submitted_jobs = {nullptr, nullptr, nullptr};
job_list trigger_enter_submitted_jobs = {nullptr, nullptr, nullptr};
job_list* ai_avoidance_submitted_jobs = nullptr;
job_list* ped_spawn_search_submitted_jobs = nullptr;
job_list* particle_submitted_jobs = nullptr;

namespace {

struct heap_list {
  const char* name;
  // Points at the global itself, so start and stop can replace the pointer the modules read.
  job_list** list;
};
const heap_list heap_lists[] = {
    {"ai_avoidance", &ai_avoidance_submitted_jobs},
    {"ped_spawn_search", &ped_spawn_search_submitted_jobs},
    {"particle", &particle_submitted_jobs},
};

}  // namespace

void job_lists_start() {
  job_list_clear(&game_sound_submitted_jobs);
  job_list_clear(&trigger_enter_submitted_jobs);
  for (const heap_list& h : heap_lists) {
    // A second start replaces a list rather than leaking it.
    job_list_destroy(*h.list);
    *h.list = job_list_create();
    platform::call_log_record("engine", "job_list_create", h.name);
  }
}

void job_lists_stop() {
  for (const heap_list& h : heap_lists) {
    job_list_destroy(*h.list);
    *h.list = nullptr;
    platform::call_log_record("engine", "job_list_destroy", h.name);
  }
  job_list_clear(&game_sound_submitted_jobs);
  job_list_clear(&trigger_enter_submitted_jobs);
}

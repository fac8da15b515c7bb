// create_mutex, get_global_data_mutex, destroy_mutex, mutex::lock and
// mutex::unlock, and the release of the mutexes an ending instance still
// owns.
#include "script/library/script_mutex_natives.h"

#include <unordered_set>

#include "core/debug/debug.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_core_natives.h"
#include "script/library/script_native_frame.h"

namespace {

constexpr uint32_t n = script_slot_bytes;

script_mutex global_data_mutex{};

uint32_t word_of(const script_mutex* mutex) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(mutex));
}

// The mutexes made and not yet freed. A script value is a word a script may
// have made up or kept past its mutex's end, so it is followed only while
// it names one of these (or the shared one); the lock is held while the
// mutex is used, so no other thread frees it in between.
recursive_lock live_lock{};
std::unordered_set<uint32_t>& live_mutexes() {
  static std::unordered_set<uint32_t> live;
  return live;
}

// Runs `use` on the mutex the word names, under the lock; nothing for a
// word that names none.
template <class Use>
void with_mutex(uint32_t word, Use&& use) {
  if (word == 0) return;
  if (word == word_of(&global_data_mutex)) {
    use(&global_data_mutex);
    return;
  }
  recursive_lock_guard guard(&live_lock);
  if (live_mutexes().count(word) != 0) use(script_mutex_from_word(word));
}

void free_mutex(uint32_t word) {
  if (word == 0) return;
  if (word == word_of(&global_data_mutex)) {
    // A script that hands the shared mutex to destroy_mutex must not take
    // it from every other script.
    debug_printf("destroy_mutex: the global data mutex is shared and is not destroyed\n");
    return;
  }
  recursive_lock_guard guard(&live_lock);
  if (live_mutexes().erase(word) != 0) delete script_mutex_from_word(word);
}

// A mutex lives as long as the instance that made it; a thread without
// one (none runs in the game) gets none rather than one nothing would free.
void create_mutex(script_stack* s, const uint8_t*) {
  script_instance* owner = script_native_caller(s);
  script_mutex* made = owner != nullptr ? new script_mutex{} : nullptr;
  if (made != nullptr) {
    {
      recursive_lock_guard guard(&live_lock);
      live_mutexes().insert(word_of(made));
    }
    owner->add_owned(script_owned_kind_mutexes, word_of(made));
  }
  script_stack_push_word(s, word_of(made));
}

void get_global_data_mutex(script_stack* s, const uint8_t*) { script_stack_push_word(s, word_of(&global_data_mutex)); }

// The record goes whether or not the value names a mutex; a value that
// names no live mutex (made up, or destroyed before) frees nothing.
void destroy_mutex(script_stack* s, const uint8_t* at) {
  const uint32_t word = script_native_word(at, 0);
  if (script_instance* owner = script_native_caller(s)) owner->remove_owned(script_owned_kind_mutexes, word);
  free_mutex(word);
}

void lock(script_stack*, const uint8_t* at) { with_mutex(script_native_word(at, 0), script_mutex_lock); }
void unlock(script_stack*, const uint8_t* at) { with_mutex(script_native_word(at, 0), script_mutex_unlock); }

const script_core_native all[] = {
    script_argument_entry<0, create_mutex>({0, 227, "slf__create_mutex__t"}),
    script_argument_entry<0, get_global_data_mutex>({0, 687, "slf__get_global_data_mutex__t"}),
    script_argument_entry<n, destroy_mutex>({0, 462, "slf__destroy_mutex__mutex__t"}),
    script_argument_entry<n, lock>({18, 0, "slf__mutex__lock__t"}),
    script_argument_entry<n, unlock>({18, 1, "slf__mutex__unlock__t"}),
};

}  // namespace

std::span<const script_core_native> script_mutex_natives() { return all; }

script_mutex* script_global_data_mutex() { return &global_data_mutex; }

void script_mutex_lock(script_mutex* mutex) {
  if (mutex == nullptr) return;
  __atomic_add_fetch(&mutex->count, 1u, __ATOMIC_ACQ_REL);
  __atomic_store_n(&mutex->owner, static_cast<uint64_t>(recursive_lock_thread_id()), __ATOMIC_RELEASE);
}

void script_mutex_unlock(script_mutex* mutex) {
  if (mutex == nullptr) return;
  uint32_t count = __atomic_load_n(&mutex->count, __ATOMIC_ACQUIRE);
  while (count != 0) {
    if (__atomic_compare_exchange_n(&mutex->count, &count, count - 1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
      if (count == 1) __atomic_store_n(&mutex->owner, uint64_t{0}, __ATOMIC_RELEASE);
      return;
    }
  }
}

void script_release_mutexes(script_instance*, script_owned_list* list) {
  if (list == nullptr) return;
  for (script_owned_node* node = list->first; node != nullptr; node = node->next) free_mutex(node->object);
}

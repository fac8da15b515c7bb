/*
 * Holds one process-wide pair of executable and word, stored and returned by value without
 * checking that the two belong together. The other two functions ignore that pair and read the
 * script manager or a given record afresh.
 */
#include "script/script_context.h"

#include <cstddef>
#include <cstring>

#include "core/locks/recursive_lock.h"
#include "script/executable/script_executable_format.h"
#include "script/script_manager.h"

namespace {

script_context current_context = {nullptr, 0};

}  // namespace

void script_context_set(script_executable* executable, uint32_t word) { current_context = {executable, word}; }

script_context script_context_current() { return current_context; }

script_executable* script_manager_current_executable() {
  if (g_script_manager == nullptr) return nullptr;
  // The lock covers the read alone; the returned pointer does not keep the executable loaded.
  recursive_lock_guard guard(&g_script_manager->lock);
  return g_script_manager->main_executable;
}

// The fourth word of the record is the last word of the executable's name.
static_assert(offsetof(script_executable, name) == 4 && sizeof(mString) == 12);
// Counted from one, the fourth word starts at 3 * 4 = 12, inside name, which spans bytes 4 to 15.
constexpr size_t fourth_word_at = 12;

uint32_t script_executable_fourth_word(const script_executable* executable) {
  if (executable == nullptr) return 0;
  uint32_t word;
  std::memcpy(&word, reinterpret_cast<const uint8_t*>(executable) + fourth_word_at, sizeof word);
  return word;
}

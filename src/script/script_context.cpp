#include "script/script_context.h"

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
  recursive_lock_guard guard(&g_script_manager->lock);
  return g_script_manager->main_executable;
}

uint32_t script_executable_fourth_word(const script_executable* executable) {
  if (executable == nullptr) return 0;
  uint32_t word;
  std::memcpy(&word, reinterpret_cast<const uint8_t*>(executable) + 12, sizeof word);
  return word;
}

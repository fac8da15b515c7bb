#pragma once
// The process-wide script context: the executable that game code speaking to
// scripts works on behalf of, with that executable's fourth word.

#include <cstdint>

struct script_executable;

struct script_context {
  script_executable* executable;  // null when none
  uint32_t word;                  // the executable's fourth word (0 without one)
};

void script_context_set(script_executable* executable, uint32_t word);
script_context script_context_current();

// The script manager's current executable: its main executable, read under
// the manager's lock; null without a manager or a main executable.
script_executable* script_manager_current_executable();

// The fourth 32-bit word of an executable record (0 for null).
uint32_t script_executable_fourth_word(const script_executable* executable);

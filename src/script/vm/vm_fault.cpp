/*
 * Reports a script fault and marks its thread; the same mark silences later faults of that thread.
 */
#include "script/vm/vm_fault.h"

#include <cstdarg>
#include <cstdio>

#include "core/debug/debug.h"
#include "script/vm/vm_thread.h"

void vm_fault(vm_thread* thread, const char* format, ...) {
  if (thread != nullptr && thread->faulted) return;
  // A longer text is cut to 255 characters and still ends in a zero.
  char what[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(what, sizeof what, format, args);
  va_end(args);
  debug_printf("script fault: %s\n", what);
  if (thread != nullptr) thread->faulted = 1;
}

bool vm_thread_faulted(const vm_thread* thread) { return thread != nullptr && thread->faulted != 0; }

/*
 * Looks a state class up by its text in a mutex-guarded list and prints only for a new one, after
 * the lock is released.
 */
#include "ai/states/state_module_report.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "core/debug/debug.h"

namespace {
std::mutex reports_lock;
// The classes that have reported; a handful at most.
std::vector<const char*>& reported() {
  static std::vector<const char*> classes;
  return classes;
}
}  // namespace

void report_missing_state_module(const char* state_class, const char* module_class) {
  {
    std::lock_guard<std::mutex> hold(reports_lock);
    for (const char* c : reported())
      if (std::strcmp(c, state_class) == 0) return;
    // Stores the pointer, not the text, so the name must outlive the list, as a literal does.
    reported().push_back(state_class);
  }
  debug_printf("%s: the actor has no %s; the state skips its work\n", state_class, module_class);
}

void reset_missing_state_module_reports() {
  std::lock_guard<std::mutex> hold(reports_lock);
  reported().clear();
}

/*
 * Keeps a count and the first failure's text in file-level state, which the exit code and the
 * summary line both read.
 */
#include "app/game/start_up_failures.h"

#include <cstdio>
#include <string>

namespace {

uint32_t failures = 0;
std::string first_failure;

}  // namespace

void start_up_failure_record(const char* what) {
  // The text is copied, so the caller's buffer need not outlive the call; null still counts, with
  // an empty text.
  if (failures++ == 0) first_failure = what != nullptr ? what : "";
}

uint32_t start_up_failure_count() { return failures; }

// The pointer holds only until the record next changes.
const char* start_up_first_failure() { return first_failure.c_str(); }

int32_t start_up_exit_code() { return failures != 0 ? 1 : 0; }

void start_up_failures_clear() {
  failures = 0;
  first_failure.clear();
}

void start_up_failures_line(char* out, size_t size) {
  if (size == 0) return;
  if (failures == 0)
    snprintf(out, size, "start-up: no failure");
  else
    snprintf(out, size, "start-up: %u failure%s, first: %s", failures, failures == 1 ? "" : "s",
             first_failure.c_str());
}

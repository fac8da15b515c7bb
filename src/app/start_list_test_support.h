#pragma once
// For a test with no shell: the app's part of the process's start list (the
// app object, every library, the game) in a runner of the test's own, as
// WinMain runs it between the platform's lists.

#include "app/start_list.h"
#include "core/base/start_steps.h"

inline start_runner& app_test_runner() {
  static start_runner runner;
  return runner;
}
// False when a step failed; what started is then stopped already.
inline bool app_test_start() {
  if (app_start_up(app_test_runner())) return true;
  app_test_runner().stop();
  return false;
}
// Stops everything app_test_start started, newest first (nothing when
// nothing is started).
inline void app_test_stop() { app_test_runner().stop(); }

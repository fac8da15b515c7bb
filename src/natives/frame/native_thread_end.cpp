/*
 * Keeps one list of release functions and runs them in the order they were added, through a single
 * listener, when a script thread ends.
 */
#include "natives/frame/native_thread_end.h"

#include <algorithm>
#include <vector>

#include "script/vm/interpreter/vm_thread.h"

namespace {

std::vector<native_thread_ending>& releases() {
  static std::vector<native_thread_ending> all;
  return all;
}

void thread_ending(const vm_thread* thread) {
  for (native_thread_ending release : releases()) release(thread);
}

}  // namespace

void native_thread_end_add(native_thread_ending release) {
  std::vector<native_thread_ending>& all = releases();
  if (release != nullptr && std::find(all.begin(), all.end(), release) == all.end()) all.push_back(release);
  // Checked on repeated adds too, so a service that was reset gets the listener back.
  if (vm_thread_end().thread_ending != &thread_ending) vm_thread_end.install(vm_thread_end_services{&thread_ending});
}

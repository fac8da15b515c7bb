#include "resources/packs/resource_system.h"

#include "common/call_log.h"

namespace {
bool started = false;
}

void resource_system_start() {
  platform::call_log_record("engine", "resource_system_start");
  started = true;
}

bool resource_system_started() { return started; }

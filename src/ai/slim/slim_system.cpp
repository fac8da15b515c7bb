#include "ai/slim/slim_system.h"

#include "common/call_log.h"

void slim_system_term() { platform::call_log_record("engine", "slim_system_term"); }

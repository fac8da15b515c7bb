#include "anim/nal.h"

#include "common/call_log.h"

void nal_init() { platform::call_log_record("engine", "nal_init"); }

/*
 * Logs its own call, then registers the animation resource handlers.
 */
#include "anim/nal.h"

#include "anim/nal/nal_handlers.h"
#include "common/call_log.h"

void nal_init() {
  platform::call_log_record("engine", "nal_init");
  nal_register_resource_handlers();
}

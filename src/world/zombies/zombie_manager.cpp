/*
 * Passes the switches and the frame on to the crowd.
 */
#include "world/zombies/zombie_manager.h"

#include "common/call_log.h"
#include "core/base/stub_log.h"

zombie_manager* g_zombie_manager = nullptr;

zombie_manager::zombie_manager() { platform::call_log_record("engine", "zombie_manager::zombie_manager"); }
zombie_manager::~zombie_manager() { platform::call_log_record("engine", "zombie_manager::~zombie_manager"); }

void zombie_manager::frame_advance(float dt) {
  frame_trace("zombie_manager::frame_advance", dt);
  // The crowd's copies are overwritten on each call, so a change made directly to them does not
  // last.
  crowd.active = enabled;
  crowd.blocked = suspended;
  crowd.frame_advance(dt);
}

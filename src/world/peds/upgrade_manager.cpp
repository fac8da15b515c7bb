#include "world/peds/upgrade_manager.h"

#include "common/call_log.h"
#include "core/base/stub_log.h"

upgrade_manager* g_upgrade_manager = nullptr;

upgrade_manager::upgrade_manager() { platform::call_log_record("engine", "upgrade_manager::upgrade_manager"); }
upgrade_manager::~upgrade_manager() { platform::call_log_record("engine", "upgrade_manager::~upgrade_manager"); }

void upgrade_manager::frame(float dt) { frame_trace("upgrade_manager::frame", dt); }

/*
 * Construction and destruction each leave an entry in the call log, and the frame step only traces
 * its time step.
 */
#include "world/missions/quest_manager.h"

#include "common/call_log.h"
#include "core/base/stub_log.h"

quest_manager* g_quest_manager = nullptr;

quest_manager::quest_manager() { platform::call_log_record("engine", "quest_manager::quest_manager"); }
quest_manager::~quest_manager() { platform::call_log_record("engine", "quest_manager::~quest_manager"); }

void quest_manager::frame(float dt) { frame_trace("quest_manager::frame", dt); }

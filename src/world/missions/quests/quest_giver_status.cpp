/*
 * Defines the process-wide pointer, null until someone sets it. The constructor, destructor and
 * frame step only leave log or trace records.
 */
#include "world/missions/quests/quest_giver_status.h"

#include "common/call_log.h"
#include "core/base/stub_log.h"

quest_giver_status* g_quest_giver_status = nullptr;

quest_giver_status::quest_giver_status() { platform::call_log_record("engine", "quest_giver_status::quest_giver_status"); }
quest_giver_status::~quest_giver_status() { platform::call_log_record("engine", "quest_giver_status::~quest_giver_status"); }

void quest_giver_frame_advance(float dt) { frame_trace("quest_giver_frame_advance", dt); }

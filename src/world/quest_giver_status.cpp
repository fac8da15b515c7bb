/*
 * Defines the process-wide pointer, null until world start-up allocates the object; construction
 * and destruction only record a call.
 */
#include "world/quest_giver_status.h"

#include "common/call_log.h"

quest_giver_status* g_quest_giver_status = nullptr;

quest_giver_status::quest_giver_status() { platform::call_log_record("engine", "quest_giver_status::quest_giver_status"); }
quest_giver_status::~quest_giver_status() { platform::call_log_record("engine", "quest_giver_status::~quest_giver_status"); }

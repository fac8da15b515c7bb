/*
 * Each step just writes its own name to the call log, under "engine".
 */
#include "world/missions/quests/quest_statics.h"

#include "common/call_log.h"

void quest_name_tables_init() { platform::call_log_record("engine", "quest_name_tables_init"); }
void quest_giver_locations_release() { platform::call_log_record("engine", "quest_giver_locations_release"); }

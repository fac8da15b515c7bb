/*
 * Records the release call in the call log, nothing else.
 */
#include "world/peds/crowd/ped_manager_statics.h"

#include "common/call_log.h"

void ped_manager_statics_term() { platform::call_log_record("engine", "ped_manager_statics_term"); }

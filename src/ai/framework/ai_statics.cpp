/*
 * Empties both scheduler queues and the team lists; queue entries are raw pointers, so this frees
 * no core.
 */
#include "ai/framework/ai_statics.h"

#include "ai/framework/ai_schedulers.h"
#include "ai/teams/team_lists.h"
#include "common/call_log.h"

void ai_statics_term() {
  platform::call_log_record("engine", "ai_statics_term");
  ai_strategy_queue().entries.clear();
  ai_tactics_queue().entries.clear();
  ai_team_lists().clear();
}

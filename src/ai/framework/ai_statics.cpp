#include "ai/framework/ai_statics.h"

#include "common/call_log.h"

void ai_statics_term() { platform::call_log_record("engine", "ai_statics_term"); }

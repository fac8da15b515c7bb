/*
 * Both functions do nothing but add their own name to the call log under "engine".
 */
#include "audio/sound_engine_statics.h"

#include "common/call_log.h"

void sound_engine_statics_init() { platform::call_log_record("engine", "sound_engine_statics_init"); }
void sound_engine_statics_term() { platform::call_log_record("engine", "sound_engine_statics_term"); }

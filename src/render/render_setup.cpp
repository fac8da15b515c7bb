/*
 * Its one effect is a call-log entry, "render_setup" under "engine".
 */
#include "render/render_setup.h"

#include "common/call_log.h"

void render_setup() { platform::call_log_record("engine", "render_setup"); }

#include "ai/framework/ai_frame.h"

#include "core/base/stub_log.h"

void ai_frame_advance(float dt) { frame_trace("ai_frame_advance", dt); }

#include "ai/framework/ai_frame.h"

#include "ai/core/ai_core.h"
#include "core/base/stub_log.h"

void ai_frame_advance(float dt) {
  // The whole frame holds the global AI lock; what other threads ask of the
  // lists meanwhile waits for the close.
  ai_frame_open();
  frame_trace("ai_frame_advance", dt);
  // TODO(ai): list upkeep, team lists, combat bookkeeping, the module passes,
  // the schedulers and the pre-frame and core jobs.
  ai_frame_close();
}

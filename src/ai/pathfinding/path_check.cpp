/*
 * Logs a frame trace, then checks all live paths once.
 */
#include "ai/pathfinding/path_check.h"

#include "ai/pathfinding/ai_path.h"
#include "core/base/stub_log.h"

void path_check_regions() {
  frame_trace("path_check_regions");
  ai_path_check_all();
}

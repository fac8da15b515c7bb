#include "ai/pathfinding/path_check.h"

#include "core/base/stub_log.h"

void path_check_regions() { frame_trace("path_check_regions"); }

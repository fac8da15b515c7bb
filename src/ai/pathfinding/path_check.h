#pragma once
// The world frame's seam for the pathfinder's per-frame check of the live
// paths (ai_path_check_all, ai/pathfinding/ai_path.h): each registered
// path whose next region is not loaded fails with "One or more of the
// necessary regions on our path is not loaded.". The frame calls it after
// animation and motion compensation and before traffic.
void path_check_regions();

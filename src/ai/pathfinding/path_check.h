#pragma once
// The pathfinder's check of the running paths: each registered path whose
// next or last region is not loaded fails with "One or more of the necessary
// regions on our path is not loaded.".
//
// TODO(ai): the registered paths.
void path_check_regions();

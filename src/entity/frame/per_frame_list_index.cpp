#include "entity/frame/per_frame_list_index.h"

// Constant-initialised, so a kind built by any static initialiser finds it.
uint32_t per_frame_list_count = 0;

uint32_t take_per_frame_list_index() { return per_frame_list_count++; }

#pragma once
// Checks the AI resources run on a freshly fixed-up block before anything
// may search it: the binary searches over node names and parameter names
// rely on strictly ascending (unsigned) keys, and a load that finds them out
// of order refuses the block instead of answering wrong look-ups later.

#include <cstdint>

struct param_list;

// True when the list's names ascend strictly and no slot is empty; else
// false with the reason (naming `what`) in why.
bool ai_params_ascend(const param_list& params, const char* what, char* why, uint32_t why_size);

// True when the object lies on a multiple of alignment; else false with
// the reason in why.
bool ai_object_aligned(const void* object, uint32_t alignment, char* why, uint32_t why_size);

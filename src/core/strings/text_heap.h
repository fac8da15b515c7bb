// Private to the string code: owned texts come from the default heap.
#pragma once

#include <cstddef>

#include "core/memory/heap.h"

namespace strings_detail {

inline void* text_alloc(size_t size) { return heap_alloc(size); }
inline void text_free(void* block) { heap_free(block); }

}  // namespace strings_detail

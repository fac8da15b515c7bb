// Private to the string code: where owned texts come from.
#pragma once

#include <cstddef>
#include <cstdlib>

namespace strings_detail {

// TODO(core): route through heap_alloc / heap_free of the default heap.
inline void* text_alloc(size_t size) { return std::malloc(size); }
inline void text_free(void* block) { std::free(block); }

}  // namespace strings_detail

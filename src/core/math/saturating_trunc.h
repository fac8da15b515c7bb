#pragma once
// A float truncated toward zero into an int32_t without undefined
// behaviour: values past the integers give the nearest end, NaN gives 0.
// Game values computed from loaded data (points, hit points) can be any
// float, and a plain cast of one past the range is undefined.

#include <cstdint>
#include <limits>

inline int32_t saturating_trunc(float v) {
  if (v != v) return 0;
  if (!(v > static_cast<float>(std::numeric_limits<int32_t>::min()))) return std::numeric_limits<int32_t>::min();
  if (!(v < static_cast<float>(std::numeric_limits<int32_t>::max()))) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

#pragma once
// A float or a double truncated toward zero into an int32_t without
// undefined behaviour: values past the integers give the nearest end, NaN
// gives 0. Game values computed from loaded data (points, hit points) and
// numbers read from files the user may edit (settings, ini values) can be
// any value, and a plain cast of one past the range is undefined (on this
// processor it gives the lowest integer, whatever the sign).

#include <cstdint>
#include <limits>

inline int32_t saturating_trunc(float v) {
  if (v != v) return 0;
  if (!(v > static_cast<float>(std::numeric_limits<int32_t>::min()))) return std::numeric_limits<int32_t>::min();
  if (!(v < static_cast<float>(std::numeric_limits<int32_t>::max()))) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

// Both ends are exact doubles: a value at or past one truncates to it.
inline int32_t saturating_trunc(double v) {
  if (v != v) return 0;
  if (!(v > static_cast<double>(std::numeric_limits<int32_t>::min()))) return std::numeric_limits<int32_t>::min();
  if (!(v < static_cast<double>(std::numeric_limits<int32_t>::max()))) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

// A float truncated toward zero into a uint32_t without undefined
// behaviour: below 0 and NaN give 0, at or past 2^32 the largest value.
// Counts and identifiers read from files come this way.
inline uint32_t saturating_trunc_unsigned(float v) {
  if (!(v > 0.0f)) return 0;
  if (!(v < 4294967296.0f)) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(v);
}

// A float truncated toward zero as the x86 converting instruction does it:
// a value with no 32-bit result (out of range, infinite or NaN) gives the
// "indefinite" integer 0x80000000. Behaviour data truncated this way (target
// types and counts read from option variables, literals cast to an integer)
// must give what the original code computed.
inline int32_t truncate_like_x86(float v) {
  if (!(v > -2147483904.0f && v < 2147483648.0f)) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

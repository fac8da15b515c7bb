/*
 * Copies the 22 floats and 3 bytes singly, so out keeps its own padding byte.
 */
#include "core/math/records/record22f.h"

record22f& record22f_copy(record22f& out, const record22f& in) {
  for (int i = 0; i < 22; ++i) out.values[i] = in.values[i];
  for (int i = 0; i < 3; ++i) out.bytes[i] = in.bytes[i];
  return out;
}

// A record of 22 floats and 3 bytes shared by several subsystems.
#pragma once

#include <cstdint>

struct record22f {
  float values[22];
  uint8_t bytes[3];
  uint8_t padding;
};

static_assert(sizeof(record22f) == 92);

// Copies field by field (the padding byte is not copied).
record22f& record22f_copy(record22f& out, const record22f& in);

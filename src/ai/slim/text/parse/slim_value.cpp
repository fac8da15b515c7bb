/*
 * Names literal kinds and keeps floats in a value's integer data bit for bit.
 */
#include "ai/slim/text/parse/slim_value.h"

#include <cstring>

const char* slim_literal_kind_name(int32_t kind) {
  static const char* const names[slim_literal_kind_count] = {
      "INT", "INT8", "UINT", "FLOAT", "ENUM", "PTR", "BOOL", "VECTOR3D", "STRING", "SYMBOL",
  };
  // SLIM_NO_VALUE (-1) ends here instead of indexing before the array.
  if (kind < 0 || kind >= slim_literal_kind_count) return "NONE";
  return names[kind];
}

float parse_value::as_float() const {
  float f;
  std::memcpy(&f, &data, sizeof f);
  return f;
}

void parse_value::set_float(float f) {
  // 1.0f is kept as 0x3f800000; assigning it would convert it to 1.
  std::memcpy(&data, &f, sizeof f);
  kind = SLIM_FLOAT;
}

// The two small records of the tentacle rendering of AI mutations: the render
// parameters the mutation code creates under the name "tentacle_misc_render",
// and one attachment record per tentacle attachment.
// TODO(ai): which of these values the mutation code reads is not known; the
// records are kept as loaded.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/math/records/color32.h"
#include "core/strings/mstring.h"

struct tentacle_render_params {
  tentacle_render_params();

  mString name;         // empty
  color32 colour;       // opaque white
  float first_value;    // 0.05
  float second_value;   // 1.0
  uint32_t count;       // 0
  uint32_t segments;    // 5
  float third_value;    // 0.0
};
static_assert(sizeof(tentacle_render_params) == 36);

struct tentacle_attachment {
  // The word and float are kept as given; the pointer's word is copied.
  tentacle_attachment(uint32_t word, float value, const uint32_t* second_word);

  uint32_t cleared[3];
  uint32_t word;
  float value;  // 0.0 where the mutation code makes them
  uint32_t second_word;
  uint8_t flag;
};
static_assert(offsetof(tentacle_attachment, flag) == 24);

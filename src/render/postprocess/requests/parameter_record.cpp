/*
 * Works out, word by word, where a timed change stands at a given moment: floats and whole numbers
 * blend from start to target, and plain words are held back until the end.
 */
#include "render/postprocess/requests/parameter_record.h"

#include <bit>

namespace parameter_record_detail {

void advance_words(uint32_t* current, const uint32_t* start, const uint32_t* target, const record_field* kinds,
                   uint32_t words, uint32_t start_ms, uint32_t end_ms, uint32_t now_ms) {
  if (now_ms >= end_ms) {
    for (uint32_t i = 0; i < words; ++i) current[i] = target[i];
    return;
  }
  // now is below end here, so left is at least 1 and cannot wrap. With start 1000, end 1500 and
  // now 1250, left is 250 of 500 and t, the share of the start value, is 0.5.
  const uint32_t left = end_ms - now_ms;
  const uint32_t span = end_ms - start_ms;
  // A change that cannot have begun (now before its start) has its whole
  // span left: the start value.
  const float t = span != 0 && left <= span ? static_cast<float>(left) / static_cast<float>(span) : 1.0f;
  for (uint32_t i = 0; i < words; ++i) {
    switch (kinds[i]) {
      case record_field::real: {
        const float value = std::bit_cast<float>(start[i]) * t + std::bit_cast<float>(target[i]) * (1.0f - t);
        current[i] = std::bit_cast<uint32_t>(value);
        break;
      }
      case record_field::whole: {
        const float value = static_cast<float>(start[i]) * t + static_cast<float>(target[i]) * (1.0f - t);
        current[i] = static_cast<uint32_t>(value + 0.5f);
        break;
      }
      // current keeps the word it had; the copy in the branch for a finished change is what brings
      // the target in.
      case record_field::plain:
        break;
    }
  }
}

}  // namespace parameter_record_detail

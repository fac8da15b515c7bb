// The credits text: the input is the text resource's bytes as the roll
// takes them (its last byte ends it). Every line parsed points into the
// roll's own copy of the text and ends inside it; the roll is then drawn at
// clocks down its whole length, and the frame's lists let go.
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "render/ngl/frame/ngl_record.h"
#include "ui/movies/credits_roll.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  // The frame's record would keep every call of a long run.
  ngl_set_recording(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  fuzz_buffer buf(data, size);
  const credits_line* lines = credits_roll_parse(reinterpret_cast<const char*>(buf.data()), buf.size());
  if (lines == nullptr) __builtin_trap();
  int32_t last_y = 0;
  for (const credits_line* line = lines; line->text != nullptr; ++line) {
    // The text is a string of the copy: its end is found without reading
    // past the copy, which the sanitizer guards.
    if (std::strlen(line->text) > size) __builtin_trap();
    if (line->y > last_y) last_y = line->y;
  }
  // Past the end of the roll by a screen, in ten steps of the clock.
  const float end_clock = (float(last_y) + 960.0f) * 9.2f / 480.0f;
  for (int i = 0; i <= 10; ++i) {
    credits_roll_draw(end_clock * float(i) / 10.0f);
    ngl_reset_frame();
  }
  credits_roll_reset();
  return 0;
}

// Frame text as the user interface hands it over (localised texts with
// colour and scale escapes): laid out into runs and measured with a small
// font. The input gets its terminating zero; nothing may be read past it.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/textures/ngl_text.h"
#include "render/ngl/textures/ngl_texture.h"

namespace {

// Codes 32-127, each glyph a little different so the pen moves unevenly.
struct fuzz_font {
  nglGlyph metrics[96];
  nglGlyphRect rects[96];
  nglTexture texture{};
  nglFont font{};
  fuzz_font() {
    for (int i = 0; i < 96; ++i) {
      metrics[i] = nglGlyph{{0, 0}, i % 7, 8 + i % 3, i % 2, i % 4 - 1, i % 9};
      rects[i] = nglGlyphRect{0.0f, 0.0f, 0.0625f, 0.125f};
    }
    font.texture = &texture;
    font.line_height = 12;
    font.first_char = 32;
    font.metrics = metrics;
    font.glyph_count = 96;
    font.glyphs = rects;
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz_font f;
  std::vector<uint8_t> terminated(data, data + size);
  terminated.push_back(0);
  fuzz_buffer buf(terminated.data(), terminated.size());
  const char* text = reinterpret_cast<const char*>(buf.data());
  const size_t length = std::strlen(text);

  int32_t w = 0, h = 0;
  nglGetTextExtent(&f.font, text, &w, &h, 1.5f, 0.75f);

  ngl_reset_frame();
  nglStringNode* node = nglListAddString(&f.font, text, 10.0f, 20.0f, 5.0f, 0xFFFFFFFFu, 1.0f, 1.0f);
  if ((node == nullptr) != (length == 0)) __builtin_trap();
  if (node != nullptr) {
    size_t glyphs = 0;
    for (const ngl_text_run* r = node->runs; r != nullptr; r = r->next) {
      if (r->text < node->text || r->text + r->length > node->text + length || r->length == 0) __builtin_trap();
      glyphs += r->length;
    }
    if (glyphs > length) __builtin_trap();
  }
  return 0;
}

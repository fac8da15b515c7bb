#pragma once
// Frame text: a string with inline escape codes is laid out at once into
// runs of glyphs and kept as a string node in the current scene's
// transparent list; drawing the node turns each glyph into one textured
// rectangle. Positions are pixels of the scene's pixel space (the 640 × 480
// virtual screen on the frame buffers); z is a view depth and the sort key.
//
// Escape codes, each followed by an argument in brackets:
//   byte 1 [RRGGBBAA]  colour (hexadecimal, red first, alpha last)
//   byte 2 [s]         x and y scale s
//   byte 3 [sx,sy]     separate scales
// A tab advances four widths of 'a' (of ' ' when measuring), a space one
// width of 'a'; a newline goes back to the start x and down one line height
// times the largest y scale met on the line. Every other byte is a glyph.

#include <cstdint>

#include "render/ngl/textures/ngl_font.h"
#include "render/ngl/meshes/ngl_node.h"

// A stretch of glyphs drawn with one pen, scale and colour.
struct ngl_text_run {
  ngl_text_run* next;
  const char* text;  // into the node's copy of the string
  uint32_t length;   // bytes
  float x, y;        // the pen at the run's first glyph
  float sx, sy;
  uint32_t colour;   // alpha in the top byte
};
static_assert(sizeof(ngl_text_run) == 32);

class nglStringNode : public nglRenderNode {
 public:
  // Draws the runs once: they are consumed as they are drawn.
  void render() override;
  int describe(char* buffer, int size) override;  // "nglStringNode"

  char* text;  // the arena copy, terminating zero included
  nglFont* font;
  float x, y, z;
  float sx, sy;
  uint32_t colour;
  ngl_text_run* runs;
};

// Lays the text out into a string node of the current scene's transparent
// list with key z (larger z draws earlier). Nothing when the text is null
// or empty, the font is null or has no texture or glyphs, there is no
// current scene or the arena is full; answers the node or null.
nglStringNode* nglListAddString(nglFont* font, const char* text, float x, float y, float z, uint32_t colour, float sx,
                                float sy);
// The same with the text formatted into one bounded process-wide buffer
// (longer results are cut at its end).
nglStringNode* nglListAddStringf(nglFont* font, float x, float y, float z, uint32_t colour, float sx, float sy,
                                 const char* format, ...) __attribute__((format(printf, 8, 9)));
constexpr uint32_t ngl_string_format_buffer_size = 1024;

// The size the text would take, in pixels truncated toward zero; 0 × 0 for
// no text, an empty one, no font, or a font without texture or glyphs. Null
// outputs are skipped.
void nglGetTextExtent(nglFont* font, const char* text, int32_t* width, int32_t* height, float sx, float sy);

// The glyph of a character: entry c − first character, clamped to the
// table (null for a font without glyphs).
const nglGlyph* font_glyph(const nglFont* font, uint8_t c);
// The glyph's advance word minus 1 (0 without glyphs).
uint32_t font_glyph_advance(const nglFont* font, uint8_t c);
// Offset and size scaled by (sx, sy), and where the glyph lies on the
// sheet. The rectangle comes from the same clamped entry as the glyph, so
// the two always describe one character. False (outputs untouched)
// without glyphs.
bool font_glyph_rect(const nglFont* font, uint8_t c, float offset[2], float size[2], float uv_origin[2],
                     float uv_size[2], float sx, float sy);

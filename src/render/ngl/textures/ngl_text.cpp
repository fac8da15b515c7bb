#include "render/ngl/textures/ngl_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "d3d9/d3d9.h"
#include "render/ngl/shaders/ngl_builtin_shaders.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/textures/ngl_quad.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/device/ngl_state_cache.h"
#include "render/ngl/textures/ngl_texture.h"
#include "render/ngl/frame/ngl_view.h"

namespace {

constexpr uint8_t escape_colour = 1, escape_scale = 2, escape_scales = 3;
constexpr uint8_t tab = 9, newline = 10, space = 32;
// The far texture coordinates move in by this much so a glyph never picks
// up its neighbour's texels under linear filtering.
constexpr float uv_inset = 1.0f / 512.0f;
// As the quads: the filter of the font's map flags decides whether it is used.
constexpr uint32_t bind_anisotropy = 3;

char format_buffer[ngl_string_format_buffer_size];

bool has_glyphs(const nglFont* font) {
  return font != nullptr && font->glyph_count != 0 && font->metrics != nullptr && font->glyphs != nullptr;
}
bool drawable(const nglFont* font) { return has_glyphs(font) && font->texture != nullptr; }

uint32_t glyph_index(const nglFont* font, uint8_t c) {
  const int64_t i = static_cast<int64_t>(c) - font->first_char;
  if (i < 0) return 0;
  if (i >= static_cast<int64_t>(font->glyph_count)) return font->glyph_count - 1;
  return static_cast<uint32_t>(i);
}

// How far the pen moves over a glyph at x scale sx. The advance word is
// taken signed, so a glyph of advance 0 steps back one scaled pixel rather
// than four billion.
float pen_advance(const nglGlyph* glyph, float sx) {
  return static_cast<float>(static_cast<int64_t>(glyph->advance) - 1) * sx + 1.0f;
}
float pen_advance(const nglFont* font, uint8_t c, float sx) { return pen_advance(font_glyph(font, c), sx); }

bool ends_run(uint8_t c) {
  return c == 0 || c == escape_colour || c == escape_scale || c == escape_scales || c == tab || c == newline ||
         c == space;
}

// Argument parsing. Each step stops on the terminating zero and never
// passes it, so a text cut short inside an escape ends there.
const char* skip_one(const char* p) { return *p != '\0' ? p + 1 : p; }

const char* parse_hex(const char* p, uint32_t& value) {
  value = 0;
  for (;; ++p) {
    const char c = *p;
    uint32_t digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      digit = static_cast<uint32_t>(c - 'A' + 10);
    else
      return p;
    value = (value << 4) | digit;
  }
}

const char* parse_number(const char* p, float& value) {
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  double v = 0.0;
  for (; *p >= '0' && *p <= '9'; ++p) v = v * 10.0 + (*p - '0');
  if (*p == '.') {
    double unit = 0.1;
    for (++p; *p >= '0' && *p <= '9'; ++p, unit *= 0.1) v += (*p - '0') * unit;
  }
  // Beyond the float range the scale is infinite rather than undefined.
  if (v > static_cast<double>(std::numeric_limits<float>::max())) v = std::numeric_limits<double>::infinity();
  value = static_cast<float>(negative ? -v : v);
  return p;
}

// The pen, scales and colour as a walk over the text goes.
struct text_state {
  float x, y;
  float sx, sy;
  float line_sy;  // the largest y scale of the line so far
  uint32_t colour;
};

// Walks the text: applies escapes, tabs, spaces and newlines to the state
// and hands each stretch of glyph bytes to on_run, which moves the pen over
// them; on_newline runs before a newline takes effect. Tabs measure with
// tab_glyph (' ' when measuring, 'a' when laying out).
template <class OnRun, class OnNewline>
bool walk_text(const nglFont* font, const char* p, float start_x, uint8_t tab_glyph, text_state& st, OnRun on_run,
               OnNewline on_newline) {
  while (*p != '\0') {
    // An escape: its byte and the opening bracket, the argument, then the
    // closing bracket (or the separator between two numbers).
    switch (static_cast<uint8_t>(*p)) {
      case escape_colour: {
        uint32_t rgba = 0;
        p = skip_one(skip_one(p));
        p = skip_one(parse_hex(p, rgba));
        st.colour = (rgba >> 8) | (rgba << 24);
        continue;
      }
      case escape_scale: {
        float s = 0.0f;
        p = skip_one(skip_one(p));
        p = skip_one(parse_number(p, s));
        st.sx = st.sy = s;
        if (st.sy > st.line_sy) st.line_sy = st.sy;
        continue;
      }
      case escape_scales: {
        float sx = 0.0f, sy = 0.0f;
        p = skip_one(skip_one(p));
        p = skip_one(parse_number(p, sx));
        p = skip_one(parse_number(p, sy));
        st.sx = sx;
        st.sy = sy;
        if (st.sy > st.line_sy) st.line_sy = st.sy;
        continue;
      }
      case tab:
        st.x += pen_advance(font, tab_glyph, st.sx * 4.0f);
        ++p;
        continue;
      case newline:
        on_newline(st);
        st.x = start_x;
        st.y += static_cast<float>(font->line_height) * st.line_sy;
        st.line_sy = st.sy;
        ++p;
        continue;
      case space:
        st.x += pen_advance(font, 'a', st.sx);
        ++p;
        continue;
      default:
        break;
    }
    const char* begin = p;
    while (!ends_run(static_cast<uint8_t>(*p))) ++p;
    if (!on_run(begin, static_cast<uint32_t>(p - begin), st)) return false;
  }
  return true;
}

// Truncation toward zero that no value can overflow.
int32_t truncate(float v) {
  if (!(v > -2147483648.0f)) return v != v ? 0 : INT32_MIN;
  if (v >= 2147483648.0f) return INT32_MAX;
  return static_cast<int32_t>(v);
}

}  // namespace

const nglGlyph* font_glyph(const nglFont* font, uint8_t c) {
  if (!has_glyphs(font)) return nullptr;
  return &font->metrics[glyph_index(font, c)];
}

uint32_t font_glyph_advance(const nglFont* font, uint8_t c) {
  const nglGlyph* glyph = font_glyph(font, c);
  return glyph != nullptr ? static_cast<uint32_t>(glyph->advance) - 1u : 0u;
}

bool font_glyph_rect(const nglFont* font, uint8_t c, float offset[2], float size[2], float uv_origin[2],
                     float uv_size[2], float sx, float sy) {
  if (!has_glyphs(font)) return false;
  const uint32_t i = glyph_index(font, c);
  const nglGlyph& g = font->metrics[i];
  const nglGlyphRect& r = font->glyphs[i];
  offset[0] = static_cast<float>(g.x_offset) * sx;
  offset[1] = static_cast<float>(g.y_offset) * sy;
  size[0] = static_cast<float>(g.width) * sx;
  size[1] = static_cast<float>(g.height) * sy;
  uv_origin[0] = r.u0;
  uv_origin[1] = r.v0;
  uv_size[0] = r.u1 - r.u0;
  uv_size[1] = r.v1 - r.v0;
  return true;
}

nglStringNode* nglListAddString(nglFont* font, const char* text, float x, float y, float z, uint32_t colour, float sx,
                                float sy) {
  if (text == nullptr || text[0] == '\0' || !drawable(font)) return nullptr;
  nglScene* scene = ngl_scene_for_add("nglListAddString");
  if (scene == nullptr) return nullptr;
  ngl_scene_refresh(scene);

  const size_t length = std::strlen(text) + 1;
  if (length > UINT32_MAX) return nullptr;
  void* at = render_list_alloc(sizeof(nglStringNode), 4);
  if (at == nullptr) return nullptr;
  char* copy = static_cast<char*>(render_list_alloc(static_cast<uint32_t>(length), 1));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text, length);

  auto* node = new (at) nglStringNode;
  node->key = ngl_float_key(z);
  node->text = copy;
  node->font = font;
  node->x = x;
  node->y = y;
  node->z = z;
  node->sx = sx;
  node->sy = sy;
  node->colour = colour;
  node->runs = nullptr;

  ngl_text_run** tail = &node->runs;
  text_state st = {x, y, sx, sy, sy, colour};
  auto on_run = [&](const char* begin, uint32_t count, text_state& s) {
    auto* run = static_cast<ngl_text_run*>(render_list_alloc(sizeof(ngl_text_run), 4));
    if (run == nullptr) return false;
    *run = ngl_text_run{nullptr, begin, count, s.x, s.y, s.sx, s.sy, s.colour};
    *tail = run;
    tail = &run->next;
    for (uint32_t i = 0; i < count; ++i) s.x += pen_advance(font, static_cast<uint8_t>(begin[i]), s.sx);
    return true;
  };
  if (!walk_text(font, copy, x, 'a', st, on_run, [](text_state&) {})) return nullptr;
  ngl_push_transparent(node);
  return node;
}

nglStringNode* nglListAddStringf(nglFont* font, float x, float y, float z, uint32_t colour, float sx, float sy,
                                 const char* format, ...) {
  if (format == nullptr) return nullptr;
  va_list args;
  va_start(args, format);
  std::vsnprintf(format_buffer, sizeof format_buffer, format, args);
  va_end(args);
  return nglListAddString(font, format_buffer, x, y, z, colour, sx, sy);
}

void nglGetTextExtent(nglFont* font, const char* text, int32_t* width, int32_t* height, float sx, float sy) {
  if (width != nullptr) *width = 0;
  if (height != nullptr) *height = 0;
  if (text == nullptr || text[0] == '\0' || !drawable(font)) return;

  text_state st = {0.0f, 0.0f, sx, sy, sy, 0};
  float widest = 0.0f;
  const nglGlyph* last = nullptr;
  float last_sx = 0.0f;
  // A line's last glyph counts with its visible extent, not its advance.
  auto end_line = [&](text_state& s) {
    if (last != nullptr)
      s.x = s.x - static_cast<float>(last->advance) * last_sx +
            static_cast<float>(static_cast<int64_t>(last->x_offset) + last->width);
    if (s.x > widest) widest = s.x;
    last = nullptr;
  };
  auto on_run = [&](const char* begin, uint32_t count, text_state& s) {
    for (uint32_t i = 0; i < count; ++i) {
      last = font_glyph(font, static_cast<uint8_t>(begin[i]));
      last_sx = s.sx;
      s.x += pen_advance(last, s.sx);
    }
    return true;
  };
  walk_text(font, text, 0.0f, ' ', st, on_run, end_line);
  end_line(st);
  if (width != nullptr) *width = truncate(widest);
  if (height != nullptr) *height = truncate(static_cast<float>(font->line_height) * st.line_sy + st.y);
}

void nglStringNode::render() {
  if (text == nullptr || !drawable(font)) return;
  uint32_t glyphs = 0;
  for (const ngl_text_run* run = runs; run != nullptr; run = run->next) glyphs += run->length;
  nglScene* scene = nglGetCurrentScene();
  if (glyphs == 0 || scene == nullptr || nglDevice == nullptr) return;

  nglSetRenderStateCached(D3DRS_FOGENABLE, 0);
  nglSetFillMode(D3DFILL_SOLID);
  nglSetCullMode(D3DCULL_NONE);
  nglSetVertexShader(ngl_builtin_vertex_shader(ngl_vs_text));
  nglSetPixelShader(ngl_builtin_pixel_shader(ngl_ps_text));
  // The pixel matrix row by row in registers 0-3: the shader takes glyph
  // pixels to clip space.
  nglDevice->SetVertexShaderConstantF(0, &scene->pixel_matrix.m[0][0], 4);
  nglSetBlendState(font->blend_flags, font->blend_mode);
  // Colour blends as the font asks; the target's alpha stays as it was.
  nglSetSeparateAlphaBlendEnable(1);
  nglSetSrcBlendAlpha(D3DBLEND_ZERO);
  nglSetDestBlendAlpha(D3DBLEND_ONE);
  nglSetBlendOpAlpha(D3DBLENDOP_ADD);
  nglBindTexture(0, font->texture, font->map_flags, bind_anisotropy);

  const float depth = ngl_scene_depth(scene, z);
  ngl_set_user_declaration(ngl_format_position_colour_uv);
  while (runs != nullptr) {
    ngl_text_run* run = runs;
    const color32 colour32 = ngl_color32(run->colour);
    for (; run->length != 0; --run->length, ++run->text) {
      const uint8_t c = static_cast<uint8_t>(*run->text);
      const uint32_t i = glyph_index(font, c);
      const nglGlyph& g = font->metrics[i];
      const nglGlyphRect& r = font->glyphs[i];
      const float x0 = run->x + static_cast<float>(g.x_offset) * run->sx;
      const float y0 = run->y + static_cast<float>(g.y_offset) * run->sy;
      const float x1 = x0 + static_cast<float>(g.width) * run->sx;
      const float y1 = y0 + static_cast<float>(g.height) * run->sy;
      const float u0 = r.u0, v0 = r.v0, u1 = r.u1 - uv_inset, v1 = r.v1 - uv_inset;
      const ngl_pcuv_vertex v[4] = {{x0, y0, depth, colour32, u0, v0},
                                    {x1, y0, depth, colour32, u1, v0},
                                    {x1, y1, depth, colour32, u1, v1},
                                    {x0, y1, depth, colour32, u0, v1}};
      nglDevice->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof v[0]);
      run->x += pen_advance(&g, run->sx);
    }
    runs = run->next;
  }
}

int nglStringNode::describe(char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  int n = std::snprintf(buffer, static_cast<size_t>(size), "nglStringNode");
  return n < size ? n : size - 1;
}

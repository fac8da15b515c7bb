// Drawing of an IGO3DText into the UI's scene: each line's origin is placed
// by the text's frame and projected to the screen, its plain characters go
// out as renderer strings (with the drop shadow), button tokens as glyphs of
// the button font between them; the glyph-mesh path builds one textured
// quad per character in the line's 3-D frame.
#include <algorithm>
#include <cstring>
#include <new>

#include "core/math/vector4.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/meshes/ngl_instance_data.h"
#include "render/ngl/frame/ngl_view.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "render/ngl/meshes/ngl_pcuv_material.h"
#include "render/ngl/shaders/ngl_shader_kinds.h"
#include "render/ngl/textures/ngl_font.h"
#include "render/ngl/textures/ngl_quad.h"
#include "render/ngl/textures/ngl_text.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/text/button_tokens.h"
#include "ui/text/text.h"
#include "ui/text/ui_fonts.h"
#include "ui/widgets/widget.h"
#include "ui/widgets/widget_records.h"

namespace {

uint32_t channel(float v) {
  v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
  return static_cast<uint32_t>(v * 255.0f);
}

// The aspect factor the button glyphs are placed with: read on the first
// draw of any text and kept, as the glyph positions always were.
float glyph_aspect() {
  static const float k = ui_aspect_factor();
  return k;
}

matrix4x4 placement_of(const IGO3DTextElement& e) {
  matrix4x4 m;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) m.m[r][c] = e.derived_rotation[r][c];
    m.m[r][3] = 0.0f;
  }
  for (int c = 0; c < 3; ++c) m.m[3][c] = e.derived_offset[c];
  m.m[3][3] = 1.0f;
  return m;
}

matrix4x4 identity() {
  matrix4x4 m;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m.m[r][c] = r == c ? 1.0f : 0.0f;
  return m;
}

void project(float out[2], const matrix4x4& frame) {
  out[0] = out[1] = 0.0f;
  nglScene* scene = nglGetCurrentScene();
  if (scene == nullptr) return;
  const vector4 p(frame.m[3][0], frame.m[3][1], frame.m[3][2], 1.0f);
  nglSceneProjectPoint2(out, p, scene);
}

// The glyphs of a line the typewriter shows: the revealed ones of the line
// being revealed, none of the lines after it; -1 for all.
int32_t reveal_limit(const IGO3DText& t, size_t index) {
  if (t.typewriter == 0) return -1;
  const std::vector<bool>& revealed = t.RevealedFlags();
  if (index < revealed.size() && revealed[index]) return -1;
  return static_cast<int32_t>(index) == t.reveal_line ? t.revealed_glyphs : 0;
}

// A glyph's prebuilt mesh at a pen position (virtual units) of the line's
// frame, drawn at the glyph's scale with the given parameter block.
void place_glyph(nglMesh* mesh, const matrix4x4& line, float x, float y, float z, float scale,
                 mesh_instance_params* params) {
  matrix4x4 place, frame;
  matrix4x4_translation(place, vector3d(-x * 0.01f, y * 0.01f, z * 0.01f));
  matrix4x4_multiply(frame, place, line);
  mesh_instance_record r{};
  r.flags = ngl_instance_scaled | ngl_instance_always_visible;
  r.scale[0] = r.scale[1] = r.scale[2] = scale;
  nglListAddMesh(mesh, frame, &r, instance_holder(params), 0);
}

// The glyph set of a font index, made on its first use; null without the
// front-end manager or when its entity cannot be made.
IGO3DFont* glyph_set_of(int index) {
  if (g_fe_manager == nullptr || index < 0 || index >= FEManager::font_count) return nullptr;
  IGO3DFont* set = g_fe_manager->glyph_sets[index];
  if (set == nullptr) return nullptr;
  if (set->initialised == 0) set->Init(index);
  return set->initialised != 0 ? set : nullptr;
}

void write_glyph_vertex(igo_glyph_vertex* v, float x, float y, uint32_t colour, float u, float tv) {
  v->x = static_cast<int16_t>(-x);
  v->zero = 0;
  v->y = static_cast<int16_t>(y);
  v->colour = colour;
  v->u = static_cast<int16_t>(u * 1024.0f);
  v->v = static_cast<int16_t>(tv * 1024.0f);
}

}  // namespace

void IGO3DText::Draw(const matrix4x4& first, const matrix4x4& second) {
  if (!IsVisible()) return;
  IGO3DTextElement* e = GetElement();
  if (e == nullptr) return;
  if (e->revision != layout_revision) {
    Layout();
    layout_revision = e->revision;
  }
  DrawLines(second, first);
  if (ui_text_debug_bounds) DrawDebugBounds();
}

void IGO3DText::DrawPlaced(const matrix4x4& matrix) {
  const IGO3DTextElement* e = GetElement();
  if (e == nullptr) return;
  Draw(placement_of(*e), matrix);
}

void IGO3DText::DrawPlaced() {
  // The UI root's translation puts the virtual screen's corner on the UI
  // depth; before a root exists (tools, early start-up) texts draw
  // untranslated rather than not at all.
  const UIFrontEnd* root = fe_ui_root();
  DrawPlaced(root != nullptr ? root->translation : identity());
}

void IGO3DText::DrawLines(const matrix4x4& a, const matrix4x4& b) {
  const IGO3DTextElement* e = GetElement();
  nglFont* font = GetTextFont();
  nglFont* buttons = ui_font(ui_button_font_index());
  if (e == nullptr || font == nullptr || buttons == nullptr) return;
  matrix4x4 c;
  matrix4x4_multiply(c, b, a);
  const float s = scale_factor;
  const float k = glyph_aspect();
  for (size_t index = 0; index < lines.size(); ++index) {
    IGO3DTextLine& line = lines[index];
    if (line.visible == 0) continue;
    const float x0 = (e->offset_x * s + line.x * s) * 0.01f;
    const float y0 = (e->offset_y * s + line.y * s) * 0.01f;
    const float z0 = e->offset_z * 0.01f;
    matrix4x4 t, frame;
    matrix4x4_translation(t, vector3d(-x0, y0, z0));
    matrix4x4_multiply(frame, t, c);
    float screen[2];
    project(screen, frame);
    line.screen_x = screen[0];
    line.screen_y = screen[1];

    const int32_t limit = reveal_limit(*this, index);

    const char* str = line.text.c_str();
    const int32_t length = line.text.length();
    const char* tilde = std::strrchr(str, '~');
    const int32_t last_tilde = tilde != nullptr ? static_cast<int32_t>(tilde - str) : -1;
    int32_t run_start = 0;
    float pen = 0.0f;
    float run_x = screen[0];
    int32_t glyphs = 0;
    int32_t i = 0;
    for (; i < length; ++i) {
      if (limit >= 0 && glyphs >= limit) break;
      uint8_t glyph = 0;
      const int n = str[i] == '~' ? parse_button_token(str + i, &glyph, length - i) : 0;
      if (n > 0) {
        if (i > run_start) DrawRun(line.text, run_x, screen[1], z0, run_start, i);
        const float w = MeasureChar(buttons, glyph, true, true);
        const char glyph_text[2] = {static_cast<char>(glyph), '\0'};
        DrawButtonGlyph(frame, glyph_text, pen * k, 0.0f, 0.0f);
        i += n - 1;
        run_start = i + 1;
        pen += w;
        run_x = screen[0] + pen;
        ++glyphs;
        continue;
      }
      // The pen places what follows a button glyph: past the line's last
      // "~" nothing is placed by it, so those characters are not measured.
      if (i < last_tilde && str[i] != '~') pen += MeasureChar(font, static_cast<uint8_t>(str[i]), false, true);
      ++glyphs;
    }
    if (i > run_start) DrawRun(line.text, run_x, screen[1], z0, run_start, i);
  }
}

void IGO3DText::DrawRun(const mString& line, float x, float y, float z, int32_t start, int32_t end) {
  const IGO3DTextElement* e = GetElement();
  nglFont* font = GetTextFont();
  if (e == nullptr || font == nullptr) return;
  const int32_t length = line.length();
  if (end < 0 || end > length) end = length;
  start = std::clamp(start, 0, end);
  if (end <= start) return;
  const mString run(line, start, end - start);
  const float t = std::max(e->text_scale * scale_factor, 0.25f);
  const float sx = e->glyph_width_factor * t / ui_aspect_factor();
  const bool hl = highlighted != 0;
  const uint32_t colour = (channel(e->alpha * alpha_factor) << 24) | (channel(hl ? e->highlight_r : e->r) << 16) |
                          (channel(hl ? e->highlight_g : e->g) << 8) | channel(hl ? e->highlight_b : e->b);
  nglListAddString(font, run.c_str(), x, y, z, colour, sx, t);
  if (e->drop_shadow != 0) {
    const uint32_t shadow = channel(e->shadow_alpha * alpha_factor) << 24;
    nglListAddString(font, run.c_str(), x + e->shadow_x, y + e->shadow_y, z - e->shadow_z, shadow, sx, t);
  }
}

void IGO3DText::DrawButtonGlyph(const matrix4x4& line, const char* glyph, float x, float y, float z) {
  const IGO3DTextElement* e = GetElement();
  const int index = ui_button_font_index();
  nglFont* buttons = ui_font(index);
  if (e == nullptr || buttons == nullptr || glyph == nullptr || glyph[0] == '\0') return;
  // The glyph is the mesh of its code in the button font's glyph set, made
  // on the set's first use.
  IGO3DFont* set = glyph_set_of(index);
  if (set == nullptr) return;
  const uint8_t code = static_cast<uint8_t>(glyph[0]);
  nglMesh* mesh = set->GlyphMesh(code);
  if (mesh == nullptr) return;
  const float t = e->text_scale * scale_factor;
  float offset[2], size[2], uv0[2], uvs[2];
  if (!font_glyph_rect(buttons, code, offset, size, uv0, uvs, t, t)) return;
  const float g = e->glyph_scale;
  float up = y + offset[1] + e->glyph_y * g;
  // A grown glyph grows from its middle, not its top.
  if (g != 1.0f) up -= (g * size[1] - size[1]) * 0.5f;
  mesh_instance_params* params = frame_ptr_list_alloc();
  if (params == nullptr) return;
  mesh_params_set_ptr(params, ngl_instance_ids().colour,
                      frame_float4_alloc(1.0f, 1.0f, 1.0f, e->alpha * alpha_factor));
  place_glyph(mesh, line, x + offset[0] + e->glyph_x * g, up, z, t * g, params);
}

void IGO3DText::DrawGlyphMeshes(const matrix4x4& a, const matrix4x4& b) {
  const IGO3DTextElement* e = GetElement();
  nglFont* font = GetTextFont();
  if (e == nullptr || font == nullptr || font->glyph_count == 0 || font->metrics == nullptr) return;
  if (glyph_material == nullptr) {
    glyph_material = new (std::nothrow) pcuv_material;
    if (glyph_material == nullptr) return;
    pcuv_material_init(glyph_material);
  }
  glyph_material->texture = font->texture;
  glyph_material->words[0] = font->blend_flags;
  glyph_material->words[1] = font->blend_mode;
  glyph_material->words[2] = font->map_flags;

  const float s = scale_factor;
  const float scale = e->text_scale * s;
  const float cell = static_cast<float>(font_glyph_advance(font, 'W')) * scale * e->glyph_width_factor + 1.0f;
  const float alpha = e->alpha * 255.0f * alpha_factor;
  const uint32_t colour = (static_cast<uint32_t>(static_cast<int32_t>(alpha)) << 24) |
                          (static_cast<uint32_t>(static_cast<int32_t>(e->r * 255.0f)) & 0xFF) << 16 |
                          (static_cast<uint32_t>(static_cast<int32_t>(e->g * 255.0f)) & 0xFF) << 8 |
                          (static_cast<uint32_t>(static_cast<int32_t>(e->b * 255.0f)) & 0xFF);
  matrix4x4 c;
  matrix4x4_multiply(c, b, a);
  for (const IGO3DTextLine& line : lines) {
    if (line.visible == 0 || line.text.empty()) continue;
    float pen = line.x * s;
    const float line_y = line.y * s;
    const char* str = line.text.c_str();
    for (int32_t i = 0; i < line.text.length(); ++i) {
      const uint8_t ch = static_cast<uint8_t>(str[i]);
      float offset[2], size[2], uv0[2], uvs[2];
      if (!font_glyph_rect(font, ch, offset, size, uv0, uvs, scale, scale)) return;
      const float step = e->fixed_cell != 0
                             ? cell
                             : static_cast<float>(font_glyph_advance(font, ch)) * scale * e->glyph_width_factor + 1.0f;
      const float left = pen + offset[0], right = left + size[0];
      const float top = line_y + offset[1], bottom = top + size[1];
      const float corners[4][4] = {{left, top, uv0[0], uv0[1]},
                                   {left, bottom, uv0[0], uv0[1] + uvs[1]},
                                   {right, top, uv0[0] + uvs[0], uv0[1]},
                                   {right, bottom, uv0[0] + uvs[0], uv0[1] + uvs[1]}};
      nglMesh* mesh = nglCreateMesh(0x40000, 1);
      nglMeshSection* section = mesh != nullptr ? nglCreateMeshSection(5, 4, 4, &pcuv_vertex_format) : nullptr;
      if (section == nullptr) return;
      if (auto* v = static_cast<igo_glyph_vertex*>(nglMeshSectionLockVertices(section))) {
        for (int q = 0; q < 4; ++q)
          write_glyph_vertex(&v[q], corners[q][0], corners[q][1], colour, corners[q][2], corners[q][3]);
        nglMeshSectionUnlockVertices(section);
      }
      if (auto* idx = static_cast<uint16_t*>(nglMeshSectionLockIndices(section))) {
        for (uint16_t q = 0; q < 4; ++q) idx[q] = q;
        nglMeshSectionUnlockIndices(section);
      }
      nglMeshAddSection(mesh, section, reinterpret_cast<nglMaterial*>(glyph_material), 0);
      nglListAddMesh(mesh, c, nullptr, nullptr, 0);
      pen += e->glyph_advance + step;
    }
  }
}

void IGO3DText::DrawLitThunk(const matrix4x4& a, const matrix4x4& b) { DrawLit(a, b); }

namespace {

// The three parameter blocks of a lit draw: text glyphs, button glyphs and
// shadows, each with the front end's light set and its colour.
struct lit_blocks {
  mesh_instance_params* text = nullptr;
  mesh_instance_params* buttons = nullptr;
  mesh_instance_params* shadow = nullptr;
};

void set_colour(mesh_instance_params* block, float r, float g, float b, float a) {
  if (float* colour = frame_float4_alloc(r, g, b, a)) mesh_params_set_ptr(block, mesh_param.tint, colour);
}

}  // namespace

void IGO3DText::DrawLit(const matrix4x4& a, const matrix4x4& b) {
  const IGO3DTextElement* e = GetElement();
  nglFont* font = GetTextFont();
  const int button_index = ui_button_font_index();
  nglFont* buttons = ui_font(button_index);
  void* light_set = g_igo_draw.light_set;
  if (e == nullptr || font == nullptr || buttons == nullptr || light_set == nullptr || e->font_index >= 10) return;
  IGO3DFont* glyphs = glyph_set_of(static_cast<int>(font_ids[e->font_index]));
  IGO3DFont* button_glyphs = glyph_set_of(button_index);
  if (glyphs == nullptr || button_glyphs == nullptr) return;

  lit_blocks blocks;
  {
    // The colours go in under the UI's lock and the render lists' (which
    // the kinds' registry must not change under).
    recursive_lock_guard ui_guard(&UIFrontEnd::widget_list_lock());
    recursive_lock_guard guard(&render_list_lock);
    blocks.text = frame_ptr_list_alloc();
    blocks.buttons = frame_ptr_list_alloc();
    blocks.shadow = frame_ptr_list_alloc();
    if (blocks.text == nullptr || blocks.buttons == nullptr || blocks.shadow == nullptr) return;
    for (mesh_instance_params* block : {blocks.text, blocks.buttons, blocks.shadow})
      mesh_params_set_ptr(block, mesh_param.lights, light_set);
    const float alpha = e->alpha * alpha_factor;
    const bool hl = highlighted != 0;
    const float r = hl ? e->highlight_r : e->r, g = hl ? e->highlight_g : e->g, bl = hl ? e->highlight_b : e->b;
    if (!(alpha == 1.0f && r == 1.0f && g == 1.0f && bl == 1.0f && !hl)) {
      set_colour(blocks.text, r, g, bl, alpha);
      set_colour(blocks.buttons, 1.0f, 1.0f, 1.0f, alpha);
    }
    set_colour(blocks.shadow, 0.0f, 0.0f, 0.0f, e->shadow_alpha * alpha_factor);
    if (line_reveal != 0) {
      // The line being revealed fades in: its glyphs and shadows take the
      // reveal's share of their alpha.
      const float f = reveal_timer / 0.2f;
      set_colour(blocks.buttons, 1.0f, 1.0f, 1.0f, alpha * f);
      set_colour(blocks.shadow, 0.0f, 0.0f, 0.0f, e->shadow_alpha * alpha_factor * f);
    }
  }

  const float s = scale_factor;
  const float t = e->text_scale * s;
  const float cell = static_cast<float>(font_glyph_advance(font, 'W')) * t * e->glyph_width_factor + 1.0f;
  matrix4x4 c;
  matrix4x4_multiply(c, b, a);
  for (size_t index = 0; index < lines.size(); ++index) {
    const IGO3DTextLine& line = lines[index];
    if (line.visible == 0) continue;
    const int32_t limit = reveal_limit(*this, index);
    const char* str = line.text.c_str();
    const int32_t length = line.text.length();
    const float line_x = e->offset_x * s + line.x * s;
    const float line_y = e->offset_y * s + line.y * s;
    float pen = 0.0f;
    int32_t drawn = 0;
    for (int32_t i = 0; i < length; ++i) {
      if (limit >= 0 && drawn >= limit) break;
      uint8_t code = 0;
      const int token = str[i] == '~' ? parse_button_token(str + i, &code, length - i) : 0;
      float offset[2], size[2], uv0[2], uvs[2];
      if (token > 0) {
        const float gs = e->glyph_scale;
        const float width = static_cast<float>(font_glyph_advance(buttons, code)) * t * e->glyph_width_factor * gs + 1.0f;
        if (nglMesh* mesh = button_glyphs->GlyphMesh(code);
            mesh != nullptr && font_glyph_rect(buttons, code, offset, size, uv0, uvs, t, t)) {
          float up = line_y + offset[1] + e->glyph_y * gs;
          if (gs != 1.0f) up -= (gs * size[1] - size[1]) * 0.5f;
          place_glyph(mesh, c, line_x + pen + offset[0] + e->glyph_x * gs, up, e->offset_z, t * gs, blocks.buttons);
        }
        pen += width;
        i += token - 1;
        ++drawn;
        continue;
      }
      if (str[i] == '~') continue;  // a "~" that starts no token shows nothing
      const auto ch = static_cast<uint8_t>(str[i]);
      const float width = static_cast<float>(font_glyph_advance(font, ch)) * t * e->glyph_width_factor + 1.0f;
      const float shift = e->fixed_cell != 0 ? (cell - width) * 0.5f : 0.0f;
      if (nglMesh* mesh = glyphs->GlyphMesh(ch);
          mesh != nullptr && font_glyph_rect(font, ch, offset, size, uv0, uvs, t, t)) {
        const float x = line_x + pen + shift + offset[0], y = line_y + offset[1];
        place_glyph(mesh, c, x, y, e->offset_z, t, blocks.text);
        if (e->drop_shadow != 0)
          place_glyph(mesh, c, x + e->shadow_x * s, y + e->shadow_y * s, e->offset_z + e->shadow_z * s, t,
                      blocks.shadow);
      }
      pen += e->fixed_cell != 0 ? cell : width;
      ++drawn;
    }
  }
}

bool ui_text_debug_bounds = false;

// Each visible line's box (its measured width by the line height, from where
// the last draw put it) outlined by four one-pixel untextured quads.
void IGO3DText::DrawDebugBounds() {
  const float h = std::max(line_height * scale_factor, 1.0f);
  for (const IGO3DTextLine& line : lines) {
    if (line.visible == 0) continue;
    const float x0 = line.screen_x, y0 = line.screen_y;
    const float x1 = x0 + std::max(line.width * scale_factor, 1.0f), y1 = y0 + h;
    const float edges[4][4] = {
        {x0, y0, x1, y0 + 1.0f}, {x0, y1 - 1.0f, x1, y1}, {x0, y0, x0 + 1.0f, y1}, {x1 - 1.0f, y0, x1, y1}};
    for (const auto& r : edges) {
      nglQuad q;
      nglInitQuad(&q);
      nglSetQuadRect(&q, r[0], r[1], r[2], r[3]);
      nglSetQuadColor(&q, ngl_color32(0xFFFF00FFu));
      nglSetQuadBlend(&q, 0, 5);
      nglListAddQuad(&q);
    }
  }
}

/*
 * Builds UI text objects and gives access to their style. A text either binds a loaded layout
 * record in place or allocates its own, and bit 0 of the flags tells which, because only an
 * allocated one may be deleted. Style values live in the record's element for the current
 * language, so accessors fetch that element on each call and what they return can change with the
 * language. Setters for position and angles recompute the derived placement, those for font, box,
 * scale, alignment and wrapping run Layout, and many others only store. Visibility, highlight, tag
 * and the two factors belong to the text object itself.
 */
#include "ui/text/text.h"

#include <algorithm>
#include <new>

#include "core/debug/debug.h"
#include "core/strings/string_hash.h"
#include "entity/model/services/entity_world_services.h"
#include "render/ngl/meshes/ngl_pcuv_material.h"
#include "render/ngl/textures/ngl_font.h"
#include "resources/resource_key.h"
#include "resources/mash/mash_info.h"
#include "resources/packs/resource_context.h"
#include "resources/text/global_text_table.h"
#include "resources/text/language.h"
#include "resources/text/localized_string_table.h"
#include "ui/text/button_tokens.h"
#include "ui/text/ui_fonts.h"
#include "ui/widgets/missing_layouts.h"
#include "ui/widgets/widget_records.h"

namespace {

// A NaN fails both comparisons and comes back unchanged.
float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// The record's language slots run EN FR IT DE ES; the game numbers its
// languages EN FR DE ES IT.
constexpr uint32_t slot_of_language[5] = {0, 1, 3, 4, 2};

const char* table_text(int32_t index) { return global_text_by_index(index); }

}  // namespace

// ---- lines ----

void IGO3DTextLine::SetText(const char* characters, int32_t count) {
  text.assign(characters, count);
  // Counting right after the copy replaces the cached count, so one left from earlier characters
  // cannot survive a change of text.
  glyph_count = count_button_text_glyphs(text.c_str(), text.length());
}

int32_t IGO3DTextLine::CountGlyphs() {
  // The count is cached after the first call. Code that writes the text member directly has to put
  // glyph_count back to -1, or the old count is returned.
  if (glyph_count < 0) glyph_count = count_button_text_glyphs(text.c_str(), text.length());
  return glyph_count;
}

// ---- construction ----

void IGO3DText::InitFields() {
  // Assigning 2 makes the text visible and clears bit 0, so this must run before a loaded record
  // is bound. Run later, it would make a borrowed record look owned and the destructor would
  // delete it.
  flags = 2;
  tag = 0;
  line_count = 0;
  line_height = 0.0f;
  highlighted = 0;
  scale_factor = 1.0f;
  alpha_factor = 1.0f;
  text = "TEMP";
  lines.clear();
}

IGO3DText::IGO3DText(uint32_t name_hash) {
  InitFields();
  // Hash 0 skips the lookup altogether. A name that finds no usable record falls back to an
  // allocated layout, so the text has no element only if that allocation fails too.
  if (name_hash == 0 || !ApplyParameters(name_hash)) CreateOwnParameters();
  IGO3DTextElement* e = GetElement();
  if (e != nullptr && !e->global_text_name.empty()) {
    // The record holds the global text's name, which is hashed to find its table index. A negative
    // result means the name is unknown, and the string stays "TEMP".
    const int32_t index = find_global_text_index(compute_string_hash(e->global_text_name.c_str()));
    if (index >= 0) {
      text = table_text(index);
      Layout();
    } else {
      debug_printf("IGO3DText: \"%s\" is not a global text\n", e->global_text_name.c_str());
    }
  }
  layout_revision = e != nullptr ? e->revision : 0;
  typewriter = line_reveal = 0;
  reveal_line = revealed_glyphs = 0;
  reveal_timer = 0.0f;
}

IGO3DText::IGO3DText(uint32_t font_id, int32_t text_index, float x, float y, float scale,
                     uint32_t horizontal_alignment, uint32_t vertical_alignment, uint32_t argb) {
  InitFields();
  CreateOwnParameters();
  // An index of 0 or below keeps "TEMP": placement-built texts that are
  // given their words later show that until then. Building packs shows no
  // game text at all.
  if (text_index > 0 && !entity_world().pack_building_mode()) text = table_text(text_index);
  SetFont(font_id, 2);
  IGO3DTextElement* e = GetElement();
  if (e != nullptr) {
    // A scale of zero, below zero or NaN keeps the scale the new element came with.
    if (scale > 0.0f) {
      e->text_scale = scale;
      Layout();
    }
    // These fields are written straight to the element, so the derived placement has to be brought
    // up to date by hand.
    e->x = x;
    e->y = y;
    UpdatePlacement();
    e->horizontal_alignment = horizontal_alignment;
    Layout();
    e->vertical_alignment = vertical_alignment;
    Layout();
  }
  SetColorPacked(argb);
  Layout();
  layout_revision = e != nullptr ? e->revision : 0;
  typewriter = line_reveal = 0;
  reveal_line = revealed_glyphs = 0;
  reveal_timer = 0.0f;
}

IGO3DText::~IGO3DText() {
  // A record bound in place belongs to the loaded resources and is only let go of here; an
  // allocated one is freed.
  if (parameters != nullptr && (flags & 1) == 0) delete parameters;
  flags &= ~1u;
  parameters = nullptr;
  ReleaseGlyphMaterial();
  delete second_material;
  second_material = nullptr;
}

void IGO3DText::CreateOwnParameters() {
  if (parameters != nullptr && (flags & 1) == 0) delete parameters;
  // Bit 0 is cleared before the allocation, so whatever the pointer holds next counts as owned.
  flags &= ~1u;
  // The nothrow form yields null instead of throwing. A record that comes back without elements is
  // handled as the same failure, which leaves parameters either null or holding at least one
  // element.
  parameters = new (std::nothrow) IGO3DTextParameters();
  if (parameters != nullptr && parameters->elements.size() == 0) {
    delete parameters;
    parameters = nullptr;
  }
  if (parameters == nullptr) {
    debug_printf("IGO3DText: out of memory for a text's layout\n");
    return;
  }
  // The default element stands at the centre of the screen like any other.
  UpdatePlacement();
}

bool IGO3DText::ApplyParameters(uint32_t name_hash) {
  uint32_t size = 0;
  // The key pairs the name with the layout type, and the result points into the loaded resource;
  // nothing is copied.
  auto* object = static_cast<uint8_t*>(resource_find(resource_key(name_hash, igo_text_parameters_type), &size, nullptr));
  if (object == nullptr) {
    note_missing_layout(missing_layout_kind::text, name_hash);
    return false;
  }
  // Only a record its handler fixed up in place is used where it lies.
  const auto* header = reinterpret_cast<const mash_header*>(object - sizeof(mash_header));
  // The header lies directly in front of the object, hence the step back by its size. Both
  // pointers are only casts, so the tests below must pass before the record is relied on.
  auto* record = reinterpret_cast<IGO3DTextParameters*>(object);
  // Element 0 must be present because GetElement falls back on it when a language's index cannot
  // be used.
  if (header->in_use == 0 || record->elements.size() == 0 || record->elements[0] == nullptr) {
    debug_printf("IGO3DText: text layout 0x%08x holds no element; using a layout of its own\n", name_hash);
    return false;
  }
  // The old layout is freed only now that the new record has passed every test; the failure
  // returns above leave the text's current layout in place.
  if (parameters != nullptr && (flags & 1) == 0) delete parameters;
  parameters = record;
  // From here on the setters write into the loaded record itself, since the text has no copy of
  // it.
  flags |= 1;
  element_reported = false;
  // Each setter writes only the fields it is given, so the element can be
  // read as it is being written.
  const IGO3DTextElement* v = GetElement();
  // Each value is read from the element and stored back into it. The point is the setters' side
  // effects: colours are clamped, the placement is derived, the glyph material is dropped and the
  // lines are laid out.
  SetPosition(v->x, v->y);
  SetTilt(v->tilt);
  SetRotation(v->rotation);
  SetSpin(v->spin);
  SetOffset(v->offset_x, v->offset_y, v->offset_z);
  // SetFont takes an id, not a table position, so the index is translated first. An index of 10 or
  // more is passed as it is: 12, for example, is not found in the table, gets reported, and the
  // element keeps 12.
  SetFont(v->font_index < 10 ? font_ids[v->font_index] : v->font_index, v->font_style);
  SetBoxSize(v->box_width, v->box_height);
  SetScale(v->text_scale);
  SetIconScale(v->glyph_scale);
  SetColor(v->r, v->g, v->b);
  SetAlpha(v->alpha);
  SetColor2(v->selection_r, v->selection_g, v->selection_b);
  SetColor3(v->highlight_r, v->highlight_g, v->highlight_b);
  SetHorizontalAlignment(v->horizontal_alignment);
  SetVerticalAlignment(v->vertical_alignment);
  SetMonospace(v->fixed_cell != 0);
  return true;
}

// Maps the game's language to the record's slot, and the slot to an element. Language 2 (DE) gives
// slot 3, so language_index[3] picks the element; a language of -1 or 5 uses slot 0. Null means
// there is no layout at all, and callers must test for it. The pointer should not be kept across a
// language change, as the next call may pick another element.
IGO3DTextElement* IGO3DText::GetElement() const {
  if (parameters == nullptr || parameters->elements.size() == 0) return nullptr;
  const int32_t language = language_index_select();
  const uint32_t slot = language >= 0 && language < 5 ? slot_of_language[language] : 0;
  uint32_t index = parameters->language_index[slot];
  if (index >= parameters->elements.size() || parameters->elements[index] == nullptr) {
    // Accessors come through here constantly, so the message is given once. The flag is mutable
    // because this method is const, and binding a new record rearms it.
    if (!element_reported)
      debug_printf("IGO3DText: language slot %u names element %u of a layout of %u; using element 0\n", slot, index,
                   parameters->elements.size());
    element_reported = true;
    index = 0;
  }
  return parameters->elements[index];
}

void IGO3DText::UpdatePlacement() {
  if (IGO3DTextElement* e = GetElement()) e->ComputeDerived();
}

void IGO3DText::ReleaseGlyphMaterial() {
  delete glyph_material;
  glyph_material = nullptr;
  // The word is reset along with the material, so it never describes one that has been deleted.
  glyph_material_word = 0;
}

nglFont* IGO3DText::GetTextFont() const {
  const IGO3DTextElement* e = GetElement();
  if (e == nullptr || e->font_index >= 10) return nullptr;
  const uint32_t id = font_ids[e->font_index];
  // Null covers both a missing element and an index outside the table, so callers need a single
  // test before measuring or scaling.
  return id < 10 ? ui_font(static_cast<int>(id)) : nullptr;
}

void IGO3DText::CopyTextStyle(IGO3DText* d) const {
  const IGO3DTextElement* v = GetElement();
  // Copying a text onto itself is skipped, which saves the repeated layouts the setters below
  // would cause.
  if (d == nullptr || v == nullptr || d == this) return;
  d->SetOffset(v->offset_x, v->offset_y, v->offset_z);
  d->SetBoxSize(v->box_width, v->box_height);
  d->SetScale(v->text_scale);
  d->SetIconScale(v->glyph_scale);
  d->SetIconOffset(v->glyph_x, v->glyph_y, v->glyph_z);
  d->SetColor(v->r, v->g, v->b);
  d->SetAlpha(v->alpha);
  d->SetColor2(v->selection_r, v->selection_g, v->selection_b);
  d->SetColor3(v->highlight_r, v->highlight_g, v->highlight_b);
  // With an index outside the table the destination keeps its own font, but it still takes over
  // the style.
  d->SetFont(v->font_index < 10 ? font_ids[v->font_index] : v->font_index, v->font_style);
  d->SetHorizontalAlignment(v->horizontal_alignment);
  d->SetVerticalAlignment(v->vertical_alignment);
  d->SetMonospace(v->fixed_cell != 0);
  d->SetCharSpacing(v->glyph_advance);
  d->SetCharWidthScale(v->glyph_width_factor);
  d->SetLineSpacing(v->line_spacing);
  d->SetSelectOffset(v->selection_offset);
  d->SetShadow(v->drop_shadow != 0);
  d->SetShadowOffset(v->shadow_x, v->shadow_y, v->shadow_z);
  d->SetShadowAlpha(v->shadow_alpha);
}

// ---- the slots ----

#define ELEMENT_OR(ret)              \
  IGO3DTextElement* e = GetElement(); \
  if (e == nullptr) return ret

bool IGO3DText::IsVisible() const { return (flags & 2) != 0; }
// Only bit 1 changes; bit 0 must survive because it decides who frees the parameters.
void IGO3DText::SetVisible(bool visible) { flags = visible ? (flags | 2) : (flags & ~2u); }

void IGO3DText::SetPosition(float x, float y) {
  // ELEMENT_OR declares e and leaves the method when the text has no element. With an empty
  // argument it becomes a plain return, so setters do nothing in that case, while getters pass the
  // value to return.
  ELEMENT_OR();
  e->x = x;
  e->y = y;
  // The derived placement depends on position and angles, so every setter of those ends with this
  // call; without it the new values would not reach the placement.
  e->ComputeDerived();
}
void IGO3DText::SetRotation(float angle) {
  ELEMENT_OR();
  e->rotation = angle;
  e->ComputeDerived();
}
void IGO3DText::SetTilt(float angle) {
  ELEMENT_OR();
  e->tilt = angle;
  e->ComputeDerived();
}
void IGO3DText::SetSpin(float angle) {
  ELEMENT_OR();
  e->spin = angle;
  e->ComputeDerived();
}
void IGO3DText::SetBoxSize(float width, float height) {
  ELEMENT_OR();
  e->box_width = width;
  e->box_height = height;
  Layout();
}
void IGO3DText::SetHorizontalAlignment(uint32_t mode) {
  ELEMENT_OR();
  e->horizontal_alignment = mode;
  Layout();
}
void IGO3DText::SetVerticalAlignment(uint32_t mode) {
  ELEMENT_OR();
  e->vertical_alignment = mode;
  Layout();
}
void IGO3DText::SetWordWrap(bool on) {
  ELEMENT_OR();
  e->word_wrap = on ? 1 : 0;
  Layout();
}
void IGO3DText::SetMonospace(bool on) {
  ELEMENT_OR();
  e->fixed_cell = on ? 1 : 0;
  Layout();
}
// Kept on the text and not in the element, so it is the same for every language and needs no new
// layout.
void IGO3DText::SetHighlighted(bool on) { highlighted = on ? 1 : 0; }
bool IGO3DText::IsHighlighted() const { return highlighted != 0; }

// Going through the virtual SetText means that a derived class overriding it also receives texts
// chosen by index.
void IGO3DText::SetTextById(int32_t index) { SetText(mString(table_text(index))); }

void IGO3DText::SetText(const mString& value) {
  text = value;
  // The lines must exist before the reveal flags are reset, because there is one flag per line.
  Layout();
  ResetRevealFlags();
}

void IGO3DText::SetFont(uint32_t font_id, uint32_t style) {
  ELEMENT_OR();
  const uint32_t* end = font_ids + 10;
  const uint32_t* at = std::find(font_ids, end, font_id);
  // The element stores the position in the table, not the id. An id that is not listed leaves the
  // font as it was, though the style is still taken, the glyph material released and the text laid
  // out again.
  if (at != end) e->font_index = static_cast<uint32_t>(at - font_ids);
  else debug_printf("IGO3DText: font id %u is not a UI font; the font stays %u\n", font_id, e->font_index);
  e->font_style = style;
  ReleaseGlyphMaterial();
  Layout();
}

void IGO3DText::SetPixelHeight(float height) {
  const nglFont* font = GetTextFont();
  // A font that is not loaded, or has no line height, leaves the scale alone and avoids a division
  // by zero.
  if (font == nullptr || font->line_height <= 0) return;
  // The height becomes a ratio to the font's own line height: 24 with a line height of 32 gives a
  // scale of 0.75. SetScale then ignores a result that is not above zero.
  SetScale(height / static_cast<float>(font->line_height));
}

void IGO3DText::SetScale(float scale) {
  ELEMENT_OR();
  // Written as a negation so that NaN is refused along with zero and negative values.
  if (!(scale > 0.0f)) return;
  e->text_scale = scale;
  Layout();
}

void IGO3DText::SetColorPacked(uint32_t argb) {
  ELEMENT_OR();
  // Each byte maps to 0..1, so no clamp is needed. 0x80FF0000 gives alpha 128/255, about 0.502,
  // with red 1 and green and blue 0. Colour does not affect the lines, so no layout follows.
  e->alpha = static_cast<float>((argb >> 24) & 0xFF) / 255.0f;
  e->r = static_cast<float>((argb >> 16) & 0xFF) / 255.0f;
  e->g = static_cast<float>((argb >> 8) & 0xFF) / 255.0f;
  e->b = static_cast<float>(argb & 0xFF) / 255.0f;
}
void IGO3DText::SetColor(float r, float g, float b) {
  ELEMENT_OR();
  e->r = clamp01(r);
  e->g = clamp01(g);
  e->b = clamp01(b);
}
void IGO3DText::SetAlpha(float a) {
  ELEMENT_OR();
  // Stored as given, without the clamp the colour channels get, so GetAlpha can return a value
  // outside 0..1.
  e->alpha = a;
}
// The second colour is the element's selection colour; SetColor3 below writes the highlight
// colour.
void IGO3DText::SetColor2(float r, float g, float b) {
  ELEMENT_OR();
  e->selection_r = clamp01(r);
  e->selection_g = clamp01(g);
  e->selection_b = clamp01(b);
}
void IGO3DText::SetColor3(float r, float g, float b) {
  ELEMENT_OR();
  e->highlight_r = clamp01(r);
  e->highlight_g = clamp01(g);
  e->highlight_b = clamp01(b);
}

float IGO3DText::GetBoxWidth() const {
  ELEMENT_OR(0.0f);
  return e->box_width;
}
float IGO3DText::GetBoxHeight() const {
  ELEMENT_OR(0.0f);
  return e->box_height;
}
float IGO3DText::GetLineHeight() const { return line_height; }
uint32_t IGO3DText::GetHorizontalAlignment() const {
  ELEMENT_OR(0);
  return e->horizontal_alignment;
}
uint32_t IGO3DText::GetVerticalAlignment() const {
  ELEMENT_OR(0);
  return e->vertical_alignment;
}
bool IGO3DText::GetWordWrap() const {
  ELEMENT_OR(false);
  return e->word_wrap != 0;
}
bool IGO3DText::GetMonospace() const {
  ELEMENT_OR(false);
  return e->fixed_cell != 0;
}
uint32_t IGO3DText::GetFontId() const {
  ELEMENT_OR(10);
  // 10 stands for no font, both when there is no element and when its index is outside the table.
  return e->font_index < 10 ? font_ids[e->font_index] : 10;
}
float IGO3DText::GetScale() const {
  ELEMENT_OR(0.0f);
  return e->text_scale;
}
vector3d IGO3DText::GetColor() const {
  ELEMENT_OR(vector3d(0.0f, 0.0f, 0.0f));
  return vector3d(e->r, e->g, e->b);
}
uint32_t IGO3DText::GetColor32() const {
  ELEMENT_OR(0xFF000000u);
  auto byte = [](float v) {
    // The product is truncated, not rounded, and then limited to a byte: 0.5 gives 127.5 and so
    // 127. Colour (1, 0.5, 0) returns 0xFFFF7F00.
    const float s = v * 255.0f;
    const int i = static_cast<int>(s);
    return static_cast<uint32_t>(i < 0 ? 0 : (i > 255 ? 255 : i));
  };
  // The top byte is always opaque; the element's alpha has to be read through GetAlpha.
  return 0xFF000000u | (byte(e->r) << 16) | (byte(e->g) << 8) | byte(e->b);
}
float IGO3DText::GetAlpha() const {
  ELEMENT_OR(0.0f);
  return e->alpha;
}
float IGO3DText::GetIconScale() const {
  // Without an element the scale reads as 1, which is neutral for a caller that multiplies by it.
  ELEMENT_OR(1.0f);
  return e->glyph_scale;
}
void IGO3DText::SetIconScale(float scale) {
  ELEMENT_OR();
  // The same test as in SetScale: anything not above zero, NaN included, keeps the present scale.
  if (!(scale > 0.0f)) return;
  e->glyph_scale = scale;
  Layout();
}
void IGO3DText::SetIconOffset(float x, float y, float z) {
  ELEMENT_OR();
  e->glyph_x = x;
  e->glyph_y = y;
  e->glyph_z = z;
}
void IGO3DText::SetIconOffsetX(float x) {
  ELEMENT_OR();
  e->glyph_x = x;
}
void IGO3DText::SetIconOffsetY(float y) {
  ELEMENT_OR();
  e->glyph_y = y;
}
void IGO3DText::SetIconOffsetZ(float z) {
  ELEMENT_OR();
  e->glyph_z = z;
}
vector3d IGO3DText::GetColor2() const {
  ELEMENT_OR(vector3d(0.0f, 0.0f, 0.0f));
  return vector3d(e->selection_r, e->selection_g, e->selection_b);
}
vector3d IGO3DText::GetColor3() const {
  ELEMENT_OR(vector3d(0.0f, 0.0f, 0.0f));
  return vector3d(e->highlight_r, e->highlight_g, e->highlight_b);
}
mString IGO3DText::GetText() const { return text; }
mString IGO3DText::GetLineText(int32_t index) const {
  // The negative test comes first because the cast would turn -1 into a huge index. The limit is
  // the number of line records held, not line_count.
  if (index < 0 || static_cast<size_t>(index) >= lines.size()) return mString("");
  return lines[static_cast<size_t>(index)].text;
}
uint32_t IGO3DText::GetTag() const { return tag; }
void IGO3DText::SetTag(uint32_t value) { tag = value; }
float IGO3DText::GetRowSpacing() const {
  ELEMENT_OR(0.0f);
  return e->row_spacing;
}
void IGO3DText::SetRowSpacing(float spacing) {
  ELEMENT_OR();
  e->row_spacing = spacing;
}
void IGO3DText::SetOffset(float x, float y, float z) {
  ELEMENT_OR();
  e->offset_x = x;
  e->offset_y = y;
  e->offset_z = z;
}
void IGO3DText::SetOffsetX(float x) {
  ELEMENT_OR();
  e->offset_x = x;
}
void IGO3DText::SetOffsetY(float y) {
  ELEMENT_OR();
  e->offset_y = y;
}
void IGO3DText::SetOffsetZ(float z) {
  ELEMENT_OR();
  e->offset_z = z;
}
float IGO3DText::GetOffsetX() const {
  ELEMENT_OR(0.0f);
  return e->offset_x;
}
float IGO3DText::GetOffsetY() const {
  ELEMENT_OR(0.0f);
  return e->offset_y;
}
float IGO3DText::GetOffsetZ() const {
  ELEMENT_OR(0.0f);
  return e->offset_z;
}
int32_t IGO3DText::GetLineCount() const { return line_count; }
float IGO3DText::GetRowOffset() const { return row_offset; }
int32_t IGO3DText::GetSourceLineCount() const { return source_line_count; }
void IGO3DText::SetCharSpacing(float v) {
  ELEMENT_OR();
  // Only stored, as are the width scale, line spacing and selection offset after it; the existing
  // lines stay as they are until something calls Layout.
  e->glyph_advance = v;
}
void IGO3DText::SetCharWidthScale(float v) {
  ELEMENT_OR();
  e->glyph_width_factor = v;
}
void IGO3DText::SetLineSpacing(float v) {
  ELEMENT_OR();
  e->line_spacing = v;
}
void IGO3DText::SetSelectOffset(float v) {
  ELEMENT_OR();
  e->selection_offset = v;
}
float IGO3DText::GetCharSpacing() const {
  ELEMENT_OR(0.0f);
  return e->glyph_advance;
}
float IGO3DText::GetCharWidthScale() const {
  ELEMENT_OR(1.0f);
  return e->glyph_width_factor;
}
float IGO3DText::GetLineSpacing() const {
  ELEMENT_OR(0.0f);
  return e->line_spacing;
}
float IGO3DText::GetSelectOffset() const {
  ELEMENT_OR(0.0f);
  return e->selection_offset;
}
void IGO3DText::SetShadow(bool on) {
  ELEMENT_OR();
  e->drop_shadow = on ? 1 : 0;
}
void IGO3DText::SetShadowOffset(float x, float y, float z) {
  ELEMENT_OR();
  e->shadow_x = x;
  e->shadow_y = y;
  e->shadow_z = z;
}
void IGO3DText::SetShadowAlpha(float a) {
  ELEMENT_OR();
  e->shadow_alpha = a;
}
float IGO3DText::GetShadow() const {
  ELEMENT_OR(0.0f);
  // The switch is returned as a float, so callers compare it with 0 or 1 and not with a bool.
  return e->drop_shadow != 0 ? 1.0f : 0.0f;
}
vector3d IGO3DText::GetShadowOffset() const {
  ELEMENT_OR(vector3d(0.0f, 0.0f, 0.0f));
  return vector3d(e->shadow_x, e->shadow_y, e->shadow_z);
}
float IGO3DText::GetShadowAlpha() const {
  ELEMENT_OR(0.0f);
  return e->shadow_alpha;
}
// Both factors sit on the text, apart from the element's own scale and alpha, so changing them
// leaves the layout record untouched and starts no new layout.
void IGO3DText::SetScaleFactor(float f) { scale_factor = f; }
float IGO3DText::GetScaleFactor() const { return scale_factor; }
void IGO3DText::SetAlphaFactor(float f) { alpha_factor = f; }
float IGO3DText::GetAlphaFactor() const { return alpha_factor; }

#undef ELEMENT_OR

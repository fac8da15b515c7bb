#pragma once
// Builders of the material kinds' loaded words, for the tests of the kinds:
// each kind's words set by name, at the indices the node creation reads them
// from (qn_material_words.h, the one table of both). The words start zeroed;
// pointers are stored as the 32-bit words they are in loaded data. Pinned
// against hand-written records in qn_material_words_test.cpp.

#include <bit>
#include <cstdint>

#include "render/ngl/shaders/qn_material_words.h"

class nglMaterial;

template <int Count>
struct material_words {
  alignas(16) uint32_t words[Count] = {};

  nglMaterial* material() { return reinterpret_cast<nglMaterial*>(words); }
  void set(int index, uint32_t value) { words[index] = value; }
  void set_float(int index, float value) { words[index] = std::bit_cast<uint32_t>(value); }
  void set_pointer(int index, const void* value) {
    words[index] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value));
  }
};

// The alpha-blend kinds without a context of their own: only the blend word,
// at the kind's layout (qn_words::blend_mode_a, _b or _c).
struct blend_material_words : material_words<qn_words::phat::count> {
  explicit blend_material_words(int blend_word) : blend_word_(blend_word) {}
  blend_material_words& blend_mode(uint32_t v) { return set(blend_word_, v), *this; }

 private:
  int blend_word_;
};

struct phat_material_words : material_words<qn_words::phat::count> {
  phat_material_words& animation(const void* p) { return set_pointer(qn_words::animation, p), *this; }
  phat_material_words& group(uint32_t v) { return set(qn_words::phat::group, v), *this; }
  phat_material_words& blend_mode(uint32_t v) { return set(qn_words::phat::blend_mode, v), *this; }
  phat_material_words& shadow_mode(uint32_t v) { return set(qn_words::phat::shadow_mode, v), *this; }
  phat_material_words& diffuse_texture(const void* p) {
    return set_pointer(qn_words::phat::diffuse_texture, p), *this;
  }
  // Float i (0-11) of the material channels, word 16 + i.
  phat_material_words& channel(int i, float v) { return set_float(qn_words::phat::channel_floats + i, v), *this; }
  phat_material_words& fresnel(float a, float b) {
    set_float(qn_words::phat::fresnel, a);
    return set_float(qn_words::phat::fresnel + 1, b), *this;
  }
  phat_material_words& uv_scale(float u, float v) { return pair(qn_words::phat::uv_scale, u, v); }
  phat_material_words& uv_offset(float u, float v) { return pair(qn_words::phat::uv_offset, u, v); }
  phat_material_words& uv_speed(float u, float v) { return pair(qn_words::phat::uv_speed, u, v); }
  phat_material_words& uv_frames(float u, float v) { return pair(qn_words::phat::uv_frames, u, v); }

 private:
  phat_material_words& pair(int at, float u, float v) {
    set_float(at, u);
    return set_float(at + 1, v), *this;
  }
};

struct babyphat_material_words : material_words<qn_words::babyphat::count> {
  babyphat_material_words& blend_mode(uint32_t v) { return set(qn_words::babyphat::blend_mode, v), *this; }
  babyphat_material_words& diffuse_texture(const void* p) {
    return set_pointer(qn_words::babyphat::diffuse_texture, p), *this;
  }
  // Float i (0-11) of the material channels, word 14 + i.
  babyphat_material_words& channel(int i, float v) {
    return set_float(qn_words::babyphat::channel_floats + i, v), *this;
  }
  babyphat_material_words& fresnel(float a, float b) {
    set_float(qn_words::babyphat::fresnel, a);
    return set_float(qn_words::babyphat::fresnel + 1, b), *this;
  }
};

// qn_decal and qn_decalchar: the shadow settings record they blend by.
struct decal_material_words : material_words<qn_words::phat::count> {
  decal_material_words& shadow_settings(const void* p) {
    return set_pointer(qn_words::decal::shadow_settings, p), *this;
  }
};

struct road_material_words : material_words<qn_words::phat::count> {
  road_material_words& group(uint32_t v) { return set(qn_words::road::group, v), *this; }
  road_material_words& translucent(uint32_t v) { return set(qn_words::road::translucent, v), *this; }
};

struct retrofit_material_words : material_words<qn_words::retrofit::count> {
  retrofit_material_words& param(const void* p) { return set_pointer(qn_words::retrofit::param, p), *this; }
  retrofit_material_words& diffuse_texture(const void* p) {
    return set_pointer(qn_words::retrofit::diffuse_texture, p), *this;
  }
  retrofit_material_words& palette_index(uint32_t v) { return set(qn_words::retrofit::palette_index, v), *this; }
};

// The chain a retrofit material's parameter word points to: the parameter
// record (its word 3 the colour table) and the table, laid out as an
// AdjustmentLayersLibrary (count at word 5, word 6 the 48-byte records).
template <int Entries>
struct retrofit_palette_words {
  static constexpr int entry_words = qn_words::retrofit::entry_bytes / 4;
  alignas(16) uint32_t param[4] = {};
  alignas(16) uint32_t table[8] = {};
  alignas(16) uint32_t records[Entries * entry_words] = {};

  explicit retrofit_palette_words(uint32_t count = Entries) {
    param[qn_words::retrofit::param_palette] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(table));
    table[qn_words::retrofit::table_count] = count;
    table[qn_words::retrofit::table_data] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(records));
  }
  const void* entry(int i) const { return &records[i * entry_words]; }
};

#pragma once
// The layout records of the UI: ".UIP3DW" (IGO3DWidgetParameters, resource
// type 42) for widgets and ".UIP3DT" (IGO3DTextParameters, type 43) for
// texts. Both are mashed: the fixed part, then its strings and the elements
// of its vectors, each element followed by its own strings. A loaded record
// is fixed up in place in its pack by mashable_resource_handler; a widget
// copies the record's bytes into a block of its own and fixes that copy up
// (widget.h), so placement setters never touch the pack's record.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/math/matrix4x4.h"
#include "core/strings/mstring.h"
#include "resources/mash/mash_info.h"
#include "resources/mash/mash_memory.h"
#include "resources/mash/mash_ptr_vector.h"
#include "resources/mash/mash_vector.h"

inline constexpr uint32_t igo_widget_parameters_type = 42;
inline constexpr uint32_t igo_text_parameters_type = 43;

// The UI aspect factor k: 1.0 on 4:3 screens, 4/3 on wide ones. Placement
// reads it; the front end sets it when it starts and the overlay draw may
// follow the window.
float ui_aspect_factor();
void ui_set_aspect_factor(float k);
// Sets k from the renderer's video mode (nglIsWidescreen).
void ui_aspect_factor_from_device();
// The hash of a layout that exists in two forms: on a 4:3 screen (k exactly
// 1.0) the name with "_reg" appended, on any other the name itself.
uint32_t igo_layout_name_hash(const char* name);

// A member name of the widget's model and the name of the record that the
// text or child widget put there is built from.
struct IGO3DNameBinding {
  mString member_name;  // empty = not attached to a member
  mString record_name;

  void unmash_strings(mash_info& info, void* owner, uint32_t section);
  void count_strings();
  void release_strings();
};
static_assert(sizeof(IGO3DNameBinding) == 24);

// The records' vectors: 20-byte slots {extent, count, element pointers,
// capacity, owned}, loaded as the count in the prefix stream, the slot array
// and each fixed-size element followed by its strings. T has
//   void unmash_strings(mash_info&, void* owner, uint32_t section);
//   void count_strings();    // after a load: its strings are live
//   void release_strings();  // uncounts them (texts in loaded bytes stay)
template <class T>
struct igo_record_vector {
  uint32_t in_place_extent;
  uint32_t count;
  T** data;
  uint32_t capacity;
  uint8_t owns_elements;
  uint8_t pad[3];

  void set_empty_owned() {
    in_place_extent = 0;
    count = 0;
    data = nullptr;
    capacity = 0;
    owns_elements = 1;
    pad[0] = pad[1] = pad[2] = 0;
  }
  void unmash_count(mash_info& info) { count = info.read_prefix(); }
  void unmash(mash_info& info, void* owner, uint32_t section);
  void count_strings() {
    for (uint32_t i = 0; i < count; ++i)
      if (data[i] != nullptr) data[i]->count_strings();
  }
  bool lies_in_place(const void* p) const { return mash_lies_in_place(this, in_place_extent, p); }
  // With the owned flag: an element inside the vector's own bytes releases
  // its strings, any other is destroyed and freed. Then the array unless in
  // place; count, capacity and extent become 0.
  void release();
  uint32_t size() const { return count; }
  T* operator[](uint32_t i) const { return data[i]; }
};
static_assert(sizeof(igo_record_vector<IGO3DNameBinding>) == 20);

template <class T>
void igo_record_vector<T>::unmash(mash_info& info, void* owner, uint32_t section) {
  data = mash_ptr_slots_unmash<T>(info, section, count, [&]() -> T* {
    auto* element = reinterpret_cast<T*>(info.take(section, 4, sizeof(T)));
    if (element != nullptr) element->unmash_strings(info, owner, section);
    return element;
  });
  capacity = count;
  in_place_extent =
      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.here(section)) - reinterpret_cast<uintptr_t>(this));
}

template <class T>
void igo_record_vector<T>::release() {
  if (owns_elements && data != nullptr) {
    for (uint32_t i = 0; i < count; ++i) {
      T* element = data[i];
      if (element == nullptr) continue;
      if (lies_in_place(element)) {
        element->release_strings();
      } else {
        element->~T();
        mash_heap_free(element);
      }
      data[i] = nullptr;
    }
  }
  if (data != nullptr && !lies_in_place(data)) mash_heap_free(data);
  in_place_extent = 0;
  count = 0;
  data = nullptr;
  capacity = 0;
}

struct IGO3DWidgetParameters {
  uint32_t name;             // resource name hash after a load; 0 in a copy
  mString first_string;      // carried, not read
  mString model_name;        // the model BindAssets creates
  float x, y, depth;         // virtual screen (320, 240 = centre)
  float tilt, rotation, spin;
  float scale;
  uint32_t widescreen_alignment;  // 0 none, 1 left, 2 right, 3 stretch
  uint32_t tag;
  uint8_t start_anim;        // BindAssets starts the model's animation
  uint8_t pad65[3];
  mString first_anim, second_anim, third_anim;
  uint32_t effect_source, effect_target;
  float effect_start, effect_end, effect_extra;
  float light_distance_a, light_distance_b;
  float light_r, light_g, light_b;
  matrix4x4* placement;      // 64 bytes, allocated at fix-up
  uint32_t revision;
  igo_record_vector<IGO3DNameBinding> text_bindings;
  igo_record_vector<IGO3DNameBinding> widget_bindings;

  // The default record (what a widget without a layout uses), placement
  // allocated and computed.
  IGO3DWidgetParameters();
  // An owned record: vectors and matrix released; the strings go with
  // their members.
  ~IGO3DWidgetParameters();
  IGO3DWidgetParameters(const IGO3DWidgetParameters&) = delete;
  IGO3DWidgetParameters& operator=(const IGO3DWidgetParameters&) = delete;

  // The variable data behind the fixed part, in order: the five strings,
  // the text bindings, the widget bindings.
  void Unmash(mash_info& info, void* owner, uint32_t section);
  // Word 0 cleared, strings counted live, the placement matrix allocated and
  // computed, revision 0.
  void FixUp();
  // A record lying in a pack: matrix freed, strings and vectors released.
  void Release();
  // The placement matrix from position, angles, alignment and k.
  void ComputePlacement();

  // The names mashable_resource_handler calls.
  void unmash(mash_info& info, void* owner, uint32_t section) { Unmash(info, owner, section); }
  void post_unmash() { FixUp(); }
  void release_members() { Release(); }

 private:
  void release_parts();
};
static_assert(std::is_standard_layout_v<IGO3DWidgetParameters>);
static_assert(sizeof(IGO3DWidgetParameters) == 192);
static_assert(offsetof(IGO3DWidgetParameters, model_name) == 16);
static_assert(offsetof(IGO3DWidgetParameters, x) == 28);
static_assert(offsetof(IGO3DWidgetParameters, scale) == 52);
static_assert(offsetof(IGO3DWidgetParameters, widescreen_alignment) == 56);
static_assert(offsetof(IGO3DWidgetParameters, tag) == 60);
static_assert(offsetof(IGO3DWidgetParameters, start_anim) == 64);
static_assert(offsetof(IGO3DWidgetParameters, first_anim) == 68);
static_assert(offsetof(IGO3DWidgetParameters, third_anim) == 92);
static_assert(offsetof(IGO3DWidgetParameters, effect_source) == 104);
static_assert(offsetof(IGO3DWidgetParameters, effect_extra) == 120);
static_assert(offsetof(IGO3DWidgetParameters, light_distance_a) == 124);
static_assert(offsetof(IGO3DWidgetParameters, light_r) == 132);
static_assert(offsetof(IGO3DWidgetParameters, placement) == 144);
static_assert(offsetof(IGO3DWidgetParameters, revision) == 148);
static_assert(offsetof(IGO3DWidgetParameters, text_bindings) == 152);
static_assert(offsetof(IGO3DWidgetParameters, widget_bindings) == 172);

// The placement of a record's values, as ComputePlacement builds it, for
// callers that place without a record.
void igo_compute_placement(matrix4x4& out, float x, float y, float depth, float tilt, float rotation, float spin,
                           uint32_t widescreen_alignment, float k);

// One text layout of a ".UIP3DT" record (260 bytes).
struct IGO3DTextElement {
  mString first_string;  // carried, not read
  float x, y, depth;
  float tilt, rotation, spin;
  float offset_x, offset_y, offset_z;
  float box_width, box_height;
  float text_scale;
  float r, g, b;
  float alpha;
  uint32_t font_index;
  uint32_t font_style;
  uint32_t horizontal_alignment;  // 0 centre, 1 left, 2 right
  uint32_t vertical_alignment;    // 0 centre, 1 top, 2 bottom
  uint8_t word_wrap;
  uint8_t fixed_cell;
  uint8_t pad94[2];
  float row_spacing;
  float glyph_advance;
  float glyph_width_factor;
  float line_spacing;
  float selection_offset;
  float selection_r, selection_g, selection_b;
  float highlight_r, highlight_g, highlight_b;
  uint8_t drop_shadow;
  uint8_t pad141[3];
  float shadow_x, shadow_y, shadow_z;
  float shadow_alpha;
  float glyph_scale;
  float glyph_x, glyph_y, glyph_z;
  uint32_t value_source;
  uint32_t value_display;
  float value_first, value_second;
  float value_extra;
  mString global_text_name;  // empty = none
  float derived_rotation[3][3];
  float derived_offset[3];
  uint32_t revision;

  // Sets the element's defaults (the strings stay as they are).
  void Defaults();
  // Recomputes the derived block from the element's angles and offset.
  void ComputeDerived();

  void unmash_strings(mash_info& info, void* owner, uint32_t section);
  void count_strings();
  void release_strings();
};
static_assert(std::is_standard_layout_v<IGO3DTextElement>);
static_assert(sizeof(IGO3DTextElement) == 260);
static_assert(offsetof(IGO3DTextElement, font_index) == 76);
static_assert(offsetof(IGO3DTextElement, word_wrap) == 92);
static_assert(offsetof(IGO3DTextElement, row_spacing) == 96);
static_assert(offsetof(IGO3DTextElement, drop_shadow) == 140);
static_assert(offsetof(IGO3DTextElement, shadow_x) == 144);
static_assert(offsetof(IGO3DTextElement, value_source) == 176);
static_assert(offsetof(IGO3DTextElement, global_text_name) == 196);
static_assert(offsetof(IGO3DTextElement, derived_rotation) == 208);
static_assert(offsetof(IGO3DTextElement, derived_offset) == 244);
static_assert(offsetof(IGO3DTextElement, revision) == 256);

struct IGO3DTextParameters {
  uint32_t name;
  igo_record_vector<IGO3DTextElement> elements;
  uint32_t language_index[5];  // EN FR IT DE ES

  // One default element, five indices 0.
  IGO3DTextParameters();
  ~IGO3DTextParameters();
  IGO3DTextParameters(const IGO3DTextParameters&) = delete;
  IGO3DTextParameters& operator=(const IGO3DTextParameters&) = delete;

  void Unmash(mash_info& info, void* owner, uint32_t section);
  void FixUp();
  void Release();

  void unmash(mash_info& info, void* owner, uint32_t section) { Unmash(info, owner, section); }
  void post_unmash() { FixUp(); }
  void release_members() { Release(); }
};
static_assert(std::is_standard_layout_v<IGO3DTextParameters>);
static_assert(sizeof(IGO3DTextParameters) == 44);
static_assert(offsetof(IGO3DTextParameters, language_index) == 24);

// Installs mashable_resource_handler for types 42 and 43.
void register_widget_record_handlers();

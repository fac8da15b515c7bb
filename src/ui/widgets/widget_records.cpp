/*
 * Builds, places and releases the UI's layout records, either with defaults in memory or from
 * mashed bytes. A load takes two steps: Unmash walks the data behind the fixed part and sets up
 * strings and vectors, then FixUp counts the strings and computes the placement from the loaded
 * values. Widgets and texts share igo_compute_placement, but only widgets feed it the global
 * aspect factor.
 */
#include "ui/widgets/widget_records.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>

#include "core/math/scalar/fast_math.h"
#include "core/math/vector3d.h"
#include "core/strings/string_hash.h"
#include "render/ngl/device/ngl_device.h"
#include "resources/handlers/mashable_resource_handler.h"
#include "resources/handlers/resource_handler.h"
#include "resources/mash/mash_memory.h"
#include "resources/mash/mash_ptr_vector.h"

namespace {

// Changing this moves nothing by itself: a widget record keeps the matrix built with the old
// factor until its ComputePlacement runs again.
float g_aspect_factor = 1.0f;

// The UI's depth in front of the camera, shared with the front end.
constexpr float ui_depth_offset = 5.14f;

// Null when the allocation fails. ComputePlacement and release_parts accept a null matrix, so the
// constructor and FixUp do not check for it.
matrix4x4* new_identity_matrix() {
  auto* m = static_cast<matrix4x4*>(mash_aligned_alloc(sizeof(matrix4x4), 16));
  if (m != nullptr) m->set_identity();
  return m;
}

}  // namespace

float ui_aspect_factor() { return g_aspect_factor; }
void ui_set_aspect_factor(float k) { g_aspect_factor = k; }
void ui_aspect_factor_from_device() { g_aspect_factor = nglIsWidescreen() ? 4.0f / 3.0f : 1.0f; }

// "hud" is hashed as "hud_reg" at 1.0 and as "hud" at 4/3; null counts as the empty name. The
// buffer holds names of up to 123 characters with the suffix.
uint32_t igo_layout_name_hash(const char* name) {
  if (name == nullptr) name = "";
  if (g_aspect_factor != 1.0f) return compute_string_hash(name);
  char regular[128];
  std::snprintf(regular, sizeof(regular), "%s_reg", name);
  return compute_string_hash(regular);
}

void IGO3DNameBinding::unmash_strings(mash_info& info, void* owner, uint32_t section) {
  member_name.unmash(info, owner, section);
  record_name.unmash(info, owner, section);
}
void IGO3DNameBinding::count_strings() {
  member_name.count_instance();
  record_name.count_instance();
}
void IGO3DNameBinding::release_strings() {
  member_name.finalize();
  record_name.finalize();
}

// ---- placement ----

void igo_compute_placement(matrix4x4& out, float x, float y, float depth, float tilt, float rotation, float spin,
                           uint32_t widescreen_alignment, float k) {
  // Moves the origin to the screen centre and turns y upwards: the corner (0, 0) becomes (-320,
  // 240).
  const float x0 = x - 320.0f;
  const float y0 = 240.0f - y;
  float a = 0.0f;
  float e = 0.0f;
  if (k != 1.0f) {
    // Left- and right-aligned widgets keep their distance to their edge of
    // the wider screen, less the safe margin; stretched ones keep their
    // relative place.
    const float w = 640.0f * 0.103f * 0.5f;
    // At k = 4/3 the half width grows from 320 to 426.67, so a shifts by 106.67 towards the edge
    // and e brings 10.99 back towards the centre. A left-aligned x of 100 gives -220 - 106.67 +
    // 10.99 = -315.68.
    switch (widescreen_alignment) {
      case 1:
        a = -(320.0f * k - 320.0f);
        e = k * w - w;
        break;
      case 2:
        a = 320.0f * k - 320.0f;
        e = -(k * w - w);
        break;
      case 3:
        a = k * x0 - x0;
        break;
      default:
        break;
    }
  }
  // A hundred virtual pixels make one world unit, so the screen centre at depth 0 lies at (0, 0,
  // 5.14).
  const vector3d t((x0 + a + e) * 0.01f, y0 * 0.01f, depth * 0.01f + ui_depth_offset);
  matrix4x4 rz, ry, rx, tr, m;
  matrix4x4_from_axis_angle(rz, vector3d(0.0f, 0.0f, 1.0f), spin);
  // This half turn and the quarter turn below apply even when all the record's angles are 0, so
  // the result is then still not a plain translation.
  matrix4x4_from_axis_angle(ry, vector3d(0.0f, 1.0f, 0.0f), rotation + pi);
  matrix4x4_from_axis_angle(rx, vector3d(1.0f, 0.0f, 0.0f), tilt - pi * 0.5f);
  matrix4x4_translation(tr, t);
  matrix4x4_multiply(m, rz, ry);
  // m is operand and result at once, which matrix4x4_multiply has to allow.
  matrix4x4_multiply(m, m, rx);
  matrix4x4_multiply(out, m, tr);
}

// ---- widget record ----

IGO3DWidgetParameters::IGO3DWidgetParameters()
    : name(0),
      x(320.0f),
      y(240.0f),
      depth(0.0f),
      tilt(0.0f),
      rotation(0.0f),
      spin(0.0f),
      scale(1.0f),
      widescreen_alignment(0),
      tag(0),
      start_anim(0),
      pad65{},
      effect_source(0),
      effect_target(0),
      effect_start(0.0f),
      effect_end(1.0f),
      effect_extra(0.0f),
      light_distance_a(250.0f),
      light_distance_b(750.0f),
      light_r(1.0f),
      light_g(1.0f),
      light_b(1.0f),
      placement(new_identity_matrix()),
      revision(0) {
  // The vectors have no constructor: until this call their fields are indeterminate, and
  // release_parts would act on stray pointers.
  text_bindings.set_empty_owned();
  widget_bindings.set_empty_owned();
  ComputePlacement();
}

// Leaves null and empty vectors behind, so a second call frees nothing twice.
void IGO3DWidgetParameters::release_parts() {
  if (placement != nullptr) mash_aligned_free(placement);
  placement = nullptr;
  text_bindings.release();
  widget_bindings.release();
}

IGO3DWidgetParameters::~IGO3DWidgetParameters() { release_parts(); }

// The order of these calls is the order of the data. Each count must be read before its vector is
// unmashed, which takes it as the number of slots.
void IGO3DWidgetParameters::Unmash(mash_info& info, void* owner, uint32_t section) {
  first_string.unmash(info, owner, section);
  model_name.unmash(info, owner, section);
  first_anim.unmash(info, owner, section);
  second_anim.unmash(info, owner, section);
  third_anim.unmash(info, owner, section);
  text_bindings.unmash_count(info);
  text_bindings.unmash(info, owner, section);
  widget_bindings.unmash_count(info);
  widget_bindings.unmash(info, owner, section);
}

// Runs once per load: a second run would drop the first matrix unfreed and count the strings
// again.
void IGO3DWidgetParameters::FixUp() {
  name = 0;
  for (mString* s : {&first_string, &model_name, &first_anim, &second_anim, &third_anim}) s->count_instance();
  text_bindings.count_strings();
  widget_bindings.count_strings();
  // Whatever the file holds in the pointer word is replaced.
  placement = new_identity_matrix();
  ComputePlacement();
  revision = 0;
}

// Finalizes the strings by hand, balancing FixUp's counts, because no destructor runs for a record
// lying in a pack.
void IGO3DWidgetParameters::Release() {
  release_parts();
  for (mString* s : {&first_string, &model_name, &first_anim, &second_anim, &third_anim}) s->finalize();
}

void IGO3DWidgetParameters::ComputePlacement() {
  if (placement == nullptr) return;
  igo_compute_placement(*placement, x, y, depth, tilt, rotation, spin, widescreen_alignment, ui_aspect_factor());
}

// ---- text record ----

namespace {

// The derived block before ComputeDerived: identity, zero vector, revision 0.
void clear_derived(IGO3DTextElement& e) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) e.derived_rotation[r][c] = r == c ? 1.0f : 0.0f;
  e.derived_offset[0] = e.derived_offset[1] = e.derived_offset[2] = 0.0f;
  e.revision = 0;
}

}  // namespace

// Leaves the derived block at identity and zero, not at the placement of these values;
// ComputeDerived builds that, here with the offset (0, 0, 5.14).
void IGO3DTextElement::Defaults() {
  x = 320.0f;
  y = 240.0f;
  depth = 0.0f;
  tilt = rotation = spin = 0.0f;
  offset_x = offset_y = offset_z = 0.0f;
  box_width = 240.0f;
  box_height = 100.0f;
  text_scale = 1.0f;
  r = g = b = 1.0f;
  alpha = 1.0f;
  font_index = 3;
  font_style = 2;
  horizontal_alignment = 1;
  vertical_alignment = 1;
  word_wrap = 0;
  fixed_cell = 0;
  pad94[0] = pad94[1] = 0;
  row_spacing = 8.0f;
  glyph_advance = 0.0f;
  glyph_width_factor = 1.0f;
  line_spacing = 0.0f;
  selection_offset = 0.0f;
  selection_r = 1.0f;
  selection_g = selection_b = 0.0f;
  highlight_r = highlight_g = highlight_b = 0.5f;
  drop_shadow = 0;
  pad141[0] = pad141[1] = pad141[2] = 0;
  shadow_x = shadow_y = shadow_z = 0.0f;
  shadow_alpha = 1.0f;
  glyph_scale = 1.0f;
  glyph_x = glyph_y = glyph_z = 0.0f;
  value_source = 0;
  value_display = 0;
  value_first = 0.0f;
  value_second = 1.0f;
  value_extra = 0.0f;
  clear_derived(*this);
}

// Reads x, y, depth and the three angles; offset_x, offset_y and offset_z take no part.
void IGO3DTextElement::ComputeDerived() {
  // A text is placed as a widget is, without the wide-screen alignment: the
  // three axis rows and the position row, each without its w.
  matrix4x4 m;
  igo_compute_placement(m, x, y, depth, tilt, rotation, spin, 0, 1.0f);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) derived_rotation[r][c] = m.m[r][c];
  for (int c = 0; c < 3; ++c) derived_offset[c] = m.m[3][c];
}

void IGO3DTextElement::unmash_strings(mash_info& info, void* owner, uint32_t section) {
  first_string.unmash(info, owner, section);
  global_text_name.unmash(info, owner, section);
}
void IGO3DTextElement::count_strings() {
  first_string.count_instance();
  global_text_name.count_instance();
}
void IGO3DTextElement::release_strings() {
  first_string.finalize();
  global_text_name.finalize();
}

// Slot array and element are separate heap blocks because release() frees them separately. If
// either allocation fails, the other is freed and the record stays valid with no elements, so
// callers cannot count on element 0.
IGO3DTextParameters::IGO3DTextParameters() : name(0), language_index{} {
  elements.set_empty_owned();
  void* block = mash_heap_alloc(sizeof(IGO3DTextElement*));
  void* element = mash_heap_alloc(sizeof(IGO3DTextElement));
  if (block == nullptr || element == nullptr) {
    if (block != nullptr) mash_heap_free(block);
    if (element != nullptr) mash_heap_free(element);
    return;
  }
  auto* e = ::new (element) IGO3DTextElement();
  e->Defaults();
  elements.data = static_cast<IGO3DTextElement**>(block);
  elements.data[0] = e;
  elements.count = elements.capacity = 1;
}

IGO3DTextParameters::~IGO3DTextParameters() { elements.release(); }

void IGO3DTextParameters::Unmash(mash_info& info, void* owner, uint32_t section) {
  elements.unmash_count(info);
  elements.unmash(info, owner, section);
}

// clear_derived is what resets revision, since ComputeDerived leaves it alone. The language
// indices keep their loaded values.
void IGO3DTextParameters::FixUp() {
  name = 0;
  for (uint32_t i = 0; i < elements.count; ++i) {
    IGO3DTextElement* e = elements.data[i];
    if (e == nullptr) continue;
    e->count_strings();
    clear_derived(*e);
    e->ComputeDerived();
  }
}

// Matches the destructor because the record has no strings of its own; the vector's release deals
// with those of its elements.
void IGO3DTextParameters::Release() { elements.release(); }

void register_widget_record_handlers() {
  resource_handler_table_set(igo_widget_parameters_type,
                             &make_resource_handler<mashable_resource_handler<IGO3DWidgetParameters>>);
  resource_handler_table_set(igo_text_parameters_type,
                             &make_resource_handler<mashable_resource_handler<IGO3DTextParameters>>);
}

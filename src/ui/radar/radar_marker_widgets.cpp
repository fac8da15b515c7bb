/*
 * Draws the radar's markers by replacing the transform a member is given with one built from the
 * widget's own scale and position, then handing the member to the base's RenderMember once per
 * pass. The passes differ only in the parameter block and instance record they use, which are
 * copied from the originals for the highlight and the pulse. When a copy cannot be had the
 * original is used, so a pass loses its tint or growth but is still drawn. The radar sets tint,
 * pulse and picture on the widget before drawing, and the member indices come from BindAssets,
 * which has to run first. The city-life ring is the exception: it passes its transform on
 * unchanged.
 */
#include "ui/radar/radar_marker_widgets.h"

#include <algorithm>
#include <cmath>

#include "core/locks/recursive_lock.h"
#include "core/strings/string_hash.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/ngl/dictionaries/ngl_resources.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "ui/hud/hud_draw.h"
#include "ui/radar/igo_radar_widget.h"
#include "ui/widgets/widget_records.h"

namespace {

// The see-through effect, looked up once for the whole run.
nglFXEffect* zbias_effect() {
  // The lookup runs on the first call and its answer is kept whatever it is, so the effect has to
  // be loaded before the first highlighted marker draws.
  static nglFXEffect* const fx = nglGetFX(compute_string_hash("poi_radar_zbias"));
  return fx;
}

// A copy of the parameters drawing through the highlight effect in the
// colour (the widget's tint, the alpha given); the parameters themselves
// when the frame's arena is full.
mesh_instance_params* highlight_block(const IGO3DWidget& w, mesh_instance_params* p, float alpha) {
  // The plain pass uses the same block, so the effect and the colour go into a copy; written into
  // p they would show up in that pass too.
  mesh_instance_params* copy = hud_block_copy(p);
  if (copy == nullptr) return p;
  {
    recursive_lock_guard guard(&render_list_lock);
    mesh_params_set_ptr(copy, mesh_param.fx, zbias_effect());
  }
  hud_block_set_float4(copy, mesh_param.highlight, w.tint[0], w.tint[1], w.tint[2], alpha);
  return copy;
}

matrix4x4 identity() {
  matrix4x4 m;
  m.set_identity();
  return m;
}

// The three passes of a marker member: plain, highlight, and the pulse
// while the pulse value is not exactly 1.
void marker_passes(IGO3DWidget& w, nglMesh* mesh, int32_t member, const matrix4x4& m, const mesh_instance_record* f,
                   mesh_instance_params* p, float highlight_alpha, float pulse_value, float pulse_alpha) {
  const matrix4x4 id = identity();
  // The base's version is named outright: a plain virtual call would come back to the marker's own
  // override and never end. The world argument is the identity because m already holds the world
  // position, which would otherwise count twice.
  w.IGO3DWidget::RenderMember(mesh, member, m, id, f, p);
  w.IGO3DWidget::RenderMember(mesh, member, m, id, f, highlight_block(w, p, highlight_alpha));
  // The comparison is exact because 1 is the resting value that the fields start from. Any other
  // value, also one below 1, adds the third pass.
  if (pulse_value == 1.0f) return;
  // Only the pulse follows the widget's fade here: a pulse alpha of 0.5 on a widget at 0.5 gives
  // 0.25. The highlight alpha is used as given.
  const float a = std::clamp(pulse_alpha * w.GetAlpha(), 0.0f, 1.0f);
  w.IGO3DWidget::RenderMember(mesh, member, m, id, radar_grown_record(f, pulse_value), highlight_block(w, p, a));
}

// Position i in the name table becomes position i in members, and selected_image is such a
// position, so the table's order matters. A picture the model lacks gets a negative index, which
// HasImage turns down.
void bind_images(IGO3DWidget& w, int32_t (&members)[27]) {
  for (int i = 0; i < 27; ++i) members[i] = w.FindMemberIndex(compute_string_hash(radar_city_life_image_names[i]));
}

}  // namespace

const mesh_instance_record* radar_grown_record(const mesh_instance_record* f, float k) {
  // Without a record there is nothing to grow, and the pulse pass draws at the marker's normal
  // size.
  if (f == nullptr) return f;
  recursive_lock_guard guard(&render_list_lock);
  // The record passed in also serves the plain and highlight passes, so the growth is applied to a
  // copy. The copy is frame memory: nobody frees it, and it must not be kept beyond the frame.
  auto* grown = static_cast<mesh_instance_record*>(render_list_alloc(sizeof(mesh_instance_record), 16));
  if (grown == nullptr) return f;
  *grown = *f;
  // With k = 5 a scale of (2, 2, 2, w) becomes (10, 10, 10, 0).
  for (int i = 0; i < 3; ++i) grown->scale[i] *= k;
  grown->scale[3] = 0.0f;
  return grown;
}

matrix4x4 radar_placement_axes(const IGO3DWidget& w) {
  if (w.parameters != nullptr && w.parameters->placement != nullptr) return *w.parameters->placement;
  return identity();
}

// The first three rows carry the axes times the scale and the last row the position: identity axes
// at scale 18 and position (10, 0, 5) give a first row of (18, 0, 0, 0) and a last row of (10, 0,
// 5, 1). A translation in the given axes is dropped, so the widget's position is the only one that
// counts.
matrix4x4 radar_marker_transform(const IGO3DWidget& w, const matrix4x4& given, bool half_turn) {
  matrix4x4 axes = given;
  if (half_turn) {
    // The turn reverses x and z and keeps y. It works on the local copy, so the widget's stored
    // orientation does not turn further with each draw.
    matrix4x4 turn;
    matrix4x4_from_axis_angle(turn, vector3d(0.0f, 1.0f, 0.0f), 3.1415f);
    matrix4x4_multiply_rotation(axes, axes, turn);
  }
  const float s = w.GetScale();
  matrix4x4 m;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) m.m[r][c] = axes.m[r][c] * s;
    m.m[r][3] = 0.0f;
  }
  m.m[3][0] = w.GetX();
  m.m[3][1] = w.GetY();
  m.m[3][2] = w.GetDepth();
  m.m[3][3] = 1.0f;
  return m;
}

// ---- the default and hero markers ----

IGO3DRadarPoi::IGO3DRadarPoi() : IGO3DRadarPoi("radar_poi") {}

// The base is built first, so GetScale already answers here. The value is kept because the
// widget's scale is changed for the markers it draws.
IGO3DRadarPoi::IGO3DRadarPoi(const char* layout_name)
    : IGO3DWidget(compute_string_hash(layout_name)), layout_scale(GetScale()) {
  orientation.set_identity();
}

void IGO3DRadarPoi::Init() {
  SetVisible(true);
  SetColor(1.0f, 1.0f, 1.0f);
}

void IGO3DRadarPoi::BindAssets() {
  // A second call leaves the model and its indices as they are. The indices belong to the loaded
  // model, so they are looked up after LoadModel.
  if (model != 0) return;
  LoadModel(compute_string_hash("ui_radar_poi"));
  up_arrow_member = FindMemberIndex(compute_string_hash("up_arrow"));
  down_arrow_member = FindMemberIndex(compute_string_hash("down_arrow"));
}

void IGO3DRadarPoi::RenderMember(nglMesh* mesh, int32_t member, const matrix4x4&, const matrix4x4&,
                                 const mesh_instance_record* f, mesh_instance_params* p) {
  // The test for member >= 0 matters because an arrow that was not found is also -1, as on the
  // hero's marker, and would otherwise match a member of -1.
  if (member >= 0 && (member == up_arrow_member || member == down_arrow_member)) return;
  marker_passes(*this, mesh, member, radar_marker_transform(*this, orientation, true), f, p, tint_alpha, pulse_value,
                pulse_alpha);
}

IGO3DRadarHeroPoi::IGO3DRadarHeroPoi() : IGO3DRadarPoi("radar_poi") {}

void IGO3DRadarHeroPoi::BindAssets() {
  if (model == 0) LoadModel(compute_string_hash("ui_radar_hero_poi"));
}

// ---- the ring markers ----

IGO3DRadarRingPoi::IGO3DRadarRingPoi() : IGO3DWidget(compute_string_hash("radar_poi_default")) {}

void IGO3DRadarRingPoi::Init() {
  SetVisible(true);
  SetColor(1.0f, 1.0f, 1.0f);
}

void IGO3DRadarRingPoi::BindAssets() {
  if (model != 0) return;
  LoadModel(compute_string_hash("ui_radar_poi"));
  up_arrow_member = FindMemberIndex(compute_string_hash("up_arrow"));
  down_arrow_member = FindMemberIndex(compute_string_hash("down_arrow"));
}

void IGO3DRadarRingPoi::RenderMember(nglMesh* mesh, int32_t member, const matrix4x4&, const matrix4x4&,
                                     const mesh_instance_record* f, mesh_instance_params* p) {
  if (member >= 0 && (member == up_arrow_member || member == down_arrow_member)) return;
  // The ring takes its axes from the placement without the half turn, and has no pulse.
  IGO3DWidget::RenderMember(mesh, member, radar_marker_transform(*this, radar_placement_axes(*this), false), identity(), f,
                            highlight_block(*this, p, 1.0f));
}

// ---- the city-life markers ----

IGO3DRadarCityLifePoi::IGO3DRadarCityLifePoi() : IGO3DWidget(compute_string_hash("radar_poi")) {
  // The array has no initial values of its own, and HasImage can be asked before a model is bound.
  std::fill(std::begin(image_members), std::end(image_members), IGO3DWidget::no_member);
}

void IGO3DRadarCityLifePoi::Init() {
  SetVisible(true);
  SetColor(1.0f, 1.0f, 1.0f);
}

void IGO3DRadarCityLifePoi::BindAssets() {
  if (model != 0) return;
  LoadModel(compute_string_hash("ui_radar_poi_city_life"));
  bind_images(*this, image_members);
}

void IGO3DRadarCityLifePoi::RenderMember(nglMesh* mesh, int32_t member, const matrix4x4&, const matrix4x4&,
                                         const mesh_instance_record* f, mesh_instance_params* p) {
  // HasImage comes first because it also keeps an index such as -1 or 27 from reading outside the
  // array.
  if (!HasImage(selected_image) || member != image_members[selected_image]) return;
  marker_passes(*this, mesh, member, radar_marker_transform(*this, radar_placement_axes(*this), false), f, p, 0.5f,
                pulse_value, pulse_alpha);
}

void IGO3DRadarCityLifeRingPoi::RenderMember(nglMesh* mesh, int32_t member, const matrix4x4& placement,
                                             const matrix4x4& world, const mesh_instance_record* f,
                                             mesh_instance_params* p) {
  if (!HasImage(selected_image) || member != image_members[selected_image]) return;
  IGO3DWidget::RenderMember(mesh, member, placement, world, f, p);
}

// ---- the height line and the range info ----

IGO3DRadarHeightLine::IGO3DRadarHeightLine() : IGO3DWidget(compute_string_hash("radar_heightline")) {}

void IGO3DRadarHeightLine::Init() {
  SetVisible(true);
  SetColor(1.0f, 1.0f, 1.0f);
}

void IGO3DRadarHeightLine::BindAssets() {
  if (model == 0) LoadModel(compute_string_hash("ui_height_indicator"));
}

IGO3DRadarRangeInfo::IGO3DRadarRangeInfo() : IGO3DWidget(compute_string_hash("radar_range_info")) {}

/*
 * Puts the zoom map's overlay widgets on top of the shared IGO3DWidget base. Constructors create
 * the texts and child a widget owns, Init sets its starting visibility and layout, and BindAssets
 * loads the model behind a guard on model, then attaches what is owned. From then on Update moves
 * an animation value and drawing reads it: the mission marker's pulse becomes a second, grown draw
 * of its picture, while the meta tag's Show and Hide start a tween that Update turns into scale
 * and, after a shrink, into hiding.
 */
#include "ui/zoommap/zoom_map_markers.h"

#include <algorithm>
#include <cstring>

#include "core/strings/string_hash.h"
#include "ui/hud/hud_draw.h"
#include "ui/radar/igo_radar_widget.h"
#include "ui/radar/radar_marker_widgets.h"
#include "ui/text/text.h"

namespace {

// A text or child the widget holds itself: taken out of the base's maps so
// that the base does not delete it again.
template <class T>
void forget_held(std::map<int32_t, T*>& held, const T* own) {
  // erase hands back the next valid iterator, so the loop never steps from a removed entry. It
  // runs through the whole map, so a pointer held under several keys loses each of them, and one
  // that was never attached changes nothing.
  for (auto it = held.begin(); it != held.end();) it = it->second == own ? held.erase(it) : std::next(it);
}

}  // namespace

// ---- the mission marker ----

IGO3DZoomMapMissionMarker::IGO3DZoomMapMissionMarker() : IGO3DWidget(0) {
  // The array has no initialiser of its own; without this fill RenderMember would compare members
  // with indeterminate values until BindAssets has run.
  std::fill(std::begin(picture_members), std::end(picture_members), IGO3DWidget::no_member);
}

void IGO3DZoomMapMissionMarker::Init() {
  SetVisible(true);
  SetScale(4.5f);
  SetWidescreenAlignment(3);
}

void IGO3DZoomMapMissionMarker::Update(float dt) {
  pulse_time += dt;
  if (pulse_time < pulse_length) {
    // Halfway, at 0.625 s, this gives 0.5 * 3 + 1 = 2.5.
    pulse_value = pulse_time / pulse_length * 3.0f + 1.0f;
  } else {
    // The overshoot is dropped, not carried over: a step of 0.1 from 1.2 s restarts at 0, not at
    // 0.05.
    pulse_time = 0.0f;
    pulse_value = 1.0f;
  }
}

void IGO3DZoomMapMissionMarker::BindAssets() {
  if (model != 0) return;
  LoadModel(compute_string_hash("ui_radar_poi_city_life"));
  for (int i = 0; i < 27; ++i) picture_members[i] = FindMemberIndex(compute_string_hash(radar_city_life_image_names[i]));
}

void IGO3DZoomMapMissionMarker::RenderMember(nglMesh* mesh, int32_t member, const matrix4x4& placement,
                                             const matrix4x4& world, const mesh_instance_record* f,
                                             mesh_instance_params* p) {
  if (member == base_member) {
    IGO3DWidget::RenderMember(mesh, member, placement, world, f, p);
    return;
  }
  // The range test must come first: the free kind 56 would otherwise index past the 27 entries.
  if (picture < 0 || picture >= 27 || picture_members[picture] != member) return;
  IGO3DWidget::RenderMember(mesh, member, placement, world, f, p);
  // The exact comparison works because the constructor's default and the wrap in Update both store
  // 1.0f itself.
  if (pulse_value == 1.0f || pulse_on == 0) return;
  // The ring fades with the widget as well as with the pulse: at pulse value 2 and widget alpha
  // 0.8 it draws at 0.8 * 0.5 = 0.4.
  const float a = std::clamp(GetAlpha() * GetPulseAlpha(), 0.0f, 1.0f);
  IGO3DWidget::RenderMember(mesh, member, placement, world, radar_grown_record(f, pulse_value),
                            hud_block_with_colour(p, tint[0], tint[1], tint[2], a));
}

float IGO3DZoomMapMissionMarker::GetPulseAlpha() const {
  if (pulse_on == 0) return 0.0f;
  return std::clamp(1.0f - pulse_value * 0.25f, 0.0f, 1.0f);
}

void IGO3DZoomMapMissionMarker::SetPictureByType(int32_t type) { picture = radar_marker_city_life_image(type); }

// ---- the safe-zone marker ----

IGO3DZoomMapSafeZoneMarker::IGO3DZoomMapSafeZoneMarker() : IGO3DWidget(0) { SetColor(0.0f, 255.0f, 0.0f); }

void IGO3DZoomMapSafeZoneMarker::Init() {
  SetVisible(true);
  SetScale(0.4f);
  SetWidescreenAlignment(3);
}

void IGO3DZoomMapSafeZoneMarker::BindAssets() {
  if (model == 0) LoadModel(compute_string_hash("ui_HUD_safe_zone_marker"));
}

void IGO3DZoomMapSafeZoneMarker::SetState(int32_t s) {
  // The number is kept as given even when it has no colour of its own, so state can read 7 while
  // the marker is green. Writing the field directly leaves the tint as it was.
  state = s;
  if (s == 1)
    SetColor(1.0f, 1.0f, 0.0f);
  else if (s == 2)
    SetColor(1.0f, 0.0f, 0.0f);
  else
    SetColor(0.0f, 255.0f, 0.0f);
}

// ---- the district marker ----

IGO3DZoomMapDistrictMarker::IGO3DZoomMapDistrictMarker() : IGO3DWidget(0) {
  text = new IGO3DText(compute_string_hash("zoom_map_district_marker_text"));
}

IGO3DZoomMapDistrictMarker::~IGO3DZoomMapDistrictMarker() {
  // This must happen in the derived destructor: the base's runs afterwards and would find the
  // deleted text still in its map.
  forget_held(member_texts, text);
  delete text;
}

void IGO3DZoomMapDistrictMarker::Init() {
  SetVisible(true);
  SetWidescreenAlignment(3);
}

void IGO3DZoomMapDistrictMarker::BindAssets() {
  if (model != 0) return;
  LoadModel(compute_string_hash("ui_single_marker"));
  if (text != nullptr) AttachTextToMarker(text, compute_string_hash("ui_text_marker"));
}

float IGO3DZoomMapDistrictMarker::GetTextWidth() const { return text != nullptr ? text->GetMaxLineWidth() : 0.0f; }

// ---- the medal ----

IGO3DZoomMapMedalIcon::IGO3DZoomMapMedalIcon() : IGO3DWidget(0) {}

void IGO3DZoomMapMedalIcon::Init() {
  SetVisible(false);
  SetScale(12.0f);
}

void IGO3DZoomMapMedalIcon::BindAssets() {
  if (model == 0) LoadModel(compute_string_hash("ui_sb_icon_medal"));
}

// ---- the meta tag ----

IGO3DZoomMapMetaTag::IGO3DZoomMapMetaTag() : IGO3DWidget(compute_string_hash("zoom_map_meta_tag_box")) {
  header = new IGO3DText(compute_string_hash("zoom_map_meta_tag_header"));
  header->SetText(mString(""));
  body = new IGO3DText(compute_string_hash("zoom_map_meta_tag_text"));
  body->SetText(mString(""));
  medal = new IGO3DZoomMapMedalIcon();
  // Taken once, at construction. The tween multiplies this value, so a scale set later is
  // overwritten by the next running step unless base_scale is changed too.
  base_scale = GetScale();
}

IGO3DZoomMapMetaTag::~IGO3DZoomMapMetaTag() {
  forget_held(member_texts, header);
  forget_held(member_texts, body);
  // The cast lets the template deduce one type, since the map holds IGO3DWidget pointers and medal
  // is of the derived type.
  forget_held(member_widgets, static_cast<IGO3DWidget*>(medal));
  delete header;
  delete body;
  delete medal;
}

void IGO3DZoomMapMetaTag::Init() {
  SetVisible(false);
  if (medal != nullptr) medal->Init();
}

void IGO3DZoomMapMetaTag::Update(float dt) {
  // A hidden tag's tween does not advance.
  if (!IsVisible()) return;
  if (pop.active != 0) {
    // This step may itself end the tween, which is why active is tested again after it.
    pop.Update(dt);
    // On the frame the pop ends the last step's scale stays.
    if (pop.active != 0) {
      SetScale(pop.value * base_scale);
      return;
    }
  }
  // Tells the two directions apart once no tween runs: a shrink ends at 0.1 and hides the tag, a
  // pop-up ends at 1.0 and leaves it shown.
  if (pop.value < 1.0f) SetVisible(false);
}

void IGO3DZoomMapMetaTag::BindAssets() {
  if (model != 0) return;
  IGO3DWidget::BindAssets();
  AttachTextToMarker(header, compute_string_hash("column 1 of 1"));
  AttachTextToMarker(body, compute_string_hash("column 1 of 2"));
  if (medal != nullptr) AttachWidgetToMarker(medal, compute_string_hash("column 1 of 3"));
}

void IGO3DZoomMapMetaTag::RenderMember(nglMesh* mesh, int32_t member, const matrix4x4& placement,
                                       const matrix4x4& world, const mesh_instance_record* f,
                                       mesh_instance_params* p) {
  // hidden_member starts at -1, so the sign test keeps a member index of -1 from matching it and
  // being dropped.
  if (member >= 0 && member == hidden_member) return;
  IGO3DWidget::RenderMember(mesh, member, placement, world, f, p);
}

void IGO3DZoomMapMetaTag::RenderChildWidget(IGO3DWidget* child, const matrix4x4& placement,
                                            const matrix4x4& world, const mesh_instance_record* f,
                                            mesh_instance_params* p) {
  if (child == nullptr || child != medal) return;
  matrix4x4 offset;
  matrix4x4_translation(offset, vector3d(0.3f, 0.0f, 0.32f));
  // The product replaces offset, which then stands in for world below, so the medal follows the
  // plate's own placement.
  matrix4x4_multiply_full(offset, world);
  IGO3DWidget::RenderChildWidget(child, placement, offset, f, p);
}

void IGO3DZoomMapMetaTag::Show(const mString& title, const mString& text, int32_t medal_kind) {
  // A call during a shrink still changes the texts and medal, but the shrink goes on and hides the
  // tag; showing it again takes another call afterwards.
  if (!IsVisible() && pop.active == 0) {
    pop.Start(0.1f, 1.0f, pop_time);
    SetVisible(true);
  }
  // The comparison is with the tag's own record of what it last set, not with the text widget, so
  // a SetText made directly on header goes unnoticed here.
  if (header != nullptr && std::strncmp(title.c_str(), current_title.c_str(), 65535) != 0) {
    header->SetText(title);
    current_title = title;
  }
  if (body != nullptr && std::strncmp(text.c_str(), current_body.c_str(), 65535) != 0) {
    body->SetText(text);
    current_body = text;
  }
  if (medal == nullptr) return;
  if (medal_kind >= 1 && medal_kind <= 3) {
    medal->SetVisible(true);
    // Kind 2 gives selector 1. Hiding the medal leaves the last selector in place.
    medal->SetMeshParamB(medal_kind - 1);
  } else {
    medal->SetVisible(false);
  }
}

void IGO3DZoomMapMetaTag::Hide() {
  // A call while the pop-up still runs is ignored, not queued: the tag stays up until Hide is
  // called again after the tween.
  if (IsVisible() && pop.active == 0) pop.Start(1.0f, 0.1f, pop_time);
}

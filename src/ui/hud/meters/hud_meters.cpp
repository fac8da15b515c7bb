/*
 * Turns game meter readings into HUD bars: Update fetches the value and moves a trailing value
 * after it, and RenderMember offsets the bar member by one of the two. The health and special
 * meters keep a table of model members, five stages by four places, and draw only the stage chosen
 * by the upgrade level; BindAssets fills that table. The mission meter polls nothing and, while
 * visible, passes the value it holds to the sound.
 */
#include "ui/hud/meters/hud_meters.h"

#include <algorithm>
#include <new>

#include "audio/game_sound_objects.h"
#include "core/strings/mstring.h"
#include "core/strings/string_hash.h"
#include "hero/progression/meter_manager.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "ui/hud/hud_draw.h"
#include "ui/root/ui_game_links.h"
#include "ui/text/text.h"
#include "world/peds/upgrades/upgrade_manager.h"
#include "entity/model/services/game_state.h"

namespace {

// The game meters the hero's HUD meters read.
constexpr uint32_t special_meter_type = 0;
constexpr uint32_t health_meter_type = 2;

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Gives null when memory runs out, which is why each use of a label checks the pointer first.
IGO3DText* new_label(uint32_t layout_hash) { return new (std::nothrow) IGO3DText(layout_hash); }

// The stage record and place that hold a member; false for none (a
// negative member is never matched: missing nodes are -2).
bool find_stage(const int32_t (&stages)[5][4], int32_t member, int32_t& stage, int32_t& place) {
  if (member < 0) return false;
  for (int32_t s = 0; s < 5; ++s)
    for (int32_t k = 0; k < 4; ++k)
      if (stages[s][k] == member) {
        stage = s;
        place = k;
        return true;
      }
  return false;
}

// A table full of -1 matches no member, so a meter drawn before its assets are bound treats all
// its members as unstaged.
void clear_stages(int32_t (&stages)[5][4]) {
  for (auto& s : stages)
    for (int32_t& m : s) m = -1;
}

// The stage records' member indices: place k of stage s is prefix k with
// s + 1 appended; a place without a prefix stays -1.
void bind_stages(const IGO3DWidget& w, int32_t (&stages)[5][4], const char* const (&prefixes)[4]) {
  for (int32_t s = 0; s < 5; ++s)
    for (int32_t k = 0; k < 4; ++k)
      stages[s][k] = prefixes[k] != nullptr ? w.FindMemberIndex(hud_numbered_name_hash(prefixes[k], s + 1)) : -1;
}

// A staged meter's member: one of no stage draws as the base draws it, one
// of another stage not at all, one of the current stage plainly or, for the
// places in `filled`, with the bar offset of that place's fill.
void render_staged(IGO3DGenericMeterWidget& w, const int32_t (&stages)[5][4], int32_t band, uint32_t filled,
                   const float (&fills)[4], nglMesh* mesh, int32_t member, const matrix4x4& placement,
                   const matrix4x4& world, const mesh_instance_record* f, mesh_instance_params* p) {
  int32_t stage = 0, place = 0;
  if (find_stage(stages, member, stage, place)) {
    if (stage != band) return;
    // The mask has one bit per place: 3 selects places 0 and 1. The altered block replaces p for
    // this member only, and the other places of the stage keep the caller's block.
    if ((filled >> place & 1u) != 0) p = hud_block_with_offset(p, w.GetBarOffset(fills[place], 0.0f, 0.5f), 0.0f);
  }
  // The qualified name calls the base version directly. A plain call is virtual and would come
  // back through the meter's own RenderMember without end.
  w.IGO3DWidget::RenderMember(mesh, member, placement, world, f, p);
}

}  // namespace

// ---- the generic meter ----

IGO3DGenericMeterWidget::IGO3DGenericMeterWidget(uint32_t name_hash)
    : IGO3DGenericMeterWidget(name_hash, compute_string_hash("generic_meter_text")) {}

IGO3DGenericMeterWidget::IGO3DGenericMeterWidget(uint32_t name_hash, uint32_t label_layout_hash)
    : IGO3DWidget(name_hash),
      top_label(new_label(label_layout_hash)),
      bottom_label(new_label(label_layout_hash)),
      model_name(compute_string_hash("ui_HUD_simple_meter")) {}

IGO3DGenericMeterWidget::~IGO3DGenericMeterWidget() {
  // The labels are the meter's own: the base deletes only the texts its
  // record bound, so they leave its lists first.
  for (IGO3DText* label : {top_label, bottom_label}) {
    if (label == nullptr) continue;
    std::erase_if(member_texts, [label](const auto& entry) { return entry.second == label; });
    free_texts.remove(label);
    delete label;
  }
  top_label = bottom_label = nullptr;
}

// Shows the meter at once; a meter that should start hidden has to override this.
void IGO3DGenericMeterWidget::Init() {
  SetVisible(true);
  initialised = 1;
  SetMeshParamB(1);
}

// Returns the stored value, so a plain meter shows whatever was last put there. The hero meters
// override it to read a game meter.
float IGO3DGenericMeterWidget::GetValue(float) { return value; }

void hud_trail_start(float old_value, float value, float& trailing_value, uint8_t& trailing, bool filling) {
  // The change the trailing part shows: a drop for a draining bar, a rise
  // for a filling one; the other way it snaps.
  const bool shown_change = filling ? value > old_value : old_value > value;
  const bool snapping = filling ? old_value > value : value > old_value;
  if (shown_change) {
    if (!trailing) {
      trailing = 1;
      trailing_value = old_value;
    }
  } else if (snapping) {
    trailing = 0;
    trailing_value = value;
  }
}

// Moves the trailing value one frame closer. The speed grows with the distance, from
// trail_min_rate near the goal to trail_max_rate at a gap of 1, so a gap of 0.5 moves at the mean
// of the two.
void hud_trail_step(float value, float& trailing_value, uint8_t& trailing, float dt, bool filling) {
  if (!trailing) return;
  const float gap = clamp01(filling ? value - trailing_value : trailing_value - value);
  const float step = (IGO3DGenericMeterWidget::trail_min_rate +
                      (IGO3DGenericMeterWidget::trail_max_rate - IGO3DGenericMeterWidget::trail_min_rate) * gap) *
                     dt;
  trailing_value += filling ? step : -step;
  // A step that reaches or passes the goal lands exactly on it and ends the trail, so a long frame
  // cannot overshoot.
  if (filling ? trailing_value >= value : value >= trailing_value) {
    trailing_value = value;
    trailing = 0;
  }
}

// Expects value to hold the new reading already. The caller must save old_value and was_trailing
// before fetching it, because hud_trail_start may set the trailing flag itself.
void IGO3DGenericMeterWidget::Trail(float old_value, bool was_trailing, float dt, bool filling) {
  hud_trail_start(old_value, value, trailing_value, trailing, filling);
  // The ease starts on the frame after the change.
  if (was_trailing) hud_trail_step(value, trailing_value, trailing, dt, filling);
}

void IGO3DGenericMeterWidget::Update(float dt) {
  const float old_value = value;
  const bool was_trailing = trailing != 0;
  value = GetValue(dt);
  Trail(old_value, was_trailing, dt, false);
}

void IGO3DGenericMeterWidget::BindAssets() {
  assets_bound = 1;
  // A model that is already loaded ends the work here, so the member lookup and the attaching of
  // labels are not repeated.
  if (model != 0) return;
  LoadModel(model_name);
  assets_bound = 1;
  bar_member = FindMemberIndex(compute_string_hash("ui_meter_bar"));
  if (top_label != nullptr) AttachTextToMarker(top_label, compute_string_hash("ui_meter_text_marker_top"));
  if (bottom_label != nullptr) AttachTextToMarker(bottom_label, compute_string_hash("ui_meter_text_marker_bottom"));
}

void IGO3DGenericMeterWidget::RenderMember(nglMesh* mesh, int32_t member, const matrix4x4& placement,
                                           const matrix4x4& world, const mesh_instance_record* f,
                                           mesh_instance_params* p) {
  if (member >= 0 && member == bar_member) {
    // This bar is moved through a UV matrix, with the offset raised by a half and negated. The
    // staged and mission bars pass the offset unchanged through a different block, so the two
    // forms are not interchangeable.
    const float u = -(GetBarOffset(value, 0.0f, 0.5f) + 0.5f);
    IGO3DWidget::RenderMember(mesh, member, placement, world, f, hud_block_with_uv_matrix(p, u, 0.0f));
    return;
  }
  IGO3DWidget::RenderMember(mesh, member, placement, world, f, p);
}

// Keeps at most one of the two labels visible. The other one is hidden even when the wanted label
// could not be allocated, and it keeps its old text.
void IGO3DGenericMeterWidget::SetLabel(const mString& text, bool on_top) {
  IGO3DText* shown = on_top ? top_label : bottom_label;
  IGO3DText* hidden = on_top ? bottom_label : top_label;
  if (hidden != nullptr) hidden->SetVisible(false);
  if (shown != nullptr) {
    shown->SetVisible(true);
    shown->SetText(text);
  }
}

// Maps the upgrade level to a stage from 0 to 4. Multiplying before the integer division keeps the
// fraction: level 7 of 20 gives 35 / 20 = 1, where 7 / 20 would already be 0. Level 20 of 20 gives
// 5 and is clamped to 4. Without a manager or any levels the stage is 0, which also avoids
// dividing by zero.
int32_t hud_level_band() {
  if (g_upgrade_manager == nullptr) return 0;
  const int32_t count = g_upgrade_manager->get_level_count();
  if (count < 1) return 0;
  return std::clamp(5 * g_upgrade_manager->get_level() / count, 0, 4);
}

// ---- the hero's health meter ----

IGO3DHeroHealthWidget::IGO3DHeroHealthWidget() : IGO3DGenericMeterWidget(compute_string_hash("ui_hud_hero_health")) {
  clear_stages(stages);
}

float IGO3DHeroHealthWidget::GetValue(float) {
  // Refreshed before the early return, so the stage follows the upgrades even while there is no
  // hero to read health from.
  level_band = hud_level_band();
  // Keeping the old value means a missing hero causes no drop and starts no trail.
  if (game_hero() == nullptr || g_meter_manager == nullptr) return value;
  return g_meter_manager->get_meter_fraction(health_meter_type);
}

void IGO3DHeroHealthWidget::BindAssets() {
  // Calls the widget's version, not the generic meter's, so the simple meter model is not loaded
  // and the labels get no markers. It comes first because the names below are looked up in this
  // meter's bound members.
  IGO3DWidget::BindAssets();
  // The order defines the place numbers, so it must agree with place_top, place_base and the fills
  // array in RenderMember.
  static const char* const prefixes[4] = {"ui_hud_hero_health_meter_top_", "ui_hud_hero_health_meter_base_",
                                          "ui_hud_hero_health_back_", "ui_hud_hero_health_stroke_"};
  bind_stages(*this, stages, prefixes);
}

void IGO3DHeroHealthWidget::RenderMember(nglMesh* mesh, int32_t member, const matrix4x4& placement,
                                         const matrix4x4& world, const mesh_instance_record* f,
                                         mesh_instance_params* p) {
  // The top shows the value, the base behind it the draining trailing part.
  const float fills[4] = {value, trailing_value, 0.0f, 0.0f};
  // After a drop from 0.8 to 0.5 the top is drawn at 0.5 while the base starts at 0.8 and eases
  // down, so the lost part stays visible for a moment.
  render_staged(*this, stages, level_band, 1u << place_top | 1u << place_base, fills, mesh, member, placement, world,
                f, p);
}

// ---- the special meter ----

IGO3DSpecialMeterWidget::IGO3DSpecialMeterWidget()
    : IGO3DGenericMeterWidget(compute_string_hash("ui_hud_hero_special")) {
  clear_stages(stages);
}

float IGO3DSpecialMeterWidget::GetValue(float) {
  level_band = hud_level_band();
  // Without a manager the reading is 0, unlike the health meter, which holds its value; the bar
  // then empties at once.
  return g_meter_manager != nullptr ? g_meter_manager->get_meter_fraction(special_meter_type) : 0.0f;
}

// Follows the generic Update but with a filling trail: a rise from 0.2 to 0.6 leaves the trailing
// value at 0.2 for that frame, and a drop moves it straight to the new value.
void IGO3DSpecialMeterWidget::Update(float dt) {
  const float old_value = value;
  const bool was_trailing = trailing != 0;
  value = GetValue(dt);
  Trail(old_value, was_trailing, dt, true);
}

void IGO3DSpecialMeterWidget::BindAssets() {
  IGO3DWidget::BindAssets();
  // The special meter has no base part. The empty slot keeps back and stroke at places 2 and 3, as
  // in the health meter.
  static const char* const prefixes[4] = {"ui_hud_hero_special_meter_", nullptr, "ui_hud_hero_special_back_",
                                          "ui_hud_hero_special_stroke_"};
  bind_stages(*this, stages, prefixes);
}

void IGO3DSpecialMeterWidget::RenderMember(nglMesh* mesh, int32_t member, const matrix4x4& placement,
                                           const matrix4x4& world, const mesh_instance_record* f,
                                           mesh_instance_params* p) {
  // The bar shows the trailing value: it fills gradually, empties at once.
  const float fills[4] = {trailing_value, 0.0f, 0.0f, 0.0f};
  render_staged(*this, stages, level_band, 1u, fills, mesh, member, placement, world, f, p);
}

// ---- the mission meter ----

IGO3DMissionSpecificMeter::IGO3DMissionSpecificMeter()
    : IGO3DGenericMeterWidget(compute_string_hash("ui_hud_mission_specific_meter"),
                              compute_string_hash("ui_hud_mission_specific_meter_text")) {
  SetVisible(false);
}

// Replaces the generic Init, which would make the meter visible; it stays hidden until something
// shows it.
void IGO3DMissionSpecificMeter::Init() { SetVisible(false); }

void IGO3DMissionSpecificMeter::Update(float) {
  if (IsVisible()) sound_set_mission_meter(value);
}

void IGO3DMissionSpecificMeter::BindAssets() {
  IGO3DWidget::BindAssets();
  // This label is listed as a free text instead of being attached to a marker. The meter still
  // owns it, and the generic destructor takes it off the list before deleting it.
  if (bottom_label != nullptr) free_texts.push_back(bottom_label);
  bar_member = FindMemberIndex(compute_string_hash("ui_hud_meter_mission_spec_bar"));
}

void IGO3DMissionSpecificMeter::RenderMember(nglMesh* mesh, int32_t member, const matrix4x4& placement,
                                             const matrix4x4& world, const mesh_instance_record* f,
                                             mesh_instance_params* p) {
  // Uses the value itself, not the trailing one, so the mission bar jumps to each new reading.
  if (member >= 0 && member == bar_member) p = hud_block_with_offset(p, GetBarOffset(value, 0.0f, 0.5f), 0.0f);
  IGO3DWidget::RenderMember(mesh, member, placement, world, f, p);
}

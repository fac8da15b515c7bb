/*
 * Turns the menu axes into volume changes and shows the result as text and marker position. Update
 * reads the axes, changes the selected slider's volume option in place, refreshes the value texts
 * and may post a step sound. DrawMember reads the same options to place the markers, so the panel
 * keeps no copy of a volume. Until BindAssets has looked up the part indices, no model part
 * belongs to a slider. SelectSlider decides which slider is active, and with it which of its two
 * marker parts is drawn.
 */
#include "ui/pause/panels/slider_sub_panel.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "audio/game_sound.h"
#include "audio/game_sound_objects.h"
#include "core/options/program_options.h"
#include "hero/player_interface/controls/game_control.h"
#include "ui/pause/panels/panel_texts.h"

namespace {

struct slider_row {
  const char* asset;
  int32_t label_text;
  const char* part_suffix;
  const char* step_sound;
};
// The row number is the slider index, so the order here must match the cases in Volume: effects,
// music, voice.
constexpr slider_row slider_rows[IGO3DScrapbook_Options_SliderSubPanel::slider_count] = {
    {"ui_shell_options_slider_sound", 3451, "t", "ui_scroll_sfx"},
    {"ui_shell_options_slider_music", 3078, "m", "ui_scroll_music"},
    {"ui_shell_options_slider_voice", 3077, "b", "ui_scroll_voice"},
};
constexpr uint32_t axis_sources[2] = {30, 26};

// The cast drops the fraction instead of rounding, so 30.7 shows as 30 and 100 appears only at the
// very top.
mString whole_number(float v) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%d", static_cast<int32_t>(v));
  return mString(buffer);
}

}  // namespace

// ---- one slider ----

SliderWidget::SliderWidget(uint32_t name_hash) : IGO3DWidget(name_hash) {
  label = make_panel_text("ui_shell_options_slider_label_text");
  value = make_panel_text("ui_shell_options_slider_val_text");
  plus = make_panel_text("ui_shell_options_slider_plus_text");
  minus = make_panel_text("ui_shell_options_slider_minus_text");
  if (plus != nullptr) plus->SetText(mString("+"));
  if (minus != nullptr) minus->SetText(mString("-"));
  for (IGO3DText* text : {label, value, plus, minus})
    if (text != nullptr) free_texts.push_back(text);
}

SliderWidget::~SliderWidget() {
  delete_panel_text(*this, label);
  delete_panel_text(*this, value);
  delete_panel_text(*this, plus);
  delete_panel_text(*this, minus);
}

void SliderWidget::SetActive(bool active) {
  // Kept as a field because IsPartDrawn picks the on or off marker from it; the texts only receive
  // an alpha.
  dimmed = !active;
  for (IGO3DText* text : {label, value, plus, minus}) show_panel_text_dimmed(text, dimmed);
}

bool SliderWidget::IsPartDrawn(int32_t part) const {
  if (!OwnsPart(part)) return false;
  const bool active = label != nullptr && !dimmed;
  return part == (active ? on_part : off_part);
}

// ---- the panel ----

IGO3DScrapbook_Options_SliderSubPanel::IGO3DScrapbook_Options_SliderSubPanel()
    : IGO3DScrapbook_Options_SubPanel(compute_string_hash("ui_shell_options_slider")) {
  for (int32_t i = 0; i < slider_count; ++i) {
    sliders[i] = new (std::nothrow) SliderWidget(compute_string_hash(slider_rows[i].asset));
    if (sliders[i] != nullptr && sliders[i]->label != nullptr) sliders[i]->label->SetTextById(slider_rows[i].label_text);
  }
  for (int32_t i = 0; i < 2; ++i) {
    game_control* c = new (std::nothrow) game_control(axis_sources[i]);
    if (c == nullptr) continue;
    c->set_source(axis_sources[i]);
    // Update adds the axis value to the volume, so the control has to deliver both signs: negative
    // values lower the volume, positive ones raise it.
    c->flags |= game_control::flag_full_range;
    c->flags &= static_cast<uint16_t>(~(game_control::flag_negative_only | game_control::flag_disabled));
    axes[i] = c;
  }
}

IGO3DScrapbook_Options_SliderSubPanel::~IGO3DScrapbook_Options_SliderSubPanel() {
  for (game_control*& c : axes) {
    if (c == nullptr) continue;
    c->release_children();
    delete c;
    c = nullptr;
  }
  for (SliderWidget*& s : sliders) {
    // Taken off the child list before the delete, so that the list is not left holding a freed
    // pointer.
    free_widgets.remove(s);
    delete s;
    s = nullptr;
  }
}

development_option<float>& IGO3DScrapbook_Options_SliderSubPanel::Volume(int32_t slider) {
  switch (slider) {
    case 0:
      return option_volume_sfx;
    case 1:
      return option_volume_music;
    default:
      return option_volume_voice;
  }
}

void IGO3DScrapbook_Options_SliderSubPanel::SelectSlider(int32_t index) {
  selected = index;
  // An index other than 0 or 1 activates slider 2, in line with the default case of Volume.
  const int32_t active = index == 0 ? 0 : index == 1 ? 1 : 2;
  for (int32_t i = 0; i < slider_count; ++i)
    if (sliders[i] != nullptr) sliders[i]->SetActive(i == active);
}

void IGO3DScrapbook_Options_SliderSubPanel::OnUp() {
  if (selected == 1) SelectSlider(0);
  else if (selected == 2) SelectSlider(1);
}

void IGO3DScrapbook_Options_SliderSubPanel::OnDown() {
  if (selected == 0) SelectSlider(1);
  else if (selected == 1) SelectSlider(2);
}

void IGO3DScrapbook_Options_SliderSubPanel::Update(float dt) {
  if (!IsVisible()) return;
  // The axis value is the step of this frame, deliberately not scaled by
  // the frame time: a held stick moves the volume one unit a frame.
  float delta = 0.0f;
  if (axes[0] != nullptr) {
    axes[0]->update(dt, false, false);
    delta = axes[0]->get_input_value(false);
  }
  // While the first axis is deflected the second is not even updated, so the two never add up in
  // one frame.
  if (axes[1] != nullptr && delta == 0.0f) {
    axes[1]->update(dt, false, false);
    delta += axes[1]->get_input_value(false);
  }
  development_option<float>& volume = Volume(selected);
  const float old_volume = volume.value;
  // Clamping before the comparison below keeps a push against an end silent: at 100 with a step of
  // 1, the old and new values are both 100.
  const float new_volume = std::clamp(old_volume + delta, min_volume, max_volume);
  volume.value = new_volume;
  for (int32_t i = 0; i < slider_count; ++i)
    if (sliders[i] != nullptr && sliders[i]->value != nullptr) sliders[i]->value->SetText(whole_number(Volume(i).value));
  // Compares whole numbers, as the text shows them: 30.2 to 30.7 is silent, 30.7 to 31.2 plays the
  // sound.
  if (static_cast<int32_t>(new_volume) != static_cast<int32_t>(old_volume)) {
    const int32_t row = std::clamp(selected, 0, slider_count - 1);
    sound_post_event(compute_string_hash(slider_rows[row].step_sound), sound_global_object_first);
  }
  IGO3DScrapbook_Options_SubPanel::Update(dt);
}

void IGO3DScrapbook_Options_SliderSubPanel::BindAssets() {
  // A second run would add each slider to the child widgets again.
  if (assets_bound) return;
  IGO3DWidget::BindAssets();
  for (int32_t i = 0; i < slider_count; ++i) {
    SliderWidget* s = sliders[i];
    if (s == nullptr) continue;
    free_widgets.push_back(s);
    mString off("ui_options_5_slider_off_");
    off += slider_rows[i].part_suffix;
    mString on("ui_options_5_slider_on_");
    on += slider_rows[i].part_suffix;
    s->off_part = FindMemberIndex(compute_string_hash(off.c_str()));
    s->on_part = FindMemberIndex(compute_string_hash(on.c_str()));
  }
}

int32_t IGO3DScrapbook_Options_SliderSubPanel::SliderOwning(int32_t part) const {
  for (int32_t i = 0; i < slider_count; ++i)
    if (sliders[i] != nullptr && sliders[i]->OwnsPart(part)) return i;
  return -1;
}

float IGO3DScrapbook_Options_SliderSubPanel::MarkerOffset(float volume) {
  // One unit of volume is 2.22 / 100 = 0.0222 along x; a volume of 75 gives 0.75 * 2.22 - 1.11 =
  // 0.555.
  return volume / (max_volume - min_volume) * (marker_max_x - marker_min_x) + marker_min_x;
}

void IGO3DScrapbook_Options_SliderSubPanel::MarkerTransform(float volume, const matrix4x4& world, matrix4x4& out) {
  matrix4x4 shift;
  matrix4x4_translation(shift, vector3d(MarkerOffset(volume), 0.0f, 0.0f));
  matrix4x4_multiply(out, world, shift);
}

void IGO3DScrapbook_Options_SliderSubPanel::DrawMember(nglMesh* mesh, int32_t member, const matrix4x4& placement,
                                                       const matrix4x4& world, const mesh_instance_record* render_flags,
                                                       mesh_instance_params* params) {
  const int32_t slider = SliderOwning(member);
  if (slider < 0) {
    IGO3DWidget::DrawMember(mesh, member, placement, world, render_flags, params);
    return;
  }
  // The part for the slider's other state is dropped here, so the on and off markers are not drawn
  // over each other.
  if (!sliders[slider]->IsPartDrawn(member)) return;
  matrix4x4 moved;
  MarkerTransform(Volume(slider).value, world, moved);
  IGO3DWidget::DrawMember(mesh, member, placement, moved, render_flags, params);
}

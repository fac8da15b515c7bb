#pragma once
// The options panel of the three sound volumes (effects, music, voice),
// each a slider of 0 to 100. Up and down choose a slider; the menu's
// left-right axis, read every frame the panel shows, moves the chosen
// volume by the axis value each frame (a full deflection moves it by one a
// frame, whatever the frame rate). The volumes are the "Audio" development
// options that the sound layer applies and the saves keep.

#include <cstdint>

#include "ui/pause/options_sub_panel.h"

class IGO3DText;
struct game_control;
template <class T>
class development_option;

// One slider: its label, the volume as a whole number, the "+" and "-"
// signs, and the two marker parts of the panel's model that show it, on
// while it is chosen and off otherwise.
class SliderWidget : public IGO3DWidget {
 public:
  explicit SliderWidget(uint32_t name_hash);
  ~SliderWidget() override;

  // The four texts undimmed (true) or dimmed.
  void SetActive(bool active);
  // Only the slider's own parts: the on part while it is active, the off
  // part otherwise (also with no label).
  bool IsPartDrawn(int32_t part) const;
  bool OwnsPart(int32_t part) const { return part >= 0 && (part == on_part || part == off_part); }

  IGO3DText* label = nullptr;
  IGO3DText* value = nullptr;
  IGO3DText* plus = nullptr;
  IGO3DText* minus = nullptr;
  int32_t on_part = -1;
  int32_t off_part = -1;
  bool dimmed = false;
};

class IGO3DScrapbook_Options_SliderSubPanel : public IGO3DScrapbook_Options_SubPanel {
 public:
  static constexpr int32_t slider_count = 3;
  static constexpr float min_volume = 0.0f;
  static constexpr float max_volume = 100.0f;
  // The marker's x at the two ends of the range, in the model's units.
  static constexpr float marker_min_x = -1.11f;
  static constexpr float marker_max_x = 1.11f;

  IGO3DScrapbook_Options_SliderSubPanel();
  ~IGO3DScrapbook_Options_SliderSubPanel() override;

  // The axes move the chosen volume, the value texts follow, the step
  // sound plays when the whole number changes; then the base's fade.
  void Update(float dt) override;
  // The sliders become child widgets and their marker parts are found.
  void BindAssets() override;
  // A slider's marker part: only the drawn one, moved along the model's x
  // axis by its volume.
  void DrawMember(nglMesh* mesh, int32_t member, const matrix4x4& placement, const matrix4x4& world,
                  const mesh_instance_record* render_flags, mesh_instance_params* params) override;
  // No wrap at either end.
  void OnUp() override;
  void OnDown() override;

  // The chosen slider becomes active and the other two dimmed.
  void SelectSlider(int32_t index);
  // The slider owning the part, -1 for none.
  int32_t SliderOwning(int32_t part) const;
  // The marker's x for a volume.
  static float MarkerOffset(float volume);
  // The member's transform moved to its volume's place: world x T(x, 0, 0).
  static void MarkerTransform(float volume, const matrix4x4& world, matrix4x4& out);
  static development_option<float>& Volume(int32_t slider);

  int32_t selected = 0;
  SliderWidget* sliders[slider_count] = {};
  // The menu's left-right axis (control 30) and the second axis (26), read
  // only while the first is exactly still.
  game_control* axes[2] = {};
};

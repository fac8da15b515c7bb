#pragma once
// The on-screen point-of-interest icons: a small model laid over the game
// view where a tracked entity stands (placed by hud_project_point), tinted
// in the tracker's colour, pulsing when the point is activated, with the
// left and right arrows and the up and down frames of an icon waiting at an
// edge, a life bar and a timer text. IGO3DPoiWidget is the base;
// IGO3DPoiSimpleWidget is the icon the entity trackers use.

#include <cstdint>

#include "core/math/records/color32.h"
#include "ui/widgets/widget.h"

class IGO3DPoiWidget : public IGO3DWidget {
 public:
  // Built without a layout record: the widget defaults.
  explicit IGO3DPoiWidget(uint32_t model_name_hash);

  // Starts hidden, wide-screen alignment 3.
  void Init() override;
  // Only while visible, its fade shown and placed, and the game not paused
  // or paused by a time dilation only.
  void Draw() override;
  // Placing an icon ends its unplaced hold.
  void SetPosition(float x, float y, float z) override;
  void SetPosition2D(float x, float y) override;
  // The model of its model name, once.
  void BindAssets() override;

  // The tint from a colour (each channel / 255).
  virtual void SetTint(color32 colour);
  virtual void SetUnplaced(bool on) { unplaced = on ? 1 : 0; }

  uint32_t model_name;
  uint8_t unplaced = 1;
};

class IGO3DPoiSimpleWidget : public IGO3DPoiWidget {
 public:
  static constexpr float icon_scale = 2.75f;

  explicit IGO3DPoiSimpleWidget(int32_t style);
  ~IGO3DPoiSimpleWidget() override;

  // Shows the text by its flag and keeps the scale at 2.75; the base's
  // update does not run.
  void Update(float dt) override;
  // The model "ui_hud_poi", its ten members and the text at "poi_timer".
  void BindAssets() override;
  void RenderMember(nglMesh* mesh, int32_t member, const matrix4x4& placement, const matrix4x4& world,
                    const mesh_instance_record* render_flags, mesh_instance_params* params) override;
  // Keeps the colour for the member drawing instead of the widget's tint.
  void SetTint(color32 colour) override { colour_ = colour; }

  // The text shown and the number it reads as.
  void SetTimerText(const mString& text);
  // value / maximum, 0 for a maximum of 0.
  float GetLifeFraction() const;

  // How one member draws: whether at all, its tint, the texture offset of
  // the life bar and the pulse's scale (1 for none).
  struct member_style {
    bool draw = true;
    bool own = false;  // false: drawn as the base draws it
    float tint[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    bool has_offset = false;
    float offset_u = 0.0f;
    float scale = 1.0f;
  };
  member_style StyleOf(int32_t member) const;

  int32_t life_value = 0;
  int32_t life_maximum = 0;
  float timer_value = 0.0f;
  int32_t style;
  IGO3DText* text = nullptr;
  int32_t centre_member = -1, pulse_member = -1;
  color32 colour_{255, 255, 255, 255};
  float pulse_scale = 1.0f;
  float pulse_alpha = 1.0f;
  int32_t health_meter_member = -1, health_meter_2_member = -1, health_frame_member = -1;
  uint8_t text_shown = 0;
  uint8_t life_bar_shown = 0;
  int32_t frame_up_member = -1, arrow_left_member = -1, frame_down_member = -1, arrow_right_member = -1;
  int32_t frame_member = -1;
  uint8_t left_arrow_on = 0, right_arrow_on = 0, frame_up_on = 0, frame_down_on = 0;
  uint8_t last_flag = 1;
};

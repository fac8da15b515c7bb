#pragma once
// The HUD's meters: the hero's health and special meters in the corner and
// the one mission meter that scripts drive. A meter holds a value in 0..1
// and a trailing value that eases after it, and shows its bar by moving the
// bar's texture rather than by resizing it. The hero's meters are told
// nothing: each frame they read the game meters and animate the change.
//
// The health meter drains from the frame after a drop (its trailing value
// stays where the drop found it for that one frame); the special meter is
// its mirror image and fills gradually, empties at once.

#include <cstdint>

#include "ui/widgets/widget.h"

class IGO3DText;
class mString;

class IGO3DGenericMeterWidget : public IGO3DWidget {
 public:
  // The trailing value's speed: min + (max - min) x gap per second.
  static constexpr float trail_min_rate = 0.1f;
  static constexpr float trail_max_rate = 0.5f;

  explicit IGO3DGenericMeterWidget(uint32_t name_hash);
  IGO3DGenericMeterWidget(uint32_t name_hash, uint32_t label_layout_hash);
  ~IGO3DGenericMeterWidget() override;

  // Shows the meter, marks it initialised and sets the integer draw value 1.
  void Init() override;
  // The health-type trailing rule over GetValue.
  void Update(float dt) override;
  // Loads the simple meter's model once and binds its bar and text markers.
  void BindAssets() override;
  void RenderMember(nglMesh* mesh, int32_t member, const matrix4x4& placement, const matrix4x4& world,
                    const mesh_instance_record* render_flags, mesh_instance_params* params) override;

  virtual void SetValue(float v) { value = v; }
  // (lo - hi) x (1 - fraction): every meter passes lo 0 and hi 0.5.
  virtual float GetBarOffset(float fraction, float lo, float hi) const { return (lo - hi) * (1.0f - fraction); }
  // This frame's value: the stored one for a meter given its value.
  virtual float GetValue(float dt);

  // The label above (on_top) or below the bar, the other one hidden.
  void SetLabel(const mString& text, bool on_top);

  int32_t bar_member = -1;
  float value = 0.0f;
  float trailing_value = 0.0f;
  uint8_t trailing = 0;
  IGO3DText* top_label = nullptr;
  IGO3DText* bottom_label = nullptr;
  uint32_t initialised = 0;
  uint32_t model_name = 0;

 protected:
  // The trailing rule of the health meter (draining: a drop holds the
  // trailing part at the old value) or of the special meter (filling: a
  // rise holds it); the ease starts on the frame after the change, and the
  // other way round the trailing part snaps to the value.
  void Trail(float old_value, bool was_trailing, float dt, bool filling);
};

// The trailing part of every HUD bar: a new value against the old one
// starts (or keeps) the trail for the change the bar eases, and snaps it for
// the other; each step eases it min + (max - min) x gap per second toward the
// value, stopping there.
void hud_trail_start(float old_value, float value, float& trailing_value, uint8_t& trailing, bool filling);
void hud_trail_step(float value, float& trailing_value, uint8_t& trailing, float dt, bool filling);

// The five art stages of the hero's meters: the upgrade store's tiers
// reached over its tier count, in fifths (0 without a store or tiers).
int32_t hud_level_band();

class IGO3DHeroHealthWidget : public IGO3DGenericMeterWidget {
 public:
  // The four places of a stage: meter top, meter base, back, stroke.
  enum { place_top = 0, place_base = 1, place_back = 2, place_stroke = 3 };
  IGO3DHeroHealthWidget();
  void BindAssets() override;
  void RenderMember(nglMesh* mesh, int32_t member, const matrix4x4& placement, const matrix4x4& world,
                    const mesh_instance_record* render_flags, mesh_instance_params* params) override;
  // Health meter 2 while there is a hero and a meter manager; otherwise the
  // meter holds what it showed. Sets the art stage.
  float GetValue(float dt) override;

  int32_t stages[5][4];
  int32_t level_band = 0;
};

class IGO3DSpecialMeterWidget : public IGO3DGenericMeterWidget {
 public:
  // The three places the special meter fills: meter, back, stroke (the
  // second place of a stage stays -1).
  IGO3DSpecialMeterWidget();
  void Update(float dt) override;
  void BindAssets() override;
  void RenderMember(nglMesh* mesh, int32_t member, const matrix4x4& placement, const matrix4x4& world,
                    const mesh_instance_record* render_flags, mesh_instance_params* params) override;
  // Special meter 0, or 0 without a meter manager. Sets the art stage.
  float GetValue(float dt) override;

  int32_t stages[5][4];
  int32_t level_band = 0;
};

class IGO3DMissionSpecificMeter : public IGO3DGenericMeterWidget {
 public:
  // Starts hidden: a script shows it.
  IGO3DMissionSpecificMeter();
  // Hidden until a script shows it.
  void Init() override;
  // No polling, no trailing: while visible, the value goes to the sound
  // layer each frame.
  void Update(float dt) override;
  void BindAssets() override;
  void RenderMember(nglMesh* mesh, int32_t member, const matrix4x4& placement, const matrix4x4& world,
                    const mesh_instance_record* render_flags, mesh_instance_params* params) override;
};

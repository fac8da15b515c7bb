#pragma once
// The combo meter: while the hero chains hits it slides in from the right
// and shows the hit count, the name of the combo move under way, the
// multiplier with a glow per step, three state lights and a bar that empties
// with the combo timer; a flash marks every new hit. It reads the hero's
// combo interface every frame and slides away when the combo ends.

#include <cstdint>

#include "core/math/vector3d.h"
#include "ui/hud/meters/slideable_widget.h"

class IGO3DText;

class IGO3DComboMeterWidget : public IGO3DSlideableWidget {
 public:
  // Where the meter waits off screen, and its slides' and glows' times.
  static constexpr float slid_out_x = 400.0f;
  static constexpr float slide_seconds = 0.15f;
  static constexpr float glow_seconds = 0.2f;
  static constexpr float flash_seconds = 0.2f;
  // The localised formats of the hit count (plural, one) and multiplier.
  static constexpr int32_t hits_text = 950;
  static constexpr int32_t one_hit_text = 951;
  static constexpr int32_t multiplier_text_id = 952;

  struct glow {
    int32_t member = -1;
    float time = 0.0f;
    uint8_t fading_in = 0;
    uint8_t fading_out = 0;
    uint8_t on = 0;
  };
  struct light {
    int32_t member = -1;
    uint8_t on = 0;
  };

  // Off screen at x 400, hidden.
  IGO3DComboMeterWidget();
  ~IGO3DComboMeterWidget() override;

  void Update(float dt) override;
  void BindAssets() override;
  void RenderMember(nglMesh* mesh, int32_t member, const matrix4x4& placement, const matrix4x4& world,
                    const mesh_instance_record* render_flags, mesh_instance_params* params) override;
  // (lo - hi) x (1 - fraction).
  virtual float GetBarOffset(float fraction, float lo, float hi) const { return (lo - hi) * (1.0f - fraction); }

  // Unless in, holding or hold over: to the home position, shown.
  void SlideIn();
  // Unless hidden or sliding out: to x 400.
  void SlideOut();
  // Glow i (0..2) fades in unless it fades already; fades out when lit and
  // not fading.
  void StartGlow(int32_t i);
  void EndGlow(int32_t i);
  // Every text empty, every light off.
  void Clear();

  int32_t previous_hits = 0;
  int32_t hits = 0;
  vector3d home;
  IGO3DText* level_text = nullptr;
  IGO3DText* hit_text = nullptr;
  IGO3DText* multiplier_text = nullptr;
  int32_t meter_member = -1;
  float fill = 0.0f;
  light lights[3];
  glow glows[3];
  int32_t previous_multiplier = 0;
  int32_t multiplier = 0;
  int32_t hit_member = -1;
  float flash_time = 0.0f;
};

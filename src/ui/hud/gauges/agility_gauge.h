#pragma once
// The agility test's gauge: a button glyph slides down past a target zone,
// the hotspot, fading in towards it and out past it; the player presses
// while the glyph is inside the zone. The gauge reports how well the press
// was timed; the hero's agility test state decides success from it. The
// hotspot spins its rotator and glows in over 0.2 s when lit.

#include <cstdint>
#include <vector>

#include "ui/widgets/widget.h"

class IGO3DFaceButtonWidget;
struct hero_hud_services;

// The glyph type of a challenge button: 0-3 the left stick, 4-7 the right
// stick, 8-15 the face buttons and shoulders; 12 (no glyph) for any other.
int32_t PatternToGlyph(int32_t challenge_button);

class IGO3DAgilityHotspot : public IGO3DWidget {
 public:
  static constexpr float glow_seconds = 0.2f;

  IGO3DAgilityHotspot();

  // The glow time runs while lit, up to 0.2 s; 0 while dark.
  void Update(float dt) override;
  void BindAssets() override;
  void RenderMember(nglMesh* mesh, int32_t member, const matrix4x4& placement, const matrix4x4& world,
                    const mesh_instance_record* render_flags, mesh_instance_params* params) override;

  int32_t rotator_member = -1;
  int32_t glow_members[3] = {-1, -1, -1};
  float glow_time = 0.0f;
  uint8_t lit = 0;
  // In half turns.
  float rotation = 0.0f;
  // The glyph's y as the gauge last placed it.
  float glyph_y = 0.0f;
};

class IGO3DAgilityTest : public IGO3DWidget {
 public:
  static constexpr float sweep_above = 40.0f;
  static constexpr float sweep_below = 35.0f;
  static constexpr float perfect_band = 20.0f;
  static constexpr float glyph_scale = 1.5f;

  IGO3DAgilityTest();
  ~IGO3DAgilityTest() override;

  // Hidden.
  void Init() override;
  // Only while shown: the sweep, the glyph's place and alpha, the hotspot.
  void Update(float dt) override;
  // The glyph, then the hotspot.
  void Draw() override;

  // Showing restarts the sweep at its top with the hotspot dark; hiding
  // hides the glyph. Either way the cross goes.
  void SetShown(bool on);
  // The glyph's cross (its failed look), made once.
  void SetCrossed(bool on);
  // A new glyph of the challenge button's type.
  void SetButtonGlyph(int32_t challenge_button);
  // The prompt for a button sequence: only its first button is shown. An
  // empty sequence leaves no prompt at all (the old one is gone either way).
  void SetButtons(std::vector<int32_t> buttons);
  void SetPeriod(float seconds);
  // Lights the hotspot once and holds the glyph on it.
  void LightHotspot();
  bool IsHotspotLit() const;
  // 1 inside the band of 20 either side of the hotspot, falling to 0 at the
  // ends of the sweep; 0 without a glyph or hotspot.
  float GetAccuracy() const;
  bool IsPerfect() const { return GetAccuracy() == 1.0f; }

  uint8_t crossed = 0;
  uint8_t shown = 0;
  float elapsed = 0.0f;
  float period = 0.0f;
  uint8_t looping = 0;
  uint8_t stopped = 0;
  IGO3DFaceButtonWidget* glyph = nullptr;
  IGO3DAgilityHotspot* hotspot = nullptr;
};

// The agility test state's widget members of the hero's HUD table,
// answered by the root's gauge (installed with the rest by
// ui/hud/hero_hud_link.h).
void agility_test_answer(hero_hud_services& s);

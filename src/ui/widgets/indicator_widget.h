#pragma once
// The save indicator: a HUD icon with a text, shown while the save storage
// is busy. The storage's first phase and its second show two texts; once
// the storage is idle again the icon stays until it has been up 0.4 s, then
// turns a quarter turn in the screen plane over 0.5 s, flattens over 0.25 s
// and hides. After 15 s on screen a second line asks the player to wait,
// with dots that count up every half second.
//
// Its texts are the free texts its layout binds: the first shows the
// storage's state, the second the waiting line. A layout that binds none
// still runs the phases, showing no text.

#include <cstdint>

#include "ui/widgets/widget.h"

class IGO3DIndicatorWidget : public IGO3DWidget {
 public:
  // Global texts of the two phases and of the waiting line.
  static constexpr int32_t first_phase_text = 317;
  static constexpr int32_t second_phase_text = 285;
  static constexpr int32_t wait_text = 1759;

  explicit IGO3DIndicatorWidget(uint32_t name_hash);

  void Update(float dt) override;
  // Every member turns about the screen's normal while the icon closes.
  void RenderMember(nglMesh* mesh, int32_t member, const matrix4x4& placement, const matrix4x4& world,
                    const mesh_instance_record* render_flags, mesh_instance_params* params) override;

  // Where the icon stands: by the pause menu, the conversation menu and the
  // loading screen.
  void Place();
  void UpdateWaitText();
  // The turn of the closing icon, radians.
  float ClosingTurn() const;

  uint8_t second_text = 0;  // the first text shows the second phase's text
  float shown_time = 0.0f;
  uint8_t closing = 0;
  float closing_time = 0.0f;

 private:
  IGO3DText* free_text(uint32_t index) const;
};

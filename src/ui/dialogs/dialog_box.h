#pragma once
// The red-or-black choice panel ("ui_hud_dvx_choice"): the player toggles
// between the two sides and confirms one, which awards the side's
// achievement (99 red, 100 black). Input is ignored for the first two
// updates and confirming for the first 2.0 s; the hero freeze it takes is
// released, as often as it was taken, two updates after it finishes.

#include <cstdint>

#include "ui/input/input_listener.h"
#include "ui/widgets/widget.h"

class IGO3DNavButtonWidget;

class dialog_box : public IGOGenericInputListener, public IGO3DWidget {
 public:
  static constexpr float confirm_delay = 2.0f;
  static constexpr float toggle_time = 0.25f;
  static constexpr int32_t start_frames = 2;
  static constexpr int32_t release_frames = 2;
  static constexpr uint32_t red_achievement = 99;
  static constexpr uint32_t black_achievement = 100;

  dialog_box();
  ~dialog_box() override;

  // Opens on the red side; with `freeze` the hero is held (one counted
  // freeze).
  virtual void Begin(bool freeze);
  // Closes; a freeze it took ends two updates later.
  virtual void Finish();

  void Update(float dt) override;
  void Draw() override;
  void BindAssets() override;
  // The model drawn for the side shown: only that side's panel, 10 units
  // behind the parts; the off plates faded by the side weight; the shutter,
  // hive and lit back of a side only while it is shown.
  void DrawMember(nglMesh* mesh, int32_t member, const matrix4x4& placement, const matrix4x4& world,
                  const mesh_instance_record* render_flags, mesh_instance_params* params) override;
  // 1 black, 0 red; while a flip runs, the share of the flip done towards
  // the side now shown, within 0 to 1.
  float SideWeight() const;

  void Toggle();
  void Confirm();
  // The flip and confirm prompts made again for the current input device
  // (the keyboard's face or the pad's); nothing without an input manager.
  void RebuildPrompts();

  // Bits 0x4, 0x8, 0x10 and 0x20 toggle; 0x2 and 0x40 confirm.
  void OnButton1(uint32_t) override { Confirm(); }
  void OnButton2(uint32_t) override { Toggle(); }
  void OnButton3(uint32_t) override { Toggle(); }
  void OnButton4(uint32_t) override { Toggle(); }
  void OnButton5(uint32_t) override { Toggle(); }
  void OnButton6(uint32_t) override { Confirm(); }

  bool IsDecided() const { return decided != 0; }
  // 0 red, 1 black.
  int32_t Side() const { return black != 0 ? 1 : 0; }

  uint8_t active = 0;
  uint8_t decided = 0;
  uint8_t black = 0;
  uint8_t froze_hero = 0;
  int32_t start_delay = 0;
  int32_t release_countdown = 0;
  int32_t red_bg = -1;
  int32_t black_bg = -1;
  int32_t freeze_count = 0;
  float toggle_elapsed = 0.0f;
  uint8_t toggling = 0;
  int32_t side_members[12] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  float time_open = 0.0f;
  // The number a script's dialog wait knows its own box by; 0 for the
  // boxes the UI opens itself (conversation lines of type 9).
  uint32_t serial = 0;
  // "~updown" with text 1080 at (-40, 3) and "~confirm" with text 246 at
  // (-10, 3); owned.
  IGO3DNavButtonWidget* flip_prompt = nullptr;
  IGO3DNavButtonWidget* confirm_prompt = nullptr;

 private:
  void MakePrompts();
  // The member drawn with the widget's colour at `alpha` (its own block
  // copied); as it is when the frame has no room for the copy.
  void DrawTinted(nglMesh* mesh, int32_t member, const matrix4x4& placement, const matrix4x4& world,
                  const mesh_instance_record* render_flags, mesh_instance_params* params, float alpha);
};

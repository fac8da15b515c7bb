#pragma once
// The front end's screens: UIScreen, a widget that owns a full-screen
// backdrop quad, and two of the three screens the UI root shows in turn:
// the legal screen while the game flow's front-end mode is 1, then the
// start screen (the title, a pulse, the menu music and the attract movies),
// which hands the game to the device that pressed start. The main menu is
// ui_main_menu.h.
//
// Each concrete screen adds Activate (shown and started) and Deactivate
// (hidden and done) after the widget's operations.

#include <cstdint>

#include "ui/input/input_listener.h"
#include "ui/widgets/widget.h"

class IGO3DText;
struct nglQuad;

class UIScreen : public IGO3DWidget {
 public:
  explicit UIScreen(uint32_t name_hash);
  ~UIScreen() override;

  // The backdrop over the 640 x 480 virtual screen, depth 10, texture
  // "ui_white_SPC" (none when it is not loaded), opaque black.
  void Init() override;
  // While shown: the backdrop, then the widget.
  void Draw() override;

  virtual void Activate() = 0;
  virtual void Deactivate() = 0;

  nglQuad* backdrop = nullptr;

 protected:
  // The member index of a model member; -2 without a loaded model.
  int32_t FindScreenMember(const char* name) const;
};

class UIStartScreen : public UIScreen, public IGOGenericInputListener {
 public:
  UIStartScreen();
  ~UIStartScreen() override;

  // Hidden, the title hidden, the backdrop very dark grey.
  void Init() override;
  // The music, and while shown the input, the title's pulse and the
  // attract movies.
  void Update(float dt) override;
  // While shown the widget (not the backdrop); then, while the storage is
  // busy, a black full-screen quad.
  void Draw() override;
  void BindAssets() override;
  // Shown, the menu music pending.
  void Activate() override;
  // Hidden and done.
  void Deactivate() override;

  // The title for the player's device: 3523 for the keyboard, else 2489.
  void SetTitleText();
  // Start: done, "ui_button_ok", and the online presence told the title was
  // passed; the device start is down on is kept for the player's controls.
  void OnStart();
  // Any navigation: the idle time starts over.
  void OnNavigate() { idle_time = 0.0f; }

  void OnButton1(uint32_t) override { OnStart(); }
  void OnButton2(uint32_t) override { OnNavigate(); }
  void OnButton3(uint32_t) override { OnNavigate(); }
  void OnButton4(uint32_t) override { OnNavigate(); }
  void OnButton5(uint32_t) override { OnNavigate(); }
  void OnButton6(uint32_t) override { OnNavigate(); }
  void OnButton9(uint32_t) override { OnNavigate(); }

  int32_t regular_backdrop = -1;
  int32_t wide_backdrop = -1;
  IGO3DText* title = nullptr;
  float pulse_time = 0.0f;
  float idle_time = 0.0f;
  uint8_t done = 0;
  uint8_t music_pending = 0;
  // The input device that pressed start (ui_button_device); -1 when no
  // device reads it down (a reader installed by a replay or a test).
  int32_t start_device = -1;

  // Which attract movie plays next ("attract" while clear).
  static bool attract_toggle;
  // Seconds without navigation after which an attract movie plays.
  static constexpr float attract_idle_seconds = 90.0f;
};

class UILegalScreen : public UIScreen {
 public:
  UILegalScreen();
  ~UILegalScreen() override;

  void Init() override;
  // While shown: the screen, then the loading picture.
  void Draw() override;
  void BindAssets() override;
  // The four title members are drawn only for the player's language
  // (French 1, Spanish 3, Italian 4, English for every other, so German
  // shows the English title); every other member draws.
  void DrawMember(nglMesh* mesh, int32_t member, const matrix4x4& placement, const matrix4x4& world,
                  const mesh_instance_record* render_flags, mesh_instance_params* params) override;
  void Activate() override;
  void Deactivate() override;

  // Whether a member of the model is drawn in this language.
  bool DrawsMember(int32_t member) const;

  uint8_t done = 0;
  int32_t title_en = -1, title_fr = -1, title_it = -1, title_es = -1;
  // Only with RESTART_SKIP_THE_TITLE: "ui_loadingscreen_<language>".
  IGO3DWidget* loading_picture = nullptr;
};

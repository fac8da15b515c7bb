#pragma once
// The loading screen: the full-screen black cover with its per-language
// picture, spinner and hint line that hides loads and that scripts raise as
// a plain black screen. It fades in and out, holds the hero while it is
// fully black, and takes itself down once loading has settled or after its
// time-out. The UI root owns exactly one and updates and draws it every
// frame.

#include <cstddef>
#include <cstdint>

#include "core/math/records/color32.h"
#include "ui/widgets/widget.h"

class IGO3DText;

// One hint: its localised text id and its weight in each of the acts 1 to 4
// (0 keeps it out of that act).
struct loading_hint_row {
  int32_t text_id;
  int32_t weight[4];
};
inline constexpr size_t loading_hint_count = 49;
extern const loading_hint_row loading_hint_table[loading_hint_count];

// The text id of the hint chosen for `act` (1..4) from the rows, with `r`
// the random draw: the first row whose running sum of weights reaches
// r modulo the act's total. 0 when no row has a weight in the act.
int32_t loading_hint_pick(const loading_hint_row* rows, size_t count, int32_t act, int r);

// The layout of the picture for a language index: French 1, German 2,
// Spanish 3, Italian 4, English for any other.
const char* loading_picture_layout(int32_t language);

class IGO3DLoadingScreen : public IGO3DWidget {
 public:
  static constexpr float spinner_period = 4.0f;
  static constexpr float spinner_speed = 4.71f;  // radians a second
  static constexpr float settle_spinner_time = 3.0f;
  static constexpr float default_time_out = 45.0f;
  // Above this opacity the spinner, time-out and settle test run and the
  // picture and hint draw.
  static constexpr float nearly_opaque = 0.9f;

  IGO3DLoadingScreen();
  ~IGO3DLoadingScreen() override;

  void Update(float dt) override;
  void Draw() override;
  void SetVisible(bool on) override;
  void BindAssets() override;
  void DrawMember(nglMesh* mesh, int32_t member, const matrix4x4& placement, const matrix4x4& world,
                  const mesh_instance_record* render_flags, mesh_instance_params* params) override;

  // Raises the black screen, fading in over `fade` seconds (black at once
  // at 0.0001 or less). `manual`: it does not take itself down when loading
  // settles; `hold`: it stays up through dialogs opened outside missions;
  // `silent`: no "ui_loading_mute" and no picture or hint; `no_hero_hold`:
  // reaching black does not freeze the hero. Dropped while the
  // controller-disconnect dialog shows.
  void BlackscreenOn(float fade, bool manual, int8_t hold, bool silent, bool no_hero_hold, float time_out);
  // Takes the screen down over `fade` seconds (at once at 0.0001 or less)
  // when a mission runs, the screen is not held, or `force`; releases every
  // hero freeze the screen made.
  void BlackscreenOff(float fade, bool force);
  // Down at once from any state.
  void HideNow();
  void PickHint();
  void SetHintText(int32_t text_id);
  // The pause menu puts the screen aside while it is open: hidden, the hero
  // released, showing and hiding only recorded; Resume gives back the
  // visibility and the counted freezes.
  void Suspend();
  void Resume();

  bool Shows() const { return IsVisible(); }
  // The cover quad's colour: the colour with its alpha scaled by the
  // opacity (truncated); the picture and hint draw over it only above 0.9.
  color32 CoverColour() const;
  bool DrawsExtras() const { return shows_extras != 0 && alpha > nearly_opaque; }

  float spinner_time = 0.0f;
  uint8_t no_hero_hold = 0;
  uint8_t fading_in = 0;
  float fade_time = 0.0f;
  float fade_elapsed = 0.0f;
  uint8_t shows_extras = 1;
  uint8_t hold = 0;
  uint8_t manual = 0;
  color32 colour{0, 0, 0, 255};
  IGO3DWidget* picture = nullptr;
  IGO3DText* hint = nullptr;
  float time_out_timer = 0.0f;
  float time_out = default_time_out;
  int32_t logo_member = -1;
  float spinner_angle = 0.0f;
  int32_t regular_member = -1;
  int32_t wide_member = -1;
  int32_t hero_freezes = 0;
  uint8_t suspended = 0;
  uint8_t restore_visible = 0;
  uint8_t hint_picked = 0;

 private:
  // Loading has settled: the mission manager is idle with nothing to load,
  // the sound banks are loaded and streaming is at equilibrium.
  static bool LoadingSettled();
  void ReleaseFreezes(bool keep_count);
  // What every way down shares: the unmute (unless suspended), the freezes
  // released, the hold, the manual flag and the hint choice cleared.
  void TakenDown();
};

// The saving-or-loading notice beside the loading screen: a widget of its
// own layout that is shown exactly while its active flag is set. The UI root
// owns one, updates it with the other late members and draws it even while
// the interface is switched off.
// TODO(ui): what raises the active flag, and when, is not known: nothing
// does, so the notice stays hidden.
class IGO3DGameSavingOrLoadingScreen : public IGO3DWidget {
 public:
  static constexpr const char* layout_name = "ui_saving_or_loading_screen";

  IGO3DGameSavingOrLoadingScreen();
  // Shows the widget while active and hides it once it is not.
  void Update(float dt) override;

  uint8_t active = 0;
};

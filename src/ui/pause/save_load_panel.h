#pragma once
// The options page's save and load panel: the autosave row and the three
// save slots, each with its name and time stamp. One panel serves both
// entries: the page sets the mode and starts it. It asks before it
// overwrites or loads, reports a slot that cannot be written, and starts
// the request on the game's save slots; a finished load closes the pause
// menu behind a held black screen, whatever the load's outcome, so the game
// restarts from the loaded data.

#include <cstdint>

#include "core/saves/calendar_time.h"
#include "core/strings/mstring.h"
#include "ui/pause/options_sub_panel.h"

class IGO3DListBox;
class IGO3DText;
class IGO3DScrapbookVerifyDialogWidget;
class IGO3DOneButtonVerifyDialogWidget;

// "7/3/2009 14:05": month from 1, day, year, the hour unpadded and the
// minute padded to two digits.
mString save_slot_time_text(const calendar_time& t);

class IGO3DScrapbook_Options_SaveLoadSubPanel : public IGO3DScrapbook_Options_SubPanel {
 public:
  enum panel_state : int32_t { state_idle = 0, state_choosing = 1, state_confirming = 2, state_loading = 3 };
  static constexpr int32_t rows = 4;

  IGO3DScrapbook_Options_SaveLoadSubPanel();
  ~IGO3DScrapbook_Options_SaveLoadSubPanel() override;

  // Hidden.
  void Init() override;
  void Update(float dt) override;
  void Draw() override;
  // The panel's own flag, or a dialog not yet slid away.
  bool IsVisible() const override;
  void BindAssets() override;
  // The row markers by IsRowMarkerDrawn; every other member as the base.
  void DrawMember(nglMesh* mesh, int32_t member, const matrix4x4& placement, const matrix4x4& world,
                  const mesh_instance_record* render_flags, mesh_instance_params* params) override;
  // Whether a member of the model is drawn now: a row marker by its row,
  // anything else always.
  bool IsMemberDrawn(int32_t member) const;

  void OnUp() override { Step(-1); }
  void OnDown() override { Step(1); }
  void OnConfirm() override;
  void OnCancel() override;
  // A dialog is up: the page may not be left.
  bool IsBusy() const override;
  void OnStorageDone() override;
  void ResetState() override;

  // Starts or moves on the save (or the load) by the state; the page calls
  // it to start, the confirm input to move on.
  void AdvanceSave();
  void AdvanceLoad();
  // The row highlighted in both lists, clamped to the rows and scrolled
  // into the four shown.
  void HighlightRow(int32_t row);
  // The save slots' markers: a row's slot and selected-slot parts show on
  // the selected row; otherwise only the slot part, and the autosave row's
  // only in load mode.
  bool IsRowMarkerDrawn(int32_t row, bool selected_part) const;

  IGO3DText* label = nullptr;
  IGO3DListBox* names = nullptr;
  IGO3DListBox* times = nullptr;
  bool load_mode = false;
  int32_t selected_row = -1;
  int32_t state = state_idle;
  int32_t last_state = state_idle;
  bool refresh = false;
  bool confirmed = false;
  IGO3DScrapbookVerifyDialogWidget* question = nullptr;
  IGO3DOneButtonVerifyDialogWidget* error = nullptr;
  int32_t slot_parts[rows] = {-1, -1, -1, -1};
  int32_t selected_slot_parts[rows] = {-1, -1, -1, -1};

 private:
  void Step(int32_t delta);
  void BackStep();
  void ShowError();
  void DismissQuestion();
  void DismissError();
  void CompleteLoad();
  void RebuildRows();
  mString StepText() const;
  static bool dialog_shown(const IGO3DScrapbookVerifyDialogWidget* d);
  static bool dialog_ready(const IGO3DScrapbookVerifyDialogWidget* d);
};

#pragma once
// The scrapbook's options page: a list of entries, each opening a sub panel
// beside the list (save, load, the switches, the controller picture, the
// volumes, gamma) or, for the last, the question that quits the game.
// While a panel is open the list hides and the page hands its directions,
// confirm and cancel to the panel; when the panel has closed itself the
// page takes them back. The keyboard-and-mouse device leaves out the
// controller picture and the pad-only switch.

#include <array>
#include <cstdint>

#include "ui/scrapbook/igo_scrapbook.h"

class IGO3DListBox;
class IGO3DText;
class IGO3DNavButtonWidget;
class IGO3DScrapbook_Options_SubPanel;
class IGO3DScrapbook_Options_SaveLoadSubPanel;
class IGO3DScrapbook_Options_BooleanSubPanel;
class IGO3DScrapbook_Options_SliderSubPanel;
class IGO3DScrapbook_Options_GammaSubPanel;
class IGO3DScrapbookVerifyDialogWidget;

class IGO3DScrapbook_Options : public IGO3DScrapbookStationWidget {
 public:
  enum entry_kind : int32_t {
    entry_save,
    entry_load,
    entry_autosave_switch,
    entry_controller,
    entry_volume,
    entry_gamma,
    entry_switch_1,
    entry_switch_2,
    entry_quit,
  };
  static constexpr int32_t visible_rows = 9;
  // Marker pairs of the model: one more than the longest list has entries,
  // and all of them are looked up.
  static constexpr int32_t marker_pairs = 10;

  IGO3DScrapbook_Options();
  ~IGO3DScrapbook_Options() override;

  void Init() override;
  void Update(float dt) override;
  void Draw() override;
  // The list, the five panels and the two notices become children; the
  // marker pairs are found in the page's model.
  void BindAssets() override;
  // A marker pair's part shows only as the active part of the highlighted
  // entry while no panel is open; the selected parts never show.
  void DrawMember(nglMesh* mesh, int32_t member, const matrix4x4& placement, const matrix4x4& world,
                  const mesh_instance_record* render_flags, mesh_instance_params* params) override;
  bool IsMemberDrawn(int32_t member) const;

  // The page becomes current: shown, entry 0, the panels hidden, and the
  // scrapbook's prompts set.
  void Activate() override;
  void Deactivate() override { SetVisible(false); }
  bool IsAvailable(bool) const override { return true; }
  int32_t GetTitleTextId() const override { return 404; }
  // A panel is open and showing: the page keeps the buttons.
  bool IsInputBlocked() const override;
  // Not while the open panel is busy with a question.
  bool CanClose() const override;

  void OnUp() override;
  void OnDown() override;
  void OnLeft() override;
  void OnRight() override;
  void OnConfirm() override;
  void OnCancel() override;

  // The entries of the player's device, in list order.
  static bool keyboard_layout();
  static int32_t entry_count() { return keyboard_layout() ? 7 : 9; }
  static entry_kind entry_at(int32_t index);
  // Saving is allowed: a mission manager, and no mission running unless
  // the mission allows saving.
  static bool CanSave();
  // Wraps round at both ends and scrolls the list to keep it shown.
  void HighlightEntry(int32_t index);
  void OpenEntry();
  // The panel of the highlighted entry while one is open; null otherwise
  // (the quit entry has none).
  IGO3DScrapbook_Options_SubPanel* GetOpenPanel() const;

  IGO3DListBox* entries = nullptr;
  IGO3DScrapbook_Options_SaveLoadSubPanel* save_load = nullptr;
  int32_t highlighted = -1;
  bool panel_open = false;
  IGO3DScrapbook_Options_BooleanSubPanel* boolean_panel = nullptr;
  IGO3DScrapbook_Options_SliderSubPanel* volume_panel = nullptr;
  IGO3DScrapbook_Options_GammaSubPanel* gamma_panel = nullptr;
  // A plain panel whose one child is the pad's picture.
  IGO3DScrapbook_Options_SubPanel* controller_page = nullptr;
  // Per entry: its active and its selected part (-2 with no such part).
  int32_t active_parts[marker_pairs];
  int32_t selected_parts[marker_pairs];
  IGO3DNavButtonWidget* cancel_prompt = nullptr;  // on the scrapbook's bar, not owned
  IGO3DText* cannot_save = nullptr;
  IGO3DText* input_notice = nullptr;
  IGO3DScrapbookVerifyDialogWidget* quit_dialog = nullptr;

 private:
  // The five panels in their child order: save/load, switch, volume,
  // gamma, controller page (any of them may be null).
  std::array<IGO3DWidget*, 5> Panels() const;
  bool PanelTakesInput(const IGO3DScrapbook_Options_SubPanel* panel) const;
};

#pragma once
// The scrapbook's skills page ("UPGRADES"): four sub-pages chosen by its own
// sub-tab bar - the red and the black upgrade trees, the allies and the
// stats. On a tree it shows the hero's upgrade points, the selected
// upgrade's texts and cost, the auto-upgrade setting and a looping preview
// video that starts half a second after the last move; confirm buys or
// refunds the selected upgrade behind a yes/no dialog and the triangle
// button toggles automatic upgrading behind another. A visible dialog keeps
// every other button from the page.
//
// The page's move-state and scroll-indicator members come in on and off
// pairs; nothing on the page sets their flags, so only the off members show.

#include <cstdint>

#include "core/strings/mstring.h"
#include "ui/scrapbook/igo_scrapbook.h"

class IGO3DNavButtonWidget;
class IGO3DScrapbookTabPages_Skills;
class IGO3DScrapbookVerifyDialogWidget;
class IGO3DScrapbook_Skills_Allies;
class IGO3DScrapbook_Skills_Status;
class IGO3DText;
class IGO3DUpgradeTreeWidget;

class IGO3DScrapbook_Skills : public IGO3DScrapbookStationWidget {
 public:
  enum sub_tab_t : int32_t { sub_red = 0, sub_black = 1, sub_allies = 2, sub_stats = 3 };
  static constexpr float video_delay_seconds = 0.5f;
  static constexpr const char* unlock_quest = "Surgical Strikes";

  IGO3DScrapbook_Skills();
  ~IGO3DScrapbook_Skills() override;

  void Init() override;
  void Update(float dt) override;
  void Draw() override;
  void BindAssets() override;
  void DrawMember(nglMesh* mesh, int32_t member, const matrix4x4& placement, const matrix4x4& world,
                  const mesh_instance_record* render_flags, mesh_instance_params* params) override;
  void RenderChildText(IGO3DText* text, const matrix4x4& placement, const matrix4x4& world,
                       const mesh_instance_record* render_flags, mesh_instance_params* params) override;
  void RenderChildWidget(IGO3DWidget* child, const matrix4x4& placement, const matrix4x4& world,
                         const mesh_instance_record* render_flags, mesh_instance_params* params) override;

  // ---- the station contract ----
  bool IsAvailable(bool force) const override;
  int32_t GetTitleTextId() const override { return IsAvailable(false) ? 689 : 467; }
  bool IsInputBlocked() const override { return AnyDialogVisible(); }
  bool CanClose() const override { return !AnyDialogVisible(); }
  void Activate() override;
  void Deactivate() override;
  void OnUp() override { Move(move_up); }
  void OnDown() override { Move(move_down); }
  void OnLeft() override { Move(move_left); }
  void OnRight() override { Move(move_right); }
  void OnConfirm() override;
  void OnCancel() override;
  // The page's answers to the opening and closing of the book, the
  // triangle button and the sub-page shoulders.
  void Reset() override;
  void OnScrapbookClosed() override;
  void OnMenuButton4() override;
  void OnPreviousPage() override;
  void OnNextPage() override;
  mString GetPageKey() const override { return mString("UPGRADES"); }

  // Clamped to 0 to 3 (no wrap); the tree's page, the sub-tab bar and the
  // scrapbook's prompt row follow.
  void SelectSubTab(int32_t index);
  // Confirm on the page or on one of its dialogs.
  void ConfirmUpgrade();
  void PlayPreviewVideo();
  // The preview's rectangle on the 640 x 480 screen; false on the stats.
  bool GetVideoRect(float& x0, float& y0, float& x1, float& y1) const;
  bool AnyDialogVisible() const;

  // Owned.
  IGO3DScrapbookVerifyDialogWidget* purchase_dialog = nullptr;
  IGO3DScrapbookTabPages_Skills* sub_tab_bar = nullptr;
  IGO3DScrapbook_Skills_Status* status_page = nullptr;
  IGO3DScrapbook_Skills_Allies* allies_page = nullptr;
  IGO3DScrapbookVerifyDialogWidget* auto_upgrade_dialog = nullptr;
  int32_t sub_tab = sub_red;
  IGO3DUpgradeTreeWidget* tree = nullptr;
  IGO3DText* points_label = nullptr;
  IGO3DText* points_value = nullptr;
  IGO3DText* auto_label = nullptr;
  IGO3DText* auto_on = nullptr;
  IGO3DText* auto_off = nullptr;
  IGO3DText* upgrade_name = nullptr;
  IGO3DText* upgrade_description = nullptr;
  IGO3DText* upgrade_instruction = nullptr;
  IGO3DText* upgrade_cost = nullptr;
  // ground, ground off, air, air off, wall, wall off
  int32_t move_state_members[6] = {-1, -1, -1, -1, -1, -1};
  bool air_flag = false, ground_flag = false, wall_flag = false;
  // up on, up off, down on, down off
  int32_t scroll_members[4] = {-1, -1, -1, -1};
  bool more_above = false, more_below = false;
  float video_delay = 0.0f;
  bool video_restart = false;
  IGO3DNavButtonWidget* confirm_prompt = nullptr;  // on the scrapbook's bar, not owned
  int32_t tree_marker_member = -1;

 private:
  enum move_t { move_up, move_down, move_left, move_right };
  void Move(move_t move);
  void StepSubTab(int32_t step);
  void RestartVideo();
  void ResetAllies();
};

#pragma once
// The mission log, the scrapbook's first page: the quests of the quest
// manager four lines at a time over the zoom map, which it slides aside
// while it shows. The listed quests are those active, awaiting their turn-in
// or failed (the filter 0x2C), the series quests (kinds 8 and 9) after all
// the others. Confirm hands the map to the player (map focus: the list
// hides and the prompts name the sticks); cancel gives it back.

#include <cstdint>
#include <string>
#include <vector>

#include "core/strings/mstring.h"
#include "hero/player_interface/controls/game_control.h"
#include "ui/scrapbook/igo_scrapbook.h"
#include "world/missions/quests/quest_manager.h"

class IGO3DText;
class IGO3DZoomMap;

class MissionLogLine : public IGO3DWidget {
 public:
  MissionLogLine();
  ~MissionLogLine() override;
  void BindAssets() override;
  // No frame member while `no_frame`; the highlighted line draws its on
  // member, the other lines their off member.
  void RenderMember(nglMesh* mesh, int32_t member, const matrix4x4& placement, const matrix4x4& world,
                    const mesh_instance_record* render_flags, mesh_instance_params* params) override;

  void SetTitle(mString text);
  void SetXpText(mString text);
  void SetProgressText(mString text);

  IGO3DText* title = nullptr;
  IGO3DText* xp = nullptr;
  IGO3DText* progress = nullptr;
  IGO3DText* marker = nullptr;
  uint8_t selected_style = 0;
  uint8_t highlighted = 0;
  int32_t off_member = -1;
  int32_t on_member = -1;
  uint8_t no_frame = 0;
};

class IGO3DScrapbook_MissionLog : public IGO3DScrapbookStationWidget {
 public:
  static constexpr int32_t line_count = 4;
  static constexpr uint32_t quest_filter = 0x2C;
  static constexpr float line_step = 11.5f;  // 8 units of line and 3.5 of gap
  // A held stick steps the list every frame once held this long.
  static constexpr float stick_repeat_seconds = 0.25f;
  // Where the zoom map stands while the log shows, and how long it slides.
  static constexpr float map_aside_x = -750.0f;
  static constexpr float map_slide_seconds = 1.0f;
  static constexpr const char* unlock_quest = "Surgical Strikes";

  IGO3DScrapbook_MissionLog();
  ~IGO3DScrapbook_MissionLog() override;

  void Update(float dt) override;
  void BindAssets() override;

  // The scrapbook opens: the map back in the middle, the list hidden.
  void Reset() override;
  void OnScrapbookClosed() override;
  void Activate() override;
  void Deactivate() override;
  // The pages' unlock test with the quest "Surgical Strikes".
  bool IsAvailable(bool force) const override;
  int32_t GetTitleTextId() const override { return IsAvailable(false) ? 706 : 467; }
  void OnUp() override;
  void OnDown() override;
  void OnConfirm() override;
  void OnCancel() override;
  void OnStickUp() override { OnUp(); }
  void OnStickDown() override { OnDown(); }
  mString GetPageKey() const override { return mString("MISSIONS"); }
  bool UsesStickNavigation() const override { return true; }
  // Map focus keeps the sub-page and screen buttons and the skills shortcut.
  bool IsInputBlocked() const override { return map_focus != 0; }

  // The selection, clamped to the listed quests without wrapping (-1 when
  // none), and the lines laid out around it.
  void Select(int32_t index);
  // A listed quest: its entry (its place among the quests the filter
  // passes, counted from the end of the list) and its record.
  struct ListedQuest {
    int32_t entry;
    const quest_manager::quest_record* record;
  };
  // The listed quests in display order, the series quests last, in one
  // pass over the list (the log's own buffers, kept between selections).
  const std::vector<ListedQuest>& ListQuests();
  void LayoutLines(const std::vector<ListedQuest>& order, int32_t n);
  void FillLine(const ListedQuest& quest, int32_t line, bool selected);
  void HideLines();
  void UpdatePrompts();
  // The zoom map rings the points linked to the radar's points of interest
  // that the quest names, while it is active; every other such point loses
  // its ring.
  void HighlightQuestMarkers(const std::string& quest);
  // A step of the held sticks: down first, then up.
  void RepeatHeldStick();
  // The window's first entry keeps the selection in the four lines.
  static int32_t ScrollFirst(int32_t first, int32_t selected);
  // The page flip's ends, forward or back, from the listed entries' count,
  // a page step and the log's base offset; the flip starts.
  void StartPageFlip(bool forward);
  // The progress text of a quest's two objective slots.
  static mString ProgressText(const quest_manager::quest_record* quest);
  static int32_t QuestXp(const quest_manager::quest_record* quest);

  int32_t selected = -1;
  int32_t first_visible = -1;
  // Set by the quest manager when a quest is finished: the next update
  // while the log shows lists the quests afresh.
  uint8_t refresh_pending = 0;
  MissionLogLine* lines[line_count] = {};
  float first_line_y = 0.0f;
  uint8_t map_focus = 0;
  static constexpr float flip_step = -803.0f;
  static constexpr float flip_margin = 485.0f;
  float flip_base = 0.0f;
  float flip_start = 0.0f;
  float flip_end = 0.0f;
  float flip_elapsed = 0.0f;
  uint8_t flip_active = 0;
  game_control stick_up;
  game_control stick_down;
  // The analog inputs that pan (x, y), turn and tilt the map.
  game_control map_axes[4];

 private:
  std::vector<ListedQuest> listed_;
  std::vector<ListedQuest> listed_series_;
  void leave_map_focus();
  static IGO3DZoomMap* zoom_map();
  static void slide_map(float x, float y, int32_t filter);
  // Whether the log holds the map's own input step; nothing without a map.
  static void hold_map(bool held);
};

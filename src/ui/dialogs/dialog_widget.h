#pragma once
// The in-game 3-D dialog: a panel with a title, a subtitle, a body, a
// window of five typed-out lines (mission objectives and results among them)
// and up to two options. Opened in mode 1 (a choice: left and right pick an
// option, up and down scroll the lines) or mode 2 (a script's question: no
// scrolling, no picking by direction). It pauses play unless play was
// already paused and resumes only what it paused, fades in and out over
// 0.5 s, ignores buttons while it opens and closes, raises events scripts
// wait on and leaves its result for the opener once it is closed.
//
// IGO3DPauselessDialogWidget is the one the UI root owns: its lines type on
// one after the other, each line's reward is paid out as experience orbs
// when the line has typed (all at once when the player confirms early), and
// "DIALOG_3D_RESULTS_COMPLETED" follows 1.5 s after the last line.

#include <cstdint>
#include <utility>
#include <vector>

#include "core/strings/mstring.h"
#include "ui/input/input_listener.h"
#include "ui/widgets/decay_timer.h"
#include "ui/widgets/widget.h"

class IGO3DNavButtonWidget;
class IGO3DText;
class SimpleTextNavButton;
class mission_objective_data;

// The groups a reward of `points` is paid out in: one per 20 points, the
// first carrying the remainder (20 when there is none). 45 gives 5, 20, 20.
std::vector<int32_t> reward_orb_groups(int32_t points);

// The reward totals split among lines by their weights (`values`, replaced
// in place): a line whose group flag is clear shares `first_total`, one
// whose flag is set `second_total`, each part value x total / its group's
// weight sum, truncated toward zero. All weights 0 weigh every line 1. A
// group whose weights add up to 0 gives its lines 0, and a part beyond the
// i32 range is held at its end.
void split_line_rewards(std::vector<int32_t>& values, const std::vector<bool>& groups, float first_total,
                        float second_total);

class IGO3DDialogWidget : public IGO3DWidget, public IGOGenericInputListener {
 public:
  static constexpr int32_t window_lines = 5;
  static constexpr float transition_seconds = 0.5f;
  static constexpr float input_lock_seconds = 0.25f;
  static constexpr float orb_radius = 4.0f;

  IGO3DDialogWidget();
  ~IGO3DDialogWidget() override;

  void Init() override;
  void Update(float dt) override;
  void Draw() override;
  // The shared conversation model "ui_hud_conversation": the texts and
  // prompts placed, each option's member found (Spanish and Italian use the
  // second option's wider "_alt" plate), and the parts only the
  // conversation menu shows hidden. Once per model.
  void BindAssets() override;
  // The line anchor draws the line window in its place, one line spacing
  // (x 0.01) a row; every other text as the base draws it.
  void RenderChildText(IGO3DText* text, const matrix4x4& placement, const matrix4x4& world,
                       const mesh_instance_record* render_flags, mesh_instance_params* params) override;
  // The line drawn in row k (0..4) of the window: first visible line + k,
  // or -1 when that is no line, a null one or one not shown.
  int32_t WindowLineAt(int32_t row) const;
  // Members that DrawsMember refuses are left out.
  void DrawMember(nglMesh* mesh, int32_t member, const matrix4x4& placement, const matrix4x4& world,
                  const mesh_instance_record* render_flags, mesh_instance_params* params) override;

  // Never a hidden node; an option's nodes only while that option is shown
  // and selected (its button active).
  bool DrawsMember(int32_t member) const;

  // ---- its own operations ----
  virtual void SetTitleById(int32_t text_id);
  virtual void SetTitle(const mString& text);
  virtual void SetSubtitleById(int32_t text_id);
  virtual void SetSubtitle(const char* text);
  virtual void Clear();
  // A line for an objective that is activated and displayable (flag bits 0x4
  // and 0x10): "(total) " or "(current/total) " before its text when it
  // counts, "  -" first as a sub-item, its reward unless it failed (0x1).
  virtual void AddObjective(const mission_objective_data& objective, bool sub_item);
  virtual void AddLine(const mString& text, int32_t reward, float current, float total, bool flag);
  virtual void AddTextLine(const mString& text);
  // Empty texts offer no option; a single option goes to the second button.
  virtual void SetOptionTexts(const mString& first, const mString& second);
  virtual void SetOptionText(const mString& text, bool first);
  virtual void Open(int32_t open_mode);
  virtual void Close();
  bool IsTransitionRunning() const { return transition.active != 0; }
  bool IsInputLockRunning() const { return input_lock.active != 0; }
  bool IsIdle() const { return !IsTransitionRunning() && !IsInputLockRunning(); }
  bool IsOpen() const { return IsVisible(); }
  bool IsActive() const { return active != 0; }
  void SetActive(bool on) { active = on ? 1 : 0; }
  // The selected option + 1 when an option is offered, else the result code.
  int32_t GetResult() const;
  // 1 after confirm, 0 after cancel.
  int32_t GetConfirmResult() const { return result; }
  int32_t GetSelection() const { return selected_option + 1; }
  // n from 1, clamped to the lines (an empty list leaves -1).
  void SetSelection(int32_t n);
  // To option 1 or 2 when that option is offered and not selected yet.
  bool SelectOption(int32_t n);
  void SetSpareFloat(float value) { spare_float = value; }
  // The UI root's camera back at its home pose (its model at its own
  // placement): a script may have left it at another widget's marker.
  void ResetCameraWidget();

  void ShowOption1(bool on);
  void ShowOption2(bool on);
  void SetOptionLabel1(int32_t text_id);
  void SetOptionLabel2(int32_t text_id);

  // ---- the line window ----
  // Clamped to [0, line count - 1] (-1 without lines); whether it changed.
  bool SetFirstVisibleLine(int32_t n);
  // Moves the window just enough to show line n; nothing for a line
  // outside the list.
  void ScrollToLine(int32_t n);
  // Exactly the lines of the window shown.
  void ShowLineWindow();
  // The list's per-frame step, run instead of the line-by-line reveal while
  // the list-mode byte is set: the window's lines shown and typing together.
  void UpdateLineWindow(float dt);
  // The lines of the window shown (or none), the others hidden.
  void SetLinesVisible(bool on);
  // The mission success screen's lines: the progression registry's global
  // objectives, then each stage's objectives with their sub-objectives;
  // then the running mission's two reward totals split among the lines by
  // their weights (split_line_rewards).
  void FillMissionSuccessLines();
  // Stops the line's typing and grants its reward once.
  virtual void FinishLine(int32_t i);
  bool AreAllLinesRevealed() const;
  // The reward's orb groups handed to the hero's role-playing interface
  // around the hero.
  void SpawnRewardOrbs(int32_t points);

  // ---- buttons: only while open, active and idle ----
  virtual void OnConfirm();
  virtual void OnCancel();
  void OnButton2(uint32_t) override;  // up (0x4): scroll
  void OnButton3(uint32_t) override;  // down (0x8): scroll
  void OnButton4(uint32_t) override;  // left (0x10): option 1 in mode 1
  void OnButton5(uint32_t) override;  // right (0x20): option 2 in mode 1
  void OnButton6(uint32_t) override { OnConfirm(); }
  void OnButton9(uint32_t) override { OnCancel(); }

  uint8_t was_paused = 0;
  uint8_t active = 0;
  uint8_t options_changed = 0;
  uint8_t option1_shown = 0;
  uint8_t option2_shown = 0;
  int32_t mode = 0;
  int32_t selected_option = -1;
  float spare_float = 1.0f;
  IGO3DText* title = nullptr;
  IGO3DText* subtitle = nullptr;
  std::vector<IGO3DText*> lines;
  std::vector<int32_t> line_rewards;
  std::vector<std::pair<float, float>> line_counts;
  std::vector<bool> line_flags;
  IGO3DText* body = nullptr;
  int32_t first_visible_line = -1;
  // Model members never drawn, and the two members of each option's
  // button; found when the assets bind.
  std::vector<int32_t> hidden_nodes;
  // "~updown" (1080), shown with option 1, and "~confirm" (246), shown with
  // option 2; owned.
  IGO3DNavButtonWidget* scroll_prompt = nullptr;
  IGO3DNavButtonWidget* select_prompt = nullptr;
  int32_t option_members[2][2] = {{-1, -1}, {-1, -1}};
  SimpleTextNavButton* option1 = nullptr;
  SimpleTextNavButton* option2 = nullptr;
  // The text ids last given to the title and the two option labels.
  int32_t title_text_id = -1;
  int32_t option_label_ids[2] = {-1, -1};
  IGOGenericDecayTimer transition;
  IGOGenericDecayTimer input_lock;
  int32_t result = 0;
  // Chooses the pauseless dialog's per-frame line step; while it is set an
  // objective line counts nothing done.
  uint8_t list_mode = 0;

 protected:
  bool TakesButtons() const { return IsOpen() && IsActive() && IsIdle(); }
  void RevealShownLines(float dt);
  // Steps 1 to 4 of the update; true when the dialog hid itself.
  bool UpdateCommon(float dt, bool& hid);
};

class IGO3DPauselessDialogWidget : public IGO3DDialogWidget {
 public:
  static constexpr float results_delay = 1.5f;

  IGO3DPauselessDialogWidget();

  void Update(float dt) override;
  void Clear() override;
  void OnConfirm() override;
  void FinishLine(int32_t i) override;
  void RevealNextLine(float dt);

  uint8_t reveal_started = 0;
  int32_t reveal_line = -1;
  float complete_timer = 0.0f;
  uint8_t event_raised = 0;
};

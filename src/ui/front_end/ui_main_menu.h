#pragma once
// The main menu: the third front-end screen. Its entries (new game,
// continue, load game, the pad option, credits, quit), a list of the four
// save slots, yes-or-no questions and a bar of button prompts. The UI root
// activates it once start was pressed; its deactivation (StartGame) ends the
// front end so that the world load finishes and play begins.
//
// Menu states: 0 the entries; 1 the save slots; 2 the new-game question
// without progress in the profile; 3 the question before slot 0 is
// overwritten; 6 the pad option; 4 and 5 take no input.

#include <cstdint>

#include "core/strings/mstring.h"
#include "ui/front_end/ui_screens.h"

class IGO3DListBox;
class IGO3DText;
class IGO3DScrapbookSubTabPages;

class UIMainMenu : public UIScreen, public IGOGenericInputListener {
 public:
  enum : int32_t {
    state_entries = 0,
    state_slots = 1,
    state_new_game_no_progress = 2,
    state_overwrite_slot_0 = 3,
    state_pad_option = 6,
  };
  // Text ids of the entries.
  static constexpr int32_t text_new_game = 2490, text_continue = 2491, text_load = 2493, text_pad_option = 384,
                           text_credits = 351, text_quit = 3520;
  // A confirm within this long of the last accepted one is dropped.
  static constexpr float confirm_interval = 0.5f;
  // A storage wait longer than this shows the long-wait line.
  static constexpr float long_wait_seconds = 15.0f;

  UIMainMenu();
  ~UIMainMenu() override;

  // Hidden, the prompt text hidden, the backdrop very dark grey.
  void Init() override;
  void Update(float dt) override;
  // While shown: backdrop and widget; then the prompt bar.
  void Draw() override;
  void BindAssets() override;
  // The answers stand just below the last line of the question: their
  // placement is moved down by AnswerOffsetY; every other text draws as the
  // widget places it.
  void RenderChildText(IGO3DText* text, const matrix4x4& placement, const matrix4x4& world,
                       const mesh_instance_record* render_flags, mesh_instance_params* params) override;
  // (lines of the prompt text) x (its line height) x -0.01 - 0.15; -0.15
  // without a prompt text.
  float AnswerOffsetY() const;
  // Shown and unarmed, a slot scan when the slots were never scanned, state
  // 0 on entry 0 with the choice on 1, the prompts rebuilt.
  void Activate() override;
  // Hidden and finished; the online presence is told where the game goes.
  void Deactivate() override;
  void StartGame() { Deactivate(); }

  void OnConfirm();
  void OnCancel();
  void ScrollUp();
  void ScrollDown();
  void OnButton1(uint32_t) override { OnConfirm(); }  // start confirms too
  void OnButton2(uint32_t) override { ScrollUp(); }    // ui_button_menu_up
  void OnButton3(uint32_t) override { ScrollDown(); }  // ui_button_menu_down
  void OnButton6(uint32_t) override { OnConfirm(); }
  void OnButton9(uint32_t) override { OnCancel(); }

  // The entries for the player's device: five for the keyboard (no pad
  // option), six for a pad or no device at all.
  void FillEntries();
  // The prompt bar for the state.
  void UpdatePrompts();
  void ResetPromptsAndEntries() {
    UpdatePrompts();
    FillEntries();
  }

  void SetEntryText(int32_t index, mString text);
  void SetEntryTextById(int32_t index, int32_t text_id);
  // Row `slot` of the save-slot list: its name (944 for slot 0, 945 with the
  // number for the others), a blank, then the date of a save that loads or
  // 613 for a slot in use.
  void RefreshSaveSlotRow(uint32_t slot);
  // "(m/d/yyyy h:mm)" of the slot's save; empty without a record.
  mString SaveSlotDateLabel(uint32_t slot) const;
  bool AnySaveExists() const;
  // Text 3519 with its trailing "..." as 0 to 3 dots: the whole half
  // seconds of the storage wait past 15 s, modulo 4.
  mString LongWaitText() const;
  void PlayCredits();
  // The last entry the cursor reaches (4 in the short list, else 5).
  int32_t LastEntry() const { return short_list ? 4 : 5; }

  int32_t regular_backdrop = -1;
  int32_t wide_backdrop = -1;
  void* spare = nullptr;
  IGO3DListBox* entries = nullptr;
  IGO3DListBox* slots = nullptr;
  IGO3DText* prompt_text = nullptr;
  IGO3DListBox* answers = nullptr;
  // Seconds the storage has been busy with a request (the wait time).
  float timer = 0.0f;
  float idle_time = 0.0f;
  uint8_t finished = 0;
  uint8_t input_armed = 0;
  int32_t entry_cursor = 0;
  uint8_t byte = 0;
  int32_t choice_cursor = 0;
  uint8_t load_requested = 0;
  uint8_t short_list = 0;
  float confirm_delay = 0.0f;
  // The pause menu's prompt bar, on the menu's own layouts.
  IGO3DScrapbookSubTabPages* prompt_bar = nullptr;
  int32_t state = -1;

  // Seconds since the last movie: held at 0 while one plays; credits need
  // 0.2 s.
  static float since_movie;

 private:
  void ApplyState();
  bool load_started_ = false;
};

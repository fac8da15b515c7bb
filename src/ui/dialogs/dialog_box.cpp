#include "ui/dialogs/dialog_box.h"

#include <new>

#include "core/strings/mstring.h"
#include "core/strings/string_hash.h"
#include "hwospc/input/input_mgr.h"
#include "ui/front_end/nav_button_widget.h"
#include "ui/root/ui_game_links.h"
#include "world/missions/achievement_tracker.h"

dialog_box::dialog_box() : IGO3DWidget(compute_string_hash("ui_hud_dvx_choice")) { MakePrompts(); }

dialog_box::~dialog_box() {
  delete flip_prompt;
  delete confirm_prompt;
}

void dialog_box::MakePrompts() {
  const bool keyboard = ui_prompts_use_keyboard_face();
  auto make = [keyboard](const char* name) {
    return keyboard ? new (std::nothrow) IGO3DNavButtonWidget(name, true)
                    : new (std::nothrow) IGO3DNavButtonWidget(name);
  };
  flip_prompt = make("ui_shell_skills_nav_btn");
  confirm_prompt = make("ui_shell_skills_select_btn");
  if (flip_prompt != nullptr) {
    flip_prompt->SetPrompt(1080, mString("~updown"));
    flip_prompt->SetPosition2D(-40.0f, 3.0f);
  }
  if (confirm_prompt != nullptr) {
    confirm_prompt->SetPrompt(246, mString("~confirm"));
    confirm_prompt->SetPosition2D(-10.0f, 3.0f);
  }
}

void dialog_box::RebuildPrompts() {
  if (g_input_mgr == nullptr) return;
  delete flip_prompt;
  delete confirm_prompt;
  flip_prompt = confirm_prompt = nullptr;
  MakePrompts();
}

void dialog_box::Begin(bool freeze) {
  active = 1;
  decided = 0;
  black = 0;
  froze_hero = freeze ? 1 : 0;
  if (freeze) {
    ui_game_links().set_hero_frozen(true);
    ++freeze_count;
  }
  start_delay = start_frames;
  time_open = 0.0f;
  SetVisible(true);
}

void dialog_box::Finish() {
  active = 0;
  SetVisible(false);
  if (froze_hero != 0) release_countdown = release_frames;
}

void dialog_box::Toggle() {
  if (decided != 0 || start_delay > 0 || toggling != 0) return;
  black = black != 0 ? 0 : 1;
  toggle_elapsed = 0.0f;
  toggling = 1;
}

void dialog_box::Confirm() {
  if (start_delay > 0 || decided != 0 || time_open < confirm_delay) return;
  decided = 1;
  if (achievement_tracker* t = achievement_tracker::existing()) t->award(black != 0 ? black_achievement : red_achievement);
}

void dialog_box::Update(float dt) {
  if (toggling != 0) {
    toggle_elapsed += dt;
    if (toggle_elapsed > toggle_time) toggling = 0;
  }
  if (release_countdown == 1) {
    for (; freeze_count > 0; --freeze_count) ui_game_links().set_hero_frozen(false);
    release_countdown = 0;
  } else if (release_countdown > 1) {
    --release_countdown;
  }
  time_open += dt;
  if (active != 0) {
    ProcessInput();
    if (start_delay > 0) --start_delay;
  }
}

void dialog_box::Draw() {
  if (active == 0) return;
  IGO3DWidget::Draw();
  for (IGO3DNavButtonWidget* p : {flip_prompt, confirm_prompt})
    if (p != nullptr) p->Draw();
}

void dialog_box::BindAssets() {
  IGO3DWidget::BindAssets();
  static const char* const names[14] = {
      "HUD_choice_red_bg",     "HUD_choice_black_bg",   "ui_hud_dvx_b_off", "ui_hud_dvx_b_off_back",
      "ui_hud_dvx_b_on",       "ui_hud_dvx_b_shutter_L", "ui_hud_dvx_b_hive", "ui_hud_dvx_b_on_back",
      "ui_hud_dvx_r_off",      "ui_hud_dvx_r_off_back", "ui_hud_dvx_r_on",  "ui_hud_dvx_r_shutter_L",
      "ui_hud_dvx_r_hive",     "ui_hud_dvx_r_on_back"};
  red_bg = FindMemberIndex(compute_string_hash(names[0]));
  black_bg = FindMemberIndex(compute_string_hash(names[1]));
  for (int i = 0; i < 12; ++i) side_members[i] = FindMemberIndex(compute_string_hash(names[2 + i]));
}

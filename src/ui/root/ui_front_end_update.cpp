// The UI root's frame: the pad-loss pause, the pause and skills buttons, the
// respawn dialog, the members' updates and the screen-state machine, and the
// mode operations that move the screen state from outside.

#include <cstdint>

#include "core/base/stub_log.h"
#include "entity/model/entity_names.h"
#include "audio/game_sound.h"
#include "entity/model/services/game_state.h"
#include "hwospc/input/devices/input_device.h"
#include "hwospc/input/input_mgr.h"
#include "ui/front_end.h"
#include "ui/front_end/nav_button_widget.h"
#include "ui/hud/gauges/agility_gauge.h"
#include "ui/hud/background_effects.h"
#include "ui/hud/meters/boss_meters.h"
#include "ui/hud/meters/buddy_summon.h"
#include "ui/hud/hud_support.h"
#include "ui/hud/meters/combo_meter.h"
#include "ui/hud/gauges/distance_gauge.h"
#include "ui/hud/meters/enemy_health.h"
#include "ui/hud/prompts/face_buttons.h"
#include "ui/hud/meters/hero_portrait.h"
#include "ui/hud/meters/hud_meters.h"
#include "ui/hud/prompts/hud_notices.h"
#include "ui/hud/prompts/objective_text.h"
#include "ui/hud/gauges/timer_widget.h"
#include "ui/hud/hud_senses.h"
#include "ui/scrapbook/igo_scrapbook.h"
#include "ui/radar/igo_radar_widget.h"
#include "ui/scrapbook/igo_scrapbook.h"
#include "ui/root/ui_front_end.h"
#include "ui/trackers/button_tips.h"
#include "ui/trackers/entity_tracker.h"
#include "ui/zoommap/igo_zoom_map.h"

#include "ui/root/ui_game_links.h"
#include "ui/dialogs/conversation_menu.h"
#include "ui/dialogs/dialog_box.h"
#include "ui/dialogs/dialog_widget.h"
#include "ui/dialogs/message_box.h"
#include "ui/root/ui_members.h"
#include "ui/widgets/scene/camera_widget.h"
#include "ui/widgets/script_widget.h"
#include "ui/widgets/widget_records.h"
#include "world/missions/cutscenes/toa_cutscene.h"
#include "world/missions/mission_manager.h"
#include "world/streaming/regions/region.h"

namespace {

// The game flow's front-end state.
constexpr int32_t flow_state_front_end = 12;
// The pad's lost indicator: 1.0 after a failed poll.
constexpr uint32_t pad_lost_control = 24;

input_device* current_device() {
  if (g_input_mgr == nullptr) return nullptr;
  input_device* d = g_input_mgr->get_device(input_mgr::pad_device);
  return d != nullptr ? d : g_input_mgr->get_device(input_mgr::keyboard_device);
}

bool cut_scene_playing() { return g_game_state.cut_scene_playing; }
bool toa_cutscene_running() {
  static const toa_cutscene* const runner = toa_cutscene::instance();
  return runner->is_running();
}

bool mission_running() { return g_mission_manager != nullptr && g_mission_manager->is_in_mission(); }

}  // namespace

void UIFrontEnd::CheckPause(uint32_t) { CheckControllerPause(); }

void UIFrontEnd::LateUpdate() {
  CheckControllerPause();
  if (entity_trackers != nullptr) entity_trackers->place_on_screen();
  // TODO(ui): the zoom map's late step belongs here; it acts only while the
  // map is open, and what it does then is not known. The face buttons' late
  // step does nothing.
  if (button_tips != nullptr) {
    button_tips->Update(0.0f);
    if (auto* tips = dynamic_cast<IGO3DButtonTips*>(button_tips)) tips->UpdateLineChecks();
  }
}

void UIFrontEnd::CollectUpdateOrder() {
  // The optional HUD members in their update order, in five runs between
  // the members updated on their own; the null ones (classes still to
  // come, or a failed allocation) are left out once here rather than
  // tested every frame.
  IGO3DWidget* const runs[5][8] = {
      {special_meter},
      {mission_text, hint_text, combo_meter, hero_health, hero_portrait, mission_meter, distance_gauge},
      {district_marker, unlock_message, combo_move_tracker, combo_counter, hint_message, mem_card_message, timer},
      {agility_test, save_dialog, message_dialog, controller_dialog, save_indicator},
      {saving_screen, text_sample, camera},
  };
  for (int run = 0; run < 5; ++run) {
    update_order_[run].clear();
    for (IGO3DWidget* w : runs[run])
      if (w != nullptr) update_order_[run].push_back(w);
  }
}

int8_t UIFrontEnd::ReadPadPresence() const {
  // Without an input manager (tools, tests of other areas) there is no pad
  // to lose; a keyboard in use has none either. Both keep what was known.
  if (g_input_mgr == nullptr) return pad_present_;
  input_device* pad = g_input_mgr->get_device(input_mgr::pad_device);
  if (pad == nullptr) {
    input_device* keyboard = g_input_mgr->get_device(input_mgr::keyboard_device);
    if (keyboard != nullptr && keyboard->is_keyboard()) return pad_present_;
    return 0;
  }
  if (pad->is_keyboard()) return pad_present_;
  return pad->get_value(0, pad_lost_control) == 0.0f ? 1 : 0;
}

bool UIFrontEnd::PollPadConnection() {
  const int8_t was = pad_present_;
  pad_present_ = ReadPadPresence();
  return pad_present_ != was;
}

void UIFrontEnd::CheckControllerPause() {
  // Once per frame: a second call in the same frame (CheckPause from
  // elsewhere) would reset the device and open the book again.
  if (pause_checked_frame_ == frame_number_) return;
  pause_checked_frame_ = frame_number_;
  // The common frame: the pad was there and still is, so whatever the
  // blockers say nothing would change. Skipping them here keeps the game's
  // answers out of every frame of play.
  if (pad_present_ == 1 && ReadPadPresence() == 1) return;
  const ui_game_services& game = ui_game_links();
  if (game.scene_anim_active() && !(game.hero_has_player_interface() && !game.hero_pause_blocked())) return;
  if (loading_screen->Shows() || cut_scene_playing() || toa_cutscene_running() || game.pause_disabled())
    return;
  if (objectives_dialog->IsVisible() && !objectives_dialog->IsActive()) return;
  if (pad_present_ < 0) pad_present_ = 1;
  const bool changed = PollPadConnection();
  if (pad_present_ == 0) {
    if (input_device* d = current_device()) g_input_mgr->reset_device_state(d);
    scrapbook->Open(0);
    scrapbook->SelectTabPage(2, 1, 0);
    if (!game_paused()) game.pause();
  }
  if (changed && pad_present_ == 1) {
    scrapbook->Close();
    if (game_paused()) game.unpause();
  }
}

void UIFrontEnd::HandlePauseButtons() {
  const bool pause_pressed = pause_control.is_pressed_enabled();
  const bool skills_pressed = skills_control.is_pressed_enabled();
  // Neither button pressed is the common frame: nothing else is asked.
  if (!pause_pressed && !skills_pressed) return;
  const ui_game_services& game = ui_game_links();
  if (game.game_flow_state() == flow_state_front_end) return;
  if (game.scene_anim_active() && (!game.hero_has_player_interface() || game.hero_pause_blocked())) return;
  if (zoom_map != nullptr && zoom_map->IsShowing()) return;
  if (loading_screen->Shows()) return;
  if (game.hero_exists() && game.hero_dead()) return;
  if (objectives_dialog->IsVisible()) return;
  if (cut_scene_playing() && toa_cutscene_running()) return;
  if (game.animated_camera_on()) return;
  if (game.combat_pause_blocked()) return;
  if (conversation_menu->IsActive()) return;
  // A choice dialog blocks both while it is active: one that has taken its
  // answer and is closing no longer does.
  if (ChoiceDialogActive()) return;
  // The book itself refuses while a modal dialog shows, the storage is busy
  // or code outside it has blocked it: a press then is dropped.
  if (!scrapbook->CanOpen()) return;
  if (pause_pressed) {
    scrapbook->Open(0);
  } else if (scrapbook->SkillsPageAvailable(0)) {
    scrapbook->Open(0);
    scrapbook->ResetPages();
    scrapbook->SelectTabPage(1, 1, 0);
    scrapbook->SelectSkillsSubPage(0);
  }
}

void UIFrontEnd::OnHeroFadedOut() {
  if (respawn_dialog_open) return;
  if (g_mission_manager != nullptr) {
    const int32_t state = g_mission_manager->get_state();
    if (state == ms_failure_dialog_open || state == ms_failure_dialog_wait) return;
    if ((g_mission_manager->flags & mf_show_failure_dialog) != 0) return;
  }
  const ui_game_services& game = ui_game_links();
  if (game.scene_anim_active()) {
    faded_out_deferred = 1;
    return;
  }
  faded_out_deferred = 0;
  if (mission_running()) {
    g_mission_manager->end_mission(false, false);
    return;
  }
  if (!game.call_script_function("clean_up_random_details(num)", 0.0f))
    stub_call("UIFrontEnd::OnHeroFadedOut", "no clean_up_random_details(num)");
  if (mission_running() || !loading_screen->hold) loading_screen->HideNow();
  objectives_dialog->Clear();
  objectives_dialog->SetSubtitle("");
  objectives_dialog->SetTitleById(3234);
  objectives_dialog->SetOptionLabel2(410);
  objectives_dialog->ShowOption2(true);
  objectives_dialog->ShowOption1(false);
  objectives_dialog->Open(2);
  respawn_dialog_open = 1;
}

bool UIFrontEnd::RespawnHero() {
  stub_call("UIFrontEnd::RespawnHero");
  const ui_game_services& game = ui_game_links();
  if (g_mission_manager != nullptr) g_mission_manager->end_mission(false, false);
  game.hero_respawn_interface();
  // The restart check finds where he comes back (the spot before the
  // nearest quest giver, else the level's hero start); the mission
  // manager's next frames move him there under the black screen.
  if (g_mission_manager != nullptr) g_mission_manager->request_hero_start_restart();
  game.respawn_world_reset();
  loading_screen->BlackscreenOn(0.0f, false, 0, false, false, 45.0f);
  game.hero_restore_hit_points();
  return true;
}

void UIFrontEnd::Update(float dt) {
  ++frame_number_;
  // The steps are recorded while the frame trace is on; read once a frame.
  const bool trace = frame_trace_on();
  auto step = [trace](const char* name) {
    if (trace) stub_call(name);
  };
  step("UIFrontEnd::CheckControllerPause");
  CheckControllerPause();
  step("UIFrontEnd::UpdateControls");
  pause_control.update(dt, false, false);
  skills_control.update(dt, false, false);
  step("UIFrontEnd::HandlePauseButtons");
  HandlePauseButtons();
  if (faded_out_deferred) {
    OnHeroFadedOut();
    return;
  }
  if (respawn_dialog_open && !objectives_dialog->IsVisible()) {
    respawn_dialog_open = 0;
    RespawnHero();
    return;
  }
  step("entity_tracker_table::update");
  if (entity_trackers != nullptr) entity_trackers->update(dt);
  step("UIFrontEnd::UpdateRegisteredWidgets");
  for (IGO3DWidget* w : registered_widgets)
    if (w != nullptr) w->Update(dt);
  if (radar != nullptr) radar->UpdateFogMarkers(dt);

  ShowDistrictOnEntry();
  step("UIFrontEnd::UpdateMembers");
  if (letterbox != nullptr) letterbox->Update(dt);
  for (IGO3DWidget* w : update_order_[0]) w->Update(dt);
  // The pedestrian warning is a screen quad, not a widget.
  if (ped_warning != nullptr) ped_warning->Update(dt);
  if (ally_summon != nullptr) ally_summon->Update(dt);
  if (enemy_health != nullptr) enemy_health->Update(dt);
  UpdateAllyHealth(dt);
  for (IGO3DWidget* w : update_order_[1]) w->Update(dt);
  if (boss_meters != nullptr) boss_meters->Update(dt);
  if (!scrapbook->IsOpen()) objectives_dialog->Update(dt);
  for (IGO3DWidget* w : update_order_[2]) w->Update(dt);
  if (radar != nullptr) radar->Update(dt);
  for (IGO3DWidget* w : update_order_[3]) w->Update(dt);
  // The prompt bar is not a widget; it runs after the run it stood in.
  if (nav_bar != nullptr) nav_bar->Update(dt);
  if (face_buttons != nullptr) face_buttons->Update(dt);
  scrapbook->Update(dt);
  if (zoom_map != nullptr) zoom_map->Update(dt);
  loading_screen->Update(dt);
  for (IGO3DWidget* w : update_order_[4]) w->Update(dt);
  conversation_menu->Update(dt);

  step("UIFrontEnd::UpdateAnnouncements");
  if (announcements != nullptr) {
    const float width = announcements->box != nullptr ? announcements->box->GetBoxWidth() : 0.0f;
    if (ui_aspect_factor() != 1.0f && width != 470.0f) announcements->SetBoxWidth(470.0f);
    announcements->Update(dt);
  }
  step("UIFrontEnd::UpdateChoiceDialog");
  if (choice_dialog != nullptr) {
    choice_dialog->Update(dt);
    // A finished choice goes once it has released the hero.
    auto* box = dynamic_cast<dialog_box*>(choice_dialog);
    if (box != nullptr && box->active == 0 && box->release_countdown == 0 && box->freeze_count == 0) {
      delete choice_dialog;
      choice_dialog = nullptr;
    }
  }
  step("UIFrontEnd::UpdateScriptWidgets");
  // The lock is taken only while scripts have made widgets: most frames of
  // play have none, and the count is kept under the lock by the lists'
  // operations.
  if (script_widget_count.load(std::memory_order_acquire) != 0) {
    recursive_lock_guard guard(&widget_list_lock());
    for (IGO3DWidget* w : script_widgets)
      if (w != nullptr && w->IsVisible()) w->Update(dt);
    UpdateMissionTextQueue(dt);
    UpdateHintTextQueue(dt);
  }
  step("UIFrontEnd::StepScreenState");
  StepScreenState(dt);
}

bool UIFrontEnd::IsHudWanted() const {
  return g_ui_senses_hud_force || ui_game_links().hero_has_player_interface();
}

void UIFrontEnd::StepScreenState(float dt) {
  for (;;) {
    // A finished fade has nothing to advance (the steady frames of play).
    if (dialog_fade.active) dialog_fade.Update(dt);
    if (hud_fade.active) hud_fade.Update(dt);
    const int32_t from = ui_state;
    switch (ui_state) {
      case ui_state_rest:
        if (IsHudWanted()) {
          hud_fade.Start(0.0f, 1.0f, 0.25f);
          ui_state = ui_state_hud_fading_in;
        }
        break;
      case ui_state_hud_fading_in:
        if (!IsHudWanted())
          ui_state = ui_state_rest;
        else if (hud_fade.finished())
          ui_state = ui_state_hud;
        break;
      case ui_state_hud:
        if (!IsHudWanted()) {
          hud_fade.Start(1.0f, 0.0f, 0.25f);
          ui_state = ui_state_hud_fading_out;
        }
        break;
      case ui_state_hud_fading_out:
        if (IsHudWanted())
          ui_state = ui_state_hud;
        else if (hud_fade.finished())
          ui_state = ui_state_rest;
        break;
      case ui_state_dialog_fading_in:
        if (dialog_fade.finished()) ui_state = ui_state_dialog;
        break;
      case ui_state_dialog_fading_out:
      case ui_state_second_fading_out:
        if (dialog_fade.finished()) ui_state = ui_state_rest;
        break;
      case ui_state_second_fading_in:
        if (dialog_fade.finished()) ui_state = ui_state_second;
        break;
      case ui_state_zoom_map_wait:
        if (zoom_map == nullptr || zoom_map->open == 0) ui_state = ui_state_rest;
        break;
      case ui_state_special:
        // TODO(ui): what the special state's step does each frame is not
        // known; nothing enters the state.
        break;
      default:  // 1 and 7 stay until a mode operation moves them
        break;
    }
    if (ui_state == from) return;
    dt = 0.0f;
  }
}

void UIFrontEnd::EnterDialogState() {
  dialog_fade.Start(0.0f, 1.0f, 0.5f);
  ui_state = ui_state_dialog_fading_in;
  StepScreenState(0.0f);
}

void UIFrontEnd::LeaveDialogState() {
  dialog_fade.Start(1.0f, 0.0f, 0.5f);
  ui_state = ui_state_dialog_fading_out;
  StepScreenState(0.0f);
}

void UIFrontEnd::SetCutsceneMode(bool on, float fade, uint8_t silent) {
  if (loading_screen == nullptr) return;
  const ui_game_services& game = ui_game_links();
  if (on) {
    if (fade >= 0.1f) loading_screen->BlackscreenOn(fade, false, 0, silent != 0, false, 3.0f);
    game.position_cache_invalidate();
    ui_state = ui_state_rest;
    StepScreenState(0.0f);
    game.raise_hero_event(event_id::SENSES_EXITED);
    ++cutscene_freeze_count;
    game.set_hero_frozen(true);
    return;
  }
  if (mission_running() || !loading_screen->hold) {
    loading_screen->fading_in = 0;
    if (fade <= 0.0001f) {
      loading_screen->HideNow();
    } else {
      loading_screen->fade_time = fade;
      loading_screen->fade_elapsed = 0.0f;
      game.hero_control_blend(fade);
    }
    if (!loading_screen->suspended) sound_post_event("ui_loading_unmute");
    release_hero_freezes(loading_screen->hero_freezes);
    loading_screen->hold = 0;
    loading_screen->hint_picked = 0;
  }
  if (game_paused()) game.unpause();
  release_hero_freezes(cutscene_freeze_count);
}

void UIFrontEnd::SetLetterbox(float time, float amount) {
  if (letterbox == nullptr) return;
  if (amount > 0.0001f) {
    ui_clear_background_effect(*this);
    ui_game_links().raise_hero_event(event_id::SENSES_EXITED);
  }
  if (ui_aspect_factor() != 1.0f) amount *= 0.5f;
  letterbox->SetLetterbox(time, amount);
}

void UIFrontEnd::ResetScreenStateForMission() {
  ui_clear_background_effect(*this);
  ui_game_links().raise_hero_event(event_id::SENSES_EXITED);
  if (timer != nullptr) timer->SetVisible(false);
}

void UIFrontEnd::OnMissionTerminated() {
  ResetScreenStateForMission();
  // A mission may have hidden the radar and the meters; its end brings them
  // back.
  ShowRadar(true);
  ShowSpecialMeter(true);
}

void UIFrontEnd::ShowDistrictOnEntry() {
  region_table* table = world_region_table();
  const region* d = table != nullptr ? table->hero_district : nullptr;
  if (d == last_hero_district_) return;
  last_hero_district_ = d;
  if (d == nullptr || district_marker == nullptr) return;
  district_marker->SetTitle(d->name);
  district_marker->Play();
}

bool UIFrontEnd::ChoiceDialogActive() const {
  auto* box = dynamic_cast<const dialog_box*>(choice_dialog);
  return box != nullptr && box->active != 0;
}

void UIFrontEnd::UpdateAllyHealth(float dt) {
  if (ally_health == nullptr) return;
  // A bound ally's health is read each frame; a handle that names no entity
  // any more leaves the last value.
  float fraction = 0.0f;
  if (ally_health_entity != 0 && hud_entity_health_fraction(ally_health_entity, &fraction))
    ally_health->SetValue(fraction);
  ally_health->Update(dt);
}

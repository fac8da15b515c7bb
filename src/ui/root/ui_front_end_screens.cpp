// The UI root's front-end screen host (the legal screen, the start screen
// and the main menu), its lights, the HUD reset and its small queries.

#include <new>

#include "core/base/stub_log.h"
#include "core/debug/debug.h"
#include "core/services/profile.h"
#include "hwospc/input/input_mgr.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/meshes/ngl_lights.h"
#include "ui/dialogs/conversation_menu.h"
#include "ui/dialogs/dialog_box.h"
#include "ui/dialogs/message_box.h"
#include "ui/hud/prompts/objective_text.h"
#include "ui/dialogs/dialog_widget.h"
#include "ui/front_end.h"
#include "ui/front_end/nav_button_widget.h"
#include "ui/front_end/ui_main_menu.h"
#include "ui/front_end/ui_screens.h"
#include "ui/hud/meters/enemy_health.h"
#include "ui/hud/meters/hud_meters.h"
#include "ui/radar/igo_radar_widget.h"
#include "ui/root/ui_game_links.h"
#include "ui/scrapbook/igo_scrapbook.h"
#include "ui/loading_screen.h"
#include "ui/zoommap/igo_zoom_map.h"
#include "ui/root/ui_front_end.h"
#include "ui/root/ui_members.h"
#include "ui/widgets/scene/camera_widget.h"
#include "ui/zoommap/igo_zoom_map.h"
#include "ui/widgets/scene/light_widget.h"
#include "ui/widgets/widget_records.h"
#include "ui/zoommap/igo_zoom_map.h"
#include "world/peds/upgrades/upgrade_manager.h"

namespace {

template <class T>
T* make_screen(const char* what) {
  T* screen = new (std::nothrow) T;
  if (screen == nullptr) debug_printf("UIFrontEnd: out of memory for the %s\n", what);
  if (screen != nullptr) screen->Init();
  return screen;
}

template <class T>
void destroy(T*& p) {
  delete p;
  p = nullptr;
}

// The light flags of the UI's point lights.
constexpr uint32_t ui_point_light_flags = 0x1000000u;

}  // namespace

void UIFrontEnd::CreateScreens() {
  stub_call("UIFrontEnd::CreateScreens");
  legal_screen = nullptr;
  legal_screen = make_screen<UILegalScreen>("legal screen");
  start_screen = make_screen<UIStartScreen>("start screen");
  main_menu = make_screen<UIMainMenu>("main menu");
}

void UIFrontEnd::DestroyScreens() {
  stub_call("UIFrontEnd::DestroyScreens");
  destroy(start_screen);
  destroy(legal_screen);
  destroy(main_menu);
}

bool UIFrontEnd::UpdateFrontEnd(float dt, int32_t mode) {
  if (legal_screen != nullptr) {
    if (mode == 1) {
      legal_screen->Activate();
      legal_screen->Update(dt);
    } else {
      legal_screen->Deactivate();
    }
  }
  if (start_screen != nullptr) {
    if (mode == 3 && !start_screen->done && !start_screen->IsVisible()) start_screen->Activate();
    start_screen->Update(dt);
    const bool menu_taken = main_menu != nullptr && (main_menu->IsVisible() || main_menu->finished);
    if (start_screen->done && !menu_taken) {
      // The device that pressed start becomes the player's. The pad writes
      // its pad number as the last active device, which for pad 0 names
      // the keyboard's index; the device the start screen read start on
      // names the pad itself, so it wins when it is known.
      int32_t device = 0;
      if (g_input_mgr != nullptr) {
        g_input_mgr->set_current_device(start_screen->start_device >= 0 ? start_screen->start_device
                                                                         : g_input_mgr->last_active_device);
        device = g_input_mgr->current_device;
      }
      soap::profile::get()->set_current_controller(device);
      ui_game_links().bind_player_controls(device);
      if (main_menu != nullptr) main_menu->Activate();
    }
  }
  if (main_menu != nullptr) main_menu->Update(dt);
  const bool shown = (start_screen != nullptr && start_screen->IsVisible()) ||
                     (legal_screen != nullptr && legal_screen->IsVisible()) ||
                     (main_menu != nullptr && main_menu->IsVisible());
  return shown || mode == 2;
}

int32_t UIFrontEnd::GetLightingMode() const {
  if (scrapbook != nullptr && scrapbook->IsOpen()) return 1;
  if (objectives_dialog != nullptr && objectives_dialog->IsVisible()) return 3;
  if (ui_zoom_map_is_open() && zoom_map != nullptr) return 2;
  return 0;
}

void UIFrontEnd::AddUILights() {
  const int32_t mode = GetLightingMode();
  // The camera widget's matrix, the one the first UI scene looks through.
  const matrix4x4* view = camera != nullptr ? &camera->current : nullptr;
  for (IGO3DUILightWidget* light : lights[mode]) {
    if (light == nullptr) continue;
    const float x = light->GetX() * 0.01f, y = -(light->GetY() * 0.01f), z = light->GetDepth() * 0.01f;
    vector3d at(x, y, z);
    if (view != nullptr) {
      const auto& m = view->m;
      at = vector3d(x * m[0][0] + y * m[1][0] + z * m[2][0] + m[3][0], x * m[0][1] + y * m[1][1] + z * m[2][1] + m[3][1],
                    x * m[0][2] + y * m[1][2] + z * m[2][2] + m[3][2]);
    }
    const IGO3DWidgetParameters* p = light->parameters;
    const vector3d colour = p != nullptr ? vector3d(p->light_r, p->light_g, p->light_b) : vector3d(1.0f, 1.0f, 1.0f);
    // The far radius bounds the light; the renderer's point light keeps one.
    const float far_radius = p != nullptr ? p->light_distance_b * 0.01f : 0.0f;
    nglAddPointLight(ui_point_light_flags, at, 0, far_radius, colour);
  }
}

void UIFrontEnd::ResetHUD() {
  stub_call("UIFrontEnd::ResetHUD");
  // The objective text loses its text and its queue at once, the message box
  // its messages, and a held dialog box closes.
  if (mission_text != nullptr) mission_text->Clear(false);
  if (announcements != nullptr) announcements->ClearMessages();
  if (auto* box = dynamic_cast<dialog_box*>(choice_dialog)) box->Finish();
  // A running conversation ends as one that ended: its end event on the
  // hero, the quest manager's conversation released, the controls back
  // after the cool-down.
  if (conversation_menu != nullptr && conversation_menu->IsActive()) conversation_menu->EndConversation(true);
  if (enemy_health != nullptr) {
    // Boss mode and the script's portrait: a new mission starts without a
    // boss.
    enemy_health->boss_mode = 0;
    enemy_health->boss_icon_fixed = 0;
  }
  if (zoom_map != nullptr) {
    zoom_map->open = zoom_map->in_transition = 0;
    zoom_map->RemoveTrackerPois();
  }
  if (g_upgrade_manager != nullptr) g_upgrade_manager->count_tiers_reached();
}

void UIFrontEnd::ShowSpecialMeter(bool on) {
  if (special_meter != nullptr) special_meter->SetVisible(on);
}

void UIFrontEnd::ShowRadar(bool on) {
  if (radar != nullptr) radar->SetVisible(on);
}

void UIFrontEnd::ShowMissionMeter(bool on) {
  if (mission_meter != nullptr) mission_meter->SetVisible(on);
}

void UIFrontEnd::SetBossHealthIconEntity(uint32_t handle) {
  if (enemy_health != nullptr) enemy_health->SetBossEntity(handle);
}

void UIFrontEnd::SetGruntWidgetEnabled(bool on) {
  if (enemy_health != nullptr) enemy_health->SetGruntBarsEnabled(on);
}

void UIFrontEnd::SetBlackscreenColour(const color32& colour) {
  if (loading_screen != nullptr) loading_screen->colour = colour;
}

bool UIFrontEnd::IsSenseEffectWanted() const {
  if (g_ui_sense_effect_bytes[0] != 0 || g_ui_sense_effect_bytes[1] != 0) return true;
  uint32_t flags = 0;
  return ui_game_links().hero_state_flags(&flags) && (flags & 0x800u) != 0;
}

bool UIFrontEnd::IsBlackscreen() const { return loading_screen != nullptr && loading_screen->IsVisible(); }

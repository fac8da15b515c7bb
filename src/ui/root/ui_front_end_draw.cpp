// The overlay's draw: the front-end manager's scene, the in-game interface in
// its two orthographic scenes with the radar between them, and the members
// drawn in their fixed order under the UI condition mask.

#include <cstdint>

#include "hwospc/input/devices/input_device.h"
#include "hwospc/input/input_mgr.h"
#include "render/materials/outdoors.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/ngl/frame/ngl_scene.h"
#include "render/ngl/frame/ngl_view.h"
#include "render/ngl/meshes/ngl_lights.h"
#include "render/ngl/ngl.h"
#include "render/ngl/textures/ngl_quad.h"
#include "ui/front_end.h"
#include "ui/hud/gauges/agility_gauge.h"
#include "ui/hud/meters/boss_meters.h"
#include "ui/hud/meters/buddy_summon.h"
#include "ui/hud/meters/combo_meter.h"
#include "ui/hud/gauges/distance_gauge.h"
#include "ui/hud/meters/enemy_health.h"
#include "ui/hud/prompts/face_buttons.h"
#include "ui/hud/meters/hero_portrait.h"
#include "ui/hud/meters/hud_meters.h"
#include "ui/front_end/nav_button_widget.h"
#include "ui/front_end/ui_main_menu.h"
#include "ui/front_end/ui_screens.h"
#include "ui/hud/prompts/hud_notices.h"
#include "ui/hud/prompts/objective_text.h"
#include "ui/hud/gauges/timer_widget.h"
#include "ui/radar/igo_radar_widget.h"
#include "ui/scrapbook/igo_scrapbook.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/trackers/entity_tracker.h"
#include "ui/root/ui_game_links.h"
#include "ui/dialogs/conversation_menu.h"
#include "ui/dialogs/dialog_widget.h"
#include "ui/dialogs/message_box.h"
#include "ui/root/ui_members.h"
#include "ui/text/text.h"
#include "ui/widgets/scene/camera_widget.h"
#include "ui/widgets/script_widget.h"
#include "ui/widgets/widget.h"
#include "ui/widgets/widget_records.h"
#include "ui/zoommap/igo_zoom_map.h"
#include "world/missions/cutscenes/toa_cutscene.h"
#include "world/missions/mission_manager.h"
#include "entity/model/services/game_state.h"

namespace {

// The UI's orthographic projection: extents, near and far.
constexpr float ui_ortho_extent = 2.4f;
constexpr float ui_ortho_near = 1.0f;
constexpr float ui_ortho_far = 10000.0f;

void draw_member(IGO3DWidget* w) {
  if (w != nullptr) w->Draw();
}

bool letterbox_shows(const UIFrontEnd& ui) { return ui.letterbox != nullptr && ui.letterbox->Shows(); }

bool toa_running() { return toa_cutscene::instance()->is_running(); }

bool conversation_active(const UIFrontEnd& ui) {
  return ui.conversation_menu != nullptr && ui.conversation_menu->IsActive();
}

bool scrapbook_open(const UIFrontEnd& ui) { return ui.scrapbook != nullptr && ui.scrapbook->IsOpen(); }

}  // namespace

void FEManager::DrawIGO() {
  if (follow_window) {
    const ngl_settings& window = ngl_current_settings();
    if (window.width > 0 && window.height > 0)
      ui_set_aspect_factor(static_cast<float>(window.width) * 480.0f / static_cast<float>(window.height) / 640.0f);
  }
  if (ui != nullptr) ui->ClearQuadList();

  nglListBeginScene(0);
  nglSetSceneName("FEManager::DrawIGO");
  nglSetClearFlags(0);
  nglSetSceneStencilMode(0);
  nglSetSceneDepthMode(0);
  if (ui_game_links().world_running()) {
    if (ui != nullptr) ui->Draw();
  } else {
    // An empty child scene clears colour, depth and stencil under the
    // front-end screens.
    nglListBeginScene(0);
    nglSetSceneName("FEManager::DrawIGO");
    nglSetClearFlags(7);
    nglSetClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    nglListEndScene();
    if (ui != nullptr && front_end_active) ui->DrawFrontEnd();
  }
  if (fullscreen_quad != nullptr && cutscene_fade_started) nglListAddQuad(fullscreen_quad);
  nglListEndScene();

  if (ui != nullptr) {
    ui->DrawQuadList();
    ui->ClearQuadList();
  }
}

uint32_t UIFrontEnd::ComputeConditionMask() {
  uint32_t mask = 0;
  if (game_paused()) mask |= ui_condition_paused;
  if (ui_game_links().interface_off()) mask |= ui_condition_interface_off;
  if (ui_zoom_map_is_open()) mask |= ui_condition_zoom_map;
  if (loading_screen != nullptr && loading_screen->Shows()) mask |= ui_condition_loading;
  if (letterbox_shows(*this)) mask |= ui_condition_letterbox;
  if (objectives_dialog != nullptr && objectives_dialog->IsVisible()) mask |= ui_condition_objectives;
  condition_mask = mask;
  return mask;
}

void UIFrontEnd::DrawRegisteredWidgets() {
  if (ui_game_links().interface_off()) return;
  for (IGO3DWidget* w : registered_widgets) {
    if (w == nullptr || !w->IsVisible()) continue;
    if ((w->GetTag() & condition_mask) != 0) continue;
    w->Draw();
  }
}

namespace {

// The device the UI shows its prompts for: the pad's slot, else the
// keyboard's.
bool keyboard_in_use() {
  if (g_input_mgr == nullptr) return false;
  input_device* d = g_input_mgr->get_device(input_mgr::pad_device);
  if (d == nullptr) d = g_input_mgr->get_device(input_mgr::keyboard_device);
  return d != nullptr && d->is_keyboard();
}

bool drawn_by_the_ui(const IGO3DScriptWidget* w) { return w != nullptr && w->IsVisible() && !w->IsAttached(); }

}  // namespace

void UIFrontEnd::DrawScriptWidgets() {
  if (current_light_set != 0) return;
  recursive_lock_guard guard(&widget_list_lock());
  const bool keyboard = keyboard_in_use();
  for (IGO3DScriptWidget* w : script_widgets) {
    if (w == nullptr) continue;
    // With the keyboard a widget without texts (a pad glyph) has nothing to
    // show; texts of key names in brackets show.
    if (keyboard) {
      if (w->owned_texts.empty()) {
        w->SetVisible(false);
      } else {
        for (IGO3DText* text : w->owned_texts)
          if (text != nullptr && text->GetText().c_str()[0] == '[') text->SetVisible(true);
      }
    }
    // A carried widget is drawn by the widget that carries it.
    if (drawn_by_the_ui(w)) w->Draw();
  }
  // A widget starts with its fade shown, so a dialog that never opened would
  // hold the texts back for good: only a showing dialog's fade counts.
  const bool objectives_shown =
      objectives_dialog != nullptr && objectives_dialog->IsVisible() && objectives_dialog->fade_shown != 0;
  if ((scrapbook_open(*this) || !conversation_active(*this)) && !objectives_shown) {
    for (const std::vector<IGO3DScriptWidget*>* list : {&mission_texts, &hint_texts})
      for (IGO3DScriptWidget* w : *list)
        if (drawn_by_the_ui(w)) {
          w->Draw();
          break;
        }
  }
}

void UIFrontEnd::DrawPersistentScriptWidgets() {
  if (!ui_game_links().interface_off() || current_light_set != 0) return;
  recursive_lock_guard guard(&widget_list_lock());
  for (IGO3DScriptWidget* w : script_widgets)
    if (drawn_by_the_ui(w) && w->persistent != 0) w->Draw();
}

void UIFrontEnd::DrawHud() {
  const bool conversation = conversation_active(*this);
  if (!conversation) draw_member(button_tips);
  if (ped_warning != nullptr) ped_warning->Draw();
  if (enemy_health != nullptr) enemy_health->Draw();
  draw_member(ally_health);
  draw_member(distance_gauge);
  if (boss_meters != nullptr) boss_meters->Draw();
  draw_member(district_marker);
  draw_member(unlock_message);
  draw_member(hint_message);
  if (conversation) return;
  draw_member(ally_summon);
  draw_member(combo_meter);
  draw_member(hero_health);
  draw_member(hero_portrait);
  draw_member(special_meter);
  draw_member(mission_meter);
  draw_member(announcements);
}

void UIFrontEnd::Draw() {
  matrix4x4 identity;
  identity.set_identity();
  ui_render_background_effects();
  nglLightContext* remembered = BeginLitScene("UIFrontEnd::Draw (1)");
  DrawRegisteredWidgets();

  const bool loading = loading_screen->Shows();
  const bool interface_off = ui_game_links().interface_off();
  const bool paused = game_paused();
  const bool letterbox_on = letterbox_shows(*this);
  const bool toa = toa_running();
  if (loading) {
    loading_screen->Draw();
    if (!(loading_screen->GetAlpha() >= 1.0f)) draw_member(letterbox);
  } else {
    if (!interface_off) {
      if (!paused) {
        if (!letterbox_on && !toa) DrawHud();
        draw_member(timer);
        draw_member(agility_test);
      }
      draw_member(text_sample);
      if (pois_disabled == 0) {
        if (entity_trackers != nullptr) entity_trackers->draw_pois();
        if (g_mission_manager != nullptr) g_mission_manager->draw_map_marker();
      }
      // TODO(ui): the quest givers' own marker draw (skipped while a
      // conversation is active) and the city life's draw come here; what
      // either draws is not known.
      conversation_menu->Draw();
      draw_member(choice_dialog);
      DrawScriptWidgets();
      if (scrapbook != nullptr && !scrapbook->IsOpen()) {
        draw_member(mission_text);
        draw_member(hint_text);
      }
    }
    DrawPersistentScriptWidgets();
    const bool book_open = scrapbook_open(*this);
    if (!book_open) draw_member(letterbox);
    if (zoom_map != nullptr) zoom_map->Draw();
    if (book_open) scrapbook->Draw();
    if (!book_open) draw_member(objectives_dialog);
    draw_member(mem_card_message);
    if (face_buttons != nullptr) face_buttons->Draw();
    draw_member(saving_screen);
  }
  draw_member(camera);
  nglListEndScene();

  if (!loading && !interface_off && !paused && !letterbox_on && !toa && !conversation_active(*this))
    IGO3DRadarWidget::instance().draw();

  nglScene* second = nglListBeginScene(0);
  nglSetSceneName("UIFrontEnd::Draw (2)");
  nglSetClearFlags(0);
  nglSetSceneOrtho(ui_ortho_extent, ui_ortho_extent, ui_ortho_near, ui_ortho_far);
  nglSetSceneMatrix(identity);
  nglSetSceneStencilMode(1);
  nglSetSceneDepthMode(1);
  nglSetClearFlags(0);
  SecondSceneHook();
  nglSceneUpdateMatricesIfDirty(second);
  if (nav_bar != nullptr) nav_bar->Draw();
  for (IGO3DWidget* w : {save_dialog, message_dialog, controller_dialog, save_indicator}) draw_member(w);
  nglListEndScene();

  nglSetLightContext(remembered);
  g_igo_draw.light_set = nullptr;
  g_igo_draw.camera = nullptr;
  g_igo_draw.camera_attached_to = nullptr;
}

nglLightContext* UIFrontEnd::BeginLitScene(const char* name) {
  matrix4x4 identity;
  identity.set_identity();
  nglLightContext* remembered = nglGetLightContext();
  nglLightContext* context = nglCreateLightContext();
  nglSetLightContext(context);

  nglScene* scene = nglListBeginScene(0);
  nglSetSceneName(name);
  nglSetClearFlags(0);
  nglSetSceneOrtho(ui_ortho_extent, ui_ortho_extent, ui_ortho_near, ui_ortho_far);
  // TODO(ui): the current adjustment taken from the light set's environment
  // is not known: there is no colour-adjustment record to take.
  // The scene looks through the camera widget, which draws once this frame
  // (at the member it is attached to, or at home).
  if (camera != nullptr) {
    nglSetSceneCameraMatrix(camera->current);
    camera->draw_requested = 1;
  } else {
    nglSetSceneMatrix(identity);
  }
  nglSetSceneLightContext(context, scene);
  nglSetSceneStencilMode(1);
  nglSetSceneDepthMode(1);
  nglSetClearFlags(6);
  nglSceneUpdateMatricesIfDirty(scene);

  // Widgets take the light set and camera for their parameter blocks. A
  // draw's light set is the environment its lighting is evaluated in (the
  // scene's light context carries the lights themselves): this frame's
  // record of the current set's environment, the neutral one while that is
  // not loaded.
  const int32_t set = current_light_set >= 0 && current_light_set < 4 ? current_light_set : 0;
  g_igo_draw.light_set = environment_frame_record_get(static_cast<const Environment*>(environments[set]), false);
  g_igo_draw.camera = camera;
  g_igo_draw.camera_attached_to = camera != nullptr ? camera->attached : nullptr;

  AddUILights();
  ComputeConditionMask();
  return remembered;
}

void UIFrontEnd::DrawFrontEnd() {
  if (start_screen == nullptr) return;
  ui_render_background_effects();
  nglLightContext* remembered = BeginLitScene("UIFrontEnd::DrawFrontEnd");
  for (IGO3DWidget* w : {static_cast<IGO3DWidget*>(start_screen), static_cast<IGO3DWidget*>(legal_screen),
                         static_cast<IGO3DWidget*>(main_menu)})
    draw_member(w);
  nglListEndScene();
  nglSetLightContext(remembered);
  g_igo_draw.light_set = nullptr;
  g_igo_draw.camera = nullptr;
}

void UIFrontEnd::DrawQuadList() {
  // Nothing queues a screen quad, so the list is always empty and the pass
  // opens no scene.
  if (screen_quads.empty()) return;
}

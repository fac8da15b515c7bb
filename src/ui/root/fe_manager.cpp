/*
 * Implements the manager's life: the constructor prepares the cut-scene quad, CreateFrontEnd
 * builds the UI root, StartFrontEnd has it make its screens, and UpdateFrontEnd steps it until it
 * reports its end. Mission events come back through global callbacks that look the root up by
 * fe_ui_root(). The cut-scene quad is governed by two things together, the fade timer and the
 * cutscene_fade_started flag, and Update clears the flag once the timer is idle. Allocations are
 * checked, and a failed one is reported and leaves a null pointer.
 */
#include "ui/root/fe_manager.h"

#include <new>

#include "core/base/stub_log.h"
#include "core/debug/debug.h"
#include "core/strings/string_hash.h"
#include "entity/events/event_registry.h"
#include "entity/model/entity_names.h"
#include "render/ngl/dictionaries/ngl_resources.h"
#include "render/ngl/textures/ngl_quad.h"
#include "resources/packs/partitions/resource_partition.h"
#include "resources/packs/resource_context.h"
#include "ui/front_end.h"
#include "ui/root/ui_front_end.h"
#include "ui/widgets/widget_records.h"

FEManager* g_fe_manager = nullptr;

namespace {
// The resource partition of the user interface's packs.
constexpr uint32_t ui_resource_partition = 3;
}  // namespace

UIFrontEnd* fe_ui_root() { return g_fe_manager != nullptr ? g_fe_manager->ui : nullptr; }

// The position in this table is the index into both fonts and glyph_sets. Entries 0 and 3 share a
// name, so they look up the same font but still get a glyph set each.
const char* const FEManager::font_names[font_count] = {
    "i_positec",           "i_button_icons_PC",    "i_ministry_buttons",   "i_positec",
    "i_positec_reg",       "i_button_icons_PC_en", "i_button_icons_PC_fr", "i_button_icons_PC_it",
    "i_button_icons_PC_de", "i_button_icons_PC_sp",
};

IGO3DFont::IGO3DFont() {
  for (int16_t& i : child_index) i = -2;
}

FEManager::FEManager() {
  // When this fails the quad stays null, which SetCutsceneTexture tests for and the destructor's
  // delete accepts.
  fullscreen_quad = new (std::nothrow) nglQuad;
  if (fullscreen_quad == nullptr) {
    debug_printf("FEManager: could not allocate the full-screen quad\n");
    return;
  }
  nglInitQuad(fullscreen_quad);
  nglSetQuadColor(fullscreen_quad, color32(255, 255, 255, 255));
  nglSetQuadUV(fullscreen_quad, 0.0f, 0.0f, 1.0f, 1.0f);
  nglSetQuadZ(fullscreen_quad, 0.0f);
  nglSetQuadMapFlags(fullscreen_quad, 1);
  nglSetQuadBlend(fullscreen_quad, 0x6c10000u, 5);
  nglSetQuadRect(fullscreen_quad, 0.0f, 0.0f, float(virtual_screen_width()), float(virtual_screen_height()));
}

FEManager::~FEManager() {
  // The callbacks go before the root, so no mission event can arrive while it is being deleted. A
  // zero handle means the callback was never registered.
  if (mission_launched_callback != 0)
    remove_event_callbacks(mission_launched_callback, event_id::MISSION_LAUNCHED, 0);
  if (mission_terminated_callback != 0)
    remove_event_callbacks(mission_terminated_callback, event_id::MISSION_TERMINATED, 0);
  mission_launched_callback = mission_terminated_callback = 0;
  delete ui;
  ui = nullptr;
  for (IGO3DFont*& set : glyph_sets) {
    delete set;
    set = nullptr;
  }
  delete fullscreen_quad;
}

namespace {

void on_mission_launched(event*, uint32_t, uint32_t) {}

void on_mission_terminated(event*, uint32_t, uint32_t) {
  if (UIFrontEnd* root = fe_ui_root()) root->OnMissionTerminated();
}

}  // namespace

void FEManager::CreateFrontEnd() {
  // Runs even when the root already exists, so a repeated call still refreshes the aspect factor.
  ui_aspect_factor_from_device();
  if (ui != nullptr) return;
  UIFrontEnd* root = new (std::nothrow) UIFrontEnd;
  if (root == nullptr) {
    debug_printf("FEManager: could not allocate the user interface\n");
    return;
  }
  if (!root->complete()) {
    // The construction reported the member it could not make.
    delete root;
    return;
  }
  // The root is published before Init, so code that Init reaches can already find it and its zoom
  // map.
  ui = root;
  g_ui_zoom_map = ui->zoom_map;
  ui->Init();
  if (mission_launched_callback == 0)
    mission_launched_callback = add_global_event_callback(event_id::MISSION_LAUNCHED, on_mission_launched, 0, false);
  if (mission_terminated_callback == 0)
    mission_terminated_callback =
        add_global_event_callback(event_id::MISSION_TERMINATED, on_mission_terminated, 0, false);
  // Set last: OnInputDeviceChanged tests it and so leaves a root alone until Init is done.
  front_end_ready = 1;
}

void FEManager::LoadFonts() {
  if (fonts_loaded) return;
  stub_call("FEManager::LoadFonts");
  for (int i = 0; i < font_count; ++i) {
    // TODO(render): the global default font for a missing one; the renderer
    // names no default font (only its system font), so a missing font stays
    // null.
    fonts[i] = nglGetFont(compute_string_hash(font_names[i]));
    glyph_sets[i] = new (std::nothrow) IGO3DFont;
    if (glyph_sets[i] == nullptr) debug_printf("FEManager: could not allocate the glyph set of %s\n", font_names[i]);
  }
  fonts_loaded = 1;
}

void FEManager::Update(float dt) {
  // The timer steps first, so the same call that ends the fade also clears the flag: a 2 s fade
  // without delay is hidden by Update(2).
  cutscene_fade.Update(dt);
  if (!cutscene_fade.active) cutscene_fade_started = 0;
}

void FEManager::SendHideCutsceneQuadSignal() {
  // The remaining time falls below the duration only after the delay. With a 2 s fade, 1.5 s
  // remaining passes the test and hides the quad.
  if (cutscene_fade_started && cutscene_fade.active && cutscene_fade.duration > cutscene_fade.remaining)
    cutscene_fade_started = 0;
}

void FEManager::SetCutsceneTexture(const char* name) {
  if (name == nullptr) {
    HideCutscene();
    return;
  }
  if (fullscreen_quad != nullptr) nglSetQuadTexture(fullscreen_quad, nglGetTexture(compute_string_hash(name)));
}

void FEManager::ReleaseFonts() {
  if (!fonts_loaded) return;
  for (int i = 0; i < font_count; ++i) {
    // Only the pointer is dropped, because the font came from a lookup; the glyph set was
    // allocated by LoadFonts and is deleted.
    fonts[i] = nullptr;
    delete glyph_sets[i];
    glyph_sets[i] = nullptr;
  }
  fonts_loaded = 0;
}

void FEManager::StartFrontEnd() {
  stub_call("FEManager::StartFrontEnd");
  worldly_pack_slot* slot = resource_partition_first_slot(ui_resource_partition);
  // The partition lock, then the context lock (the order every taker
  // keeps); the screens' memory comes from the user interface's context.
  resource_context_scope scope(slot);
  if (ui == nullptr) return;
  // Set before the screens are made, so code run by CreateScreens already sees the front end as
  // active.
  front_end_active = 1;
  ui->CreateScreens();
}

void FEManager::UpdateFrontEnd(float dt, uint32_t mode) {
  Update(dt);
  // A missing root counts as an ended front end. The flag is tested before it is cleared, so the
  // end is logged once, not on each later frame.
  if (ui == nullptr || !ui->UpdateFrontEnd(dt, static_cast<int32_t>(mode))) {
    if (front_end_active) stub_call("FEManager::front_end_ended");
    front_end_active = 0;
    // TODO(app): the front end's end also marks the profile; what that mark
    // is, and what reads it, is not known.
  }
}

void FEManager::DisplayCutscene(float fade, float delay) {
  // Set whatever the times are: with both at 0 the timer finishes inside Start, and the quad stays
  // up until the next Update.
  cutscene_fade_started = 1;
  cutscene_fade.Start(0.0f, 1.0f, fade, delay);
}

void FEManager::OnInputDeviceChanged() {
  if (front_end_ready && ui != nullptr) ui->RebuildInputWidgets();
}

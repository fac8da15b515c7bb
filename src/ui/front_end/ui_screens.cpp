/*
 * Builds the first front-end screens on a shared base that owns a full-screen backdrop quad and
 * draws it beneath the widget's own model. Each screen is made hidden by Init, shown by Activate,
 * and ended by Deactivate, which hides it and sets done. BindAssets looks up model members by name
 * hash and stores their indices, which the legal screen then uses while drawing to pick one
 * language's title. The start screen also runs a per-frame Update for the menu music, the pulsing
 * title and the idle movies.
 */
#include "ui/front_end/ui_screens.h"

#include <cmath>
#include <new>

#include "audio/sound_banks.h"
#include "core/debug/debug.h"
#include "core/math/scalar/fast_math.h"
#include "core/options/development_option.h"
#include "core/services/online.h"
#include "core/strings/string_hash.h"
#include "render/ngl/dictionaries/ngl_resources.h"
#include "render/ngl/textures/ngl_quad.h"
#include "resources/text/language.h"
#include "ui/front_end/nav_button_widget.h"
#include "ui/input/ui_buttons.h"
#include "ui/movies/movie_manager.h"
#include "ui/root/ui_game_links.h"
#include "ui/scrapbook/ui_sounds.h"
#include "ui/loading_screen.h"
#include "ui/text/text.h"
#include "ui/widgets/widget_records.h"

namespace {

bool movie_playing() { return g_movie_manager != nullptr && g_movie_manager->state == movie_manager::state_playing; }

}  // namespace

// ---- UIScreen ----

UIScreen::UIScreen(uint32_t name_hash) : IGO3DWidget(name_hash) {
  // A failed allocation leaves this null and the screen still works, so every use of the backdrop
  // has to test it.
  backdrop = new (std::nothrow) nglQuad{};
  if (backdrop == nullptr) debug_printf("UIScreen: out of memory for the backdrop\n");
}

UIScreen::~UIScreen() {
  delete backdrop;
  backdrop = nullptr;
}

// Sets up a black, opaque quad over the whole virtual screen. Derived screens call this first and
// change the colour afterwards, since it would overwrite theirs.
void UIScreen::Init() {
  if (backdrop == nullptr) return;
  nglInitQuad(backdrop);
  nglSetQuadUV(backdrop, 0.0f, 0.0f, 1.0f, 1.0f);
  nglSetQuadZ(backdrop, 10.0f);
  nglSetQuadMapFlags(backdrop, 1);
  nglSetQuadBlend(backdrop, 0x6c10000u, 5);
  nglSetQuadRect(backdrop, 0.0f, 0.0f, float(virtual_screen_width()), float(virtual_screen_height()));
  nglSetQuadTexture(backdrop, nglGetTexture(compute_string_hash("ui_white_spc")));
  nglSetQuadColor(backdrop, color32(0, 0, 0, 255));
}

void UIScreen::Draw() {
  if (!IsVisible()) return;
  if (backdrop != nullptr) nglListAddQuad(backdrop);
  if (IsVisible()) IGO3DWidget::Draw();
}

int32_t UIScreen::FindScreenMember(const char* name) const {
  // FindMemberIndex answers -2 without a model or a conglomerate.
  return FindMemberIndex(compute_string_hash(name));
}

// ---- UIStartScreen ----

bool UIStartScreen::attract_toggle = false;

UIStartScreen::UIStartScreen() : UIScreen(compute_string_hash("ui_startscreen")) {
  title = new (std::nothrow) IGO3DText(compute_string_hash("ui_startscreen_title"));
  if (title == nullptr) debug_printf("UIStartScreen: out of memory for the title\n");
  SetTitleText();
}

UIStartScreen::~UIStartScreen() {
  // The title is owned here but also listed in free_texts by BindAssets, so it leaves the list
  // before it is deleted; otherwise the base destructors would run with a dangling pointer in it.
  free_texts.remove(title);
  delete title;
  title = nullptr;
}

// The text is picked at the moment of the call, so a later change of prompt face shows only after
// another call.
void UIStartScreen::SetTitleText() {
  if (title == nullptr) return;
  title->SetTextById(ui_prompts_use_keyboard_face() ? 3523 : 2489);
}

void UIStartScreen::Init() {
  UIScreen::Init();
  SetVisible(false);
  if (title != nullptr) title->SetVisible(false);
  if (backdrop != nullptr) nglSetQuadColor(backdrop, color32(0x11, 0x11, 0x11, 255));
}

void UIStartScreen::Activate() {
  SetVisible(true);
  // Only a request: Update retries on each call until the bank is loaded and the post succeeds,
  // then clears it.
  music_pending = 1;
}

void UIStartScreen::Deactivate() {
  SetVisible(false);
  done = 1;
}

void UIStartScreen::OnStart() {
  start_device = ui_button_device(ui_button_accept);
  Deactivate();
  idle_time = 0.0f;
  ui_sound_button_ok();
  soap::online::get()->set_value(1, 1);
  soap::online::get()->commit(0);
}

void UIStartScreen::Update(float dt) {
  // The music is started before the visibility test: start may be pressed
  // before the bank is in, and the menu music still follows it.
  if (music_pending && sound_bank_is_loaded(compute_string_hash("common_music")) &&
      ui_sound_post("mx_main_menu_loop"))
    music_pending = 0;
  if (!IsVisible()) return;
  ProcessInput();
  if (title != nullptr && !title->IsVisible()) title->SetVisible(true);
  // Drives the alpha below: 1 at 0 s, 0.5 at 1 s, 0 at 2 s and back to 1 at 4 s.
  pulse_time += dt;
  idle_time += dt;
  // A 4-second pulse that starts fully opaque.
  if (title != nullptr) title->SetAlpha(0.5f + 0.5f * std::cos(pulse_time * 0.5f * pi));
  // Idle time is held at 0 during a movie, so the full wait starts again when it ends.
  if (movie_playing()) {
    idle_time = 0.0f;
  } else if (idle_time > attract_idle_seconds) {
    ui_game_links().play_movie(attract_toggle ? "attract_2" : "attract");
    // The flag is static, so the two movies keep alternating even if the screen is created anew:
    // "attract" first, then "attract_2".
    attract_toggle = !attract_toggle;
    idle_time = 0.0f;
  }
}

// Goes straight to the widget's Draw, so the backdrop quad is not submitted for this screen.
void UIStartScreen::Draw() {
  if (IsVisible()) IGO3DWidget::Draw();
  // The busy cover of a storage that reports itself busy: the Windows
  // storage never does, so nothing more is drawn.
}

void UIStartScreen::BindAssets() {
  IGO3DWidget::BindAssets();
  regular_backdrop = FindScreenMember("screen_reg");
  wide_backdrop = FindScreenMember("screen_wide");
  if (title != nullptr) free_texts.push_back(title);
}

// ---- UILegalScreen ----

namespace {

bool skip_the_title() { return get_option_flag("RESTART_SKIP_THE_TITLE"); }

}  // namespace

UILegalScreen::UILegalScreen()
    : UIScreen(compute_string_hash(skip_the_title() ? "ui_loadingscreen" : "ui_legalscreen")) {
  // The same option picks the layout above and the extra picture here; without it loading_picture
  // is not allocated and Draw skips it.
  if (skip_the_title()) {
    loading_picture = new (std::nothrow) IGO3DWidget(compute_string_hash(loading_picture_layout(language_index_select())));
    if (loading_picture == nullptr) debug_printf("UILegalScreen: out of memory for the loading picture\n");
  }
}

UILegalScreen::~UILegalScreen() {
  delete loading_picture;
  loading_picture = nullptr;
}

void UILegalScreen::Init() {
  UIScreen::Init();
  SetVisible(false);
}

void UILegalScreen::Activate() { SetVisible(true); }

void UILegalScreen::Deactivate() {
  SetVisible(false);
  done = 1;
}

void UILegalScreen::Draw() {
  if (!IsVisible()) return;
  UIScreen::Draw();
  if (loading_picture != nullptr) loading_picture->Draw();
}

void UILegalScreen::BindAssets() {
  IGO3DWidget::BindAssets();
  title_en = FindScreenMember("title_en");
  title_fr = FindScreenMember("title_fr");
  title_it = FindScreenMember("title_it");
  title_es = FindScreenMember("title_es");
}

// Members other than the four titles are always drawn. Of the titles only the current language's
// passes, with English for any language not listed: in French, title_fr is drawn and the other
// three are dropped.
bool UILegalScreen::DrawsMember(int32_t member) const {
  if (member != title_en && member != title_fr && member != title_it && member != title_es) return true;
  int32_t own = title_en;
  switch (language_index_select()) {
    case LANGUAGE_FRENCH: own = title_fr; break;
    case LANGUAGE_SPANISH: own = title_es; break;
    case LANGUAGE_ITALIAN: own = title_it; break;
    default: break;
  }
  return member == own;
}

void UILegalScreen::DrawMember(nglMesh* mesh, int32_t member, const matrix4x4& placement, const matrix4x4& world,
                               const mesh_instance_record* render_flags, mesh_instance_params* params) {
  if (!DrawsMember(member)) return;
  IGO3DWidget::DrawMember(mesh, member, placement, world, render_flags, params);
}

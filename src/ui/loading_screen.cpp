/*
 * Covers the game with a fading screen, hint and turning logo, and takes it down once the world
 * has settled or a time-out passes. BlackscreenOn and BlackscreenOff set the direction and length
 * of a fade, and Update then moves alpha, freezes the hero at full cover and polls for the end.
 * The count in hero_freezes is shared by Update, TakenDown, Suspend and Resume, so that freezes
 * are released and repeated in equal number. A second, smaller widget at the end only follows its
 * active flag.
 */
#include "ui/loading_screen.h"

#include <cmath>
#include <cstdlib>
#include <new>

#include "audio/game_sound.h"
#include "audio/sound_banks.h"
#include "core/math/vector3d.h"
#include "core/strings/mstring.h"
#include "core/strings/string_hash.h"
#include "render/ngl/textures/ngl_quad.h"
#include "resources/text/language.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/root/ui_game_links.h"
#include "ui/root/ui_names.h"
#include "ui/scrapbook/igo_scrapbook.h"
#include "ui/text/text.h"
#include "ui/widgets/widget_records.h"
#include "world/missions/mission_manager.h"
#include "world/streaming/regions/region.h"

// The four weights belong to acts 1 to 4, and a zero keeps the row out of that act. An id may fill
// several rows, whose weights add up: 3516 has 50 + 0 + 50 = 100 in act 1 and 50 + 100 + 25 = 175
// in act 2.
const loading_hint_row loading_hint_table[loading_hint_count] = {
    {3470, {0, 100, 50, 0}},   {3471, {100, 25, 0, 0}},   {3472, {100, 25, 0, 0}},   {3473, {0, 100, 25, 0}},
    {3474, {0, 100, 25, 0}},   {3475, {100, 25, 0, 0}},   {3476, {100, 50, 0, 0}},   {3477, {100, 50, 0, 0}},
    {3478, {50, 100, 0, 0}},   {3479, {50, 100, 0, 0}},   {3480, {0, 50, 0, 0}},     {3481, {0, 50, 100, 50}},
    {3482, {0, 100, 50, 50}},  {3483, {100, 25, 0, 0}},   {3484, {0, 0, 100, 100}},  {3485, {100, 25, 0, 0}},
    {3486, {100, 50, 25, 0}},  {3487, {25, 50, 25, 0}},   {3488, {100, 25, 0, 0}},   {3489, {0, 100, 50, 0}},
    {3490, {100, 25, 0, 0}},   {3491, {50, 0, 50, 0}},    {3492, {100, 50, 0, 0}},   {3493, {0, 0, 100, 50}},
    {3494, {0, 100, 0, 0}},    {3495, {50, 25, 0, 0}},    {3496, {0, 0, 100, 0}},    {3497, {0, 0, 100, 50}},
    {3498, {0, 25, 50, 100}},  {3499, {0, 0, 100, 0}},    {3500, {50, 25, 0, 0}},    {3501, {0, 100, 50, 50}},
    {3502, {0, 0, 100, 50}},   {3503, {0, 50, 50, 50}},   {3504, {0, 0, 50, 100}},   {3505, {100, 25, 0, 0}},
    {3506, {0, 0, 50, 0}},     {3507, {0, 0, 100, 100}},  {3508, {0, 100, 50, 25}},  {3509, {0, 100, 50, 25}},
    {3510, {0, 100, 50, 25}},  {3511, {0, 100, 50, 0}},   {3512, {0, 0, 100, 100}},  {3513, {0, 0, 50, 100}},
    {3514, {50, 25, 0, 0}},    {3515, {100, 25, 0, 0}},   {3516, {50, 50, 0, 0}},    {3516, {0, 100, 50, 0}},
    {3516, {50, 25, 0, 0}},
};

// Weighted draw over the column of one act: r is reduced below the column's sum, then the rows are
// walked until their running total reaches it. In act 1 a pick of 150 passes 3471 (total 100) and
// stops at 3472 (total 200). The result 0 means no hint, which SetHintText shows as empty text.
int32_t loading_hint_pick(const loading_hint_row* rows, size_t count, int32_t act, int r) {
  if (rows == nullptr || act < 1 || act > 4) return 0;
  int32_t sum = 0;
  for (size_t i = 0; i < count; ++i)
    if (rows[i].weight[act - 1] > 0) sum += rows[i].weight[act - 1];
  // An act without a weighted hint shows none (and draws no modulo by 0).
  if (sum <= 0) return 0;
  const int32_t pick = (r < 0 ? -r : r) % sum;
  int32_t running = 0;
  for (size_t i = 0; i < count; ++i) {
    const int32_t w = rows[i].weight[act - 1];
    // Without this skip a pick of 0 in act 1 would stop at 3470, whose weight there is 0.
    if (w <= 0) continue;
    running += w;
    if (pick <= running) return rows[i].text_id;
  }
  return 0;
}

// The constructor hashes this name to make the picture widget; a language without its own case
// gets the English layout.
const char* loading_picture_layout(int32_t language) {
  switch (language) {
    case LANGUAGE_FRENCH: return "ui_loadingscreen_fr";
    case LANGUAGE_GERMAN: return "ui_loadingscreen_de";
    case LANGUAGE_SPANISH: return "ui_loadingscreen_es";
    case LANGUAGE_ITALIAN: return "ui_loadingscreen_it";
    default: return "ui_loadingscreen_en";
  }
}

IGO3DLoadingScreen::IGO3DLoadingScreen() : IGO3DWidget(ui_names().ui_loadingscreen.value) {
  // A failed allocation leaves a null pointer here, which is why the later uses of picture and
  // hint test for it.
  picture = new (std::nothrow) IGO3DWidget(compute_string_hash(loading_picture_layout(language_index_select())));
  hint = new (std::nothrow) IGO3DText(compute_string_hash("ui_loadscreen_message_text"));
  alpha = 0.0f;
  // The base's own setter: a screen made hidden has nothing to unmute.
  IGO3DWidget::SetVisible(false);
}

IGO3DLoadingScreen::~IGO3DLoadingScreen() {
  // The hint may sit in the widget's child list; the base only forgets it.
  free_texts.remove(hint);
  // The screen owns both parts, and delete accepts a null one.
  delete hint;
  delete picture;
}

void IGO3DLoadingScreen::BindAssets() {
  IGO3DWidget::BindAssets();
  logo_member = FindMemberIndex(compute_string_hash("logo"));
  regular_member = FindMemberIndex(compute_string_hash("screen_reg"));
  wide_member = FindMemberIndex(compute_string_hash("screen_wide"));
  if (hint != nullptr) {
    // Removed before it is added, so binding again leaves the hint in the list once.
    free_texts.remove(hint);
    free_texts.push_back(hint);
  }
}

// While suspended this only records the wish, and Resume applies it. The time-out timer restarts
// only when a hidden screen is asked to show, and the unmute event goes out only when a visible
// one is hidden.
void IGO3DLoadingScreen::SetVisible(bool on) {
  if (on && !IsVisible()) time_out_timer = 0.0f;
  if (suspended) {
    restore_visible = on ? 1 : 0;
    return;
  }
  const bool was_visible = IsVisible();
  IGO3DWidget::SetVisible(on);
  if (!on && was_visible) sound_post_event("ui_loading_unmute");
}

// Does nothing at all while the controller dialog is visible. Otherwise it may be called again
// over a visible screen, which restarts the fade and replaces the time-out.
void IGO3DLoadingScreen::BlackscreenOn(float fade, bool manual_off, int8_t hold_flag, bool silent, bool no_hold,
                                       float time_out_seconds) {
  UIFrontEnd* root = fe_ui_root();
  if (root != nullptr && root->controller_dialog != nullptr && root->controller_dialog->IsVisible()) return;
  fading_in = 1;
  const ui_game_services& game = ui_game_links();
  if (fade > 0.0001f) {
    fade_time = fade;
    fade_elapsed = 0.0f;
    // A visible screen fades on from where it is.
    if (!IsVisible()) SetAlpha(0.0f);
    if (!no_hold && game.hero_has_player_interface()) game.hero_control_blend(fade);
  } else {
    // A zero fade_time keeps Update out of its fade block, so on this path the hero is neither
    // frozen nor cleared of effects there.
    fade_time = 0.0f;
    fade_elapsed = 0.0f;
    SetAlpha(1.0f);
  }
  // A second call over a visible screen keeps its spinner, contents and
  // hold; `manual` once set stays until the screen goes down.
  if (!IsVisible()) {
    spinner_time = 0.0f;
    shows_extras = silent ? 0 : 1;
    hold = hold_flag != 0 ? 1 : 0;
  }
  if (!silent) sound_post_event("ui_loading_mute");
  if (manual_off) manual = 1;
  no_hero_hold = no_hold ? 1 : 0;
  // The flag keeps one hint through repeated calls; TakenDown clears it for the next showing.
  if (!hint_picked) {
    PickHint();
    hint_picked = 1;
  }
  SetVisible(true);
  // The timer is not reset for a screen already visible: after 4 seconds counted, a new time-out
  // of 10 leaves 6.
  time_out = time_out_seconds;
}

// Ends one showing by clearing the state that BlackscreenOn keeps across calls. With a fading
// BlackscreenOff it runs as the fade starts, so the hero is released before the cover has gone. A
// suspended screen posts no unmute, because hiding it in Suspend already did.
void IGO3DLoadingScreen::TakenDown() {
  if (!suspended) sound_post_event("ui_loading_unmute");
  ReleaseFreezes(false);
  hold = 0;
  manual = 0;
  hint_picked = 0;
}

// Sends one unfreeze for each freeze Update counted. Suspend keeps the count so that Resume can
// freeze the hero as many times again.
void IGO3DLoadingScreen::ReleaseFreezes(bool keep_count) {
  const ui_game_services& game = ui_game_links();
  for (int32_t i = 0; i < hero_freezes; ++i) game.set_hero_frozen(false);
  if (!keep_count) hero_freezes = 0;
}

// A held screen outside a mission stays up unless force is set; being in a mission or having no
// hold lets the call through.
void IGO3DLoadingScreen::BlackscreenOff(float fade, bool force) {
  const bool in_mission = g_mission_manager != nullptr && g_mission_manager->is_in_mission();
  if (!(in_mission || !hold || force)) return;
  fading_in = 0;
  if (fade <= 0.0001f) {
    fade_time = 0.0f;
    fade_elapsed = 0.0f;
    SetAlpha(0.0f);
    SetVisible(false);
  } else {
    fade_time = fade;
    fade_elapsed = 0.0f;
    const ui_game_services& game = ui_game_links();
    if (game.hero_has_player_interface()) game.hero_control_blend(fade);
  }
  TakenDown();
}

// Unlike BlackscreenOff, this asks neither about hold nor about a mission.
void IGO3DLoadingScreen::HideNow() {
  fading_in = 0;
  fade_time = 0.0f;
  fade_elapsed = 0.0f;
  SetAlpha(0.0f);
  SetVisible(false);
  TakenDown();
}

void IGO3DLoadingScreen::Suspend() {
  if (suspended || !IsVisible()) return;
  restore_visible = 1;
  // Must come before suspended is set, or SetVisible would only record the wish and leave the
  // screen showing.
  SetVisible(false);
  ReleaseFreezes(true);
  suspended = 1;
}

void IGO3DLoadingScreen::Resume() {
  if (!suspended) return;
  // Cleared first so that SetVisible acts again. Showing the screen also restarts its time-out.
  suspended = 0;
  SetVisible(restore_visible != 0);
  const ui_game_services& game = ui_game_links();
  for (int32_t i = 0; i < hero_freezes; ++i) game.set_hero_frozen(true);
}

// Every check must pass in the same poll; Update asks again on later frames while this answers
// false.
bool IGO3DLoadingScreen::LoadingSettled() {
  const mission_manager* m = g_mission_manager;
  // Without a mission manager there is no state to report: only the
  // time-out takes the screen down.
  if (m == nullptr || m->get_state() == ms_starting) return false;
  // In a mission, launching one, restarting one, or with a load queued the
  // world is still changing.
  if (m->is_in_mission() || m->is_launch_pending() || m->is_restarting() || m->has_queued_requests()) return false;
  if (m->get_state() == ms_launch_prepare || m->get_state() == ms_launch_load) return false;
  return sound_bank_loader_is_idle() && streamer_is_at_equilibrium();
}

// Runs in two stages: first the fade, then, for a screen that is visible and nearly opaque, the
// spinner and the reasons to take it down.
void IGO3DLoadingScreen::Update(float dt) {
  const ui_game_services& game = ui_game_links();
  if (IsVisible() && fade_time > 0.0f) {
    fade_elapsed += dt;
    if (fade_elapsed >= fade_time) {
      if (fading_in) {
        SetAlpha(1.0f);
        if (!no_hero_hold) {
          game.set_hero_frozen(true);
          // Counted beside the call so that ReleaseFreezes can undo exactly these freezes.
          ++hero_freezes;
        }
        // Nothing of the hero's effects may go on glowing behind the black.
        if (game.hero_exists()) game.clear_hero_effects();
      } else {
        if (game.hero_has_player_interface()) game.hero_control_blend(0.0f);
        SetAlpha(0.0f);
        SetVisible(false);
      }
      // Zeroing the length closes the fade block, so the freeze above happens once per completed
      // fade.
      fade_time = 0.0f;
      fade_elapsed = 0.0f;
      fading_in = 0;
    } else {
      // The alpha never moves against the fade's direction.
      const float f = fade_elapsed / fade_time;
      // If a new 2 second fade-in starts at alpha 0.6, then at 0.5 seconds f is 0.25 and alpha
      // stays 0.6; at 1.5 seconds f is 0.75 and alpha follows it.
      SetAlpha(fading_in ? std::fmin(std::fmax(alpha, f), 1.0f) : std::fmax(std::fmin(alpha, 1.0f - f), 0.0f));
    }
  }
  // The spinner and the time-out stand still until the cover is nearly opaque, so fade-in time is
  // not counted against the time-out.
  if (!IsVisible() || !(alpha > nearly_opaque)) return;
  spinner_time = std::fmod(spinner_time + dt, spinner_period);
  spinner_angle = spinner_time * spinner_speed;
  time_out_timer += dt;
  if (time_out_timer >= time_out) {
    time_out_timer = 0.0f;
    // Forced, so neither hold nor manual can keep the screen up past its time-out.
    BlackscreenOff(1.0f, true);
    return;
  }
  // A manual screen without hold is left for an explicit call or the time-out. A held one is
  // checked even when manual, and passes force because BlackscreenOff would otherwise refuse it.
  // Since spinner_time wraps, the settle test starts afresh with each period.
  if ((!manual || hold) && spinner_time >= settle_spinner_time && LoadingSettled()) BlackscreenOff(1.0f, hold != 0);
}

// The manager's act is raised by one and clamped to 1 to 4 to fit the weight columns; during a
// transition the pending act counts. Without a manager the result is act 1.
void IGO3DLoadingScreen::PickHint() {
  if (hint == nullptr) return;
  int32_t act = 0;
  if (const mission_manager* m = g_mission_manager)
    act = m->is_act_transitioning() ? m->get_pending_act() : m->get_current_act();
  act = act + 1;
  if (act > 4) act = 4;
  if (act < 1) act = 1;
  // Until every station of the pause menu opens, the hints keep to the
  // first act's.
  if (UIFrontEnd* root = fe_ui_root())
    if (root->scrapbook != nullptr && root->scrapbook->AnyStationUnavailable()) act = 1;
  SetHintText(loading_hint_pick(loading_hint_table, loading_hint_count, act, std::rand()));
}

void IGO3DLoadingScreen::SetHintText(int32_t text_id) {
  if (hint == nullptr) return;
  // Empty text replaces whatever hint an earlier showing left.
  if (text_id == 0)
    hint->SetText(mString(""));
  else
    hint->SetTextById(text_id);
}

// Scales the colour's own alpha by the fade and drops the fraction: 255 at 0.5 gives 127.
color32 IGO3DLoadingScreen::CoverColour() const {
  color32 c = colour;
  c.a = static_cast<uint8_t>(static_cast<float>(colour.a) * alpha);
  return c;
}

// The full-screen cover is queued at any alpha; the layout's members and the picture follow only
// when DrawsExtras agrees.
void IGO3DLoadingScreen::Draw() {
  if (!IsVisible()) return;
  nglQuad quad;
  nglInitQuad(&quad);
  nglSetQuadRect(&quad, 0.0f, 0.0f, static_cast<float>(virtual_screen_width()),
                 static_cast<float>(virtual_screen_height()));
  nglSetQuadColor(&quad, CoverColour());
  nglSetQuadZ(&quad, 200.0f);
  nglListAddQuad(&quad);
  if (DrawsExtras()) {
    Render3D();
    if (picture != nullptr) picture->Draw();
  }
}

// Draws one of the two screen members by aspect: the regular one at a factor of exactly 1, the
// wide one otherwise. The tests for member >= 0 keep a negative index from matching a name that
// was not found.
void IGO3DLoadingScreen::DrawMember(nglMesh* mesh, int32_t member, const matrix4x4& placement,
                                    const matrix4x4& world, const mesh_instance_record* render_flags,
                                    mesh_instance_params* params) {
  const bool square = ui_aspect_factor() == 1.0f;
  if (member >= 0 && member == regular_member && !square) return;
  if (member >= 0 && member == wide_member && square) return;
  if (member >= 0 && member == logo_member) {
    matrix4x4 spin;
    // Update advances spinner_angle, so the logo turns about the z axis while the other members
    // keep their placement.
    spin.set_rotation_about_axis(vector3d(0.0f, 0.0f, 1.0f), spinner_angle);
    matrix4x4 turned;
    matrix4x4_multiply(turned, spin, placement);
    IGO3DWidget::DrawMember(mesh, member, turned, world, render_flags, params);
    return;
  }
  IGO3DWidget::DrawMember(mesh, member, placement, world, render_flags, params);
}

IGO3DGameSavingOrLoadingScreen::IGO3DGameSavingOrLoadingScreen()
    : IGO3DWidget(compute_string_hash(layout_name)) {}

// Calls SetVisible only when the flag and the visibility differ, so a steady state causes no
// repeated calls.
void IGO3DGameSavingOrLoadingScreen::Update(float) {
  const bool shown = IsVisible();
  if (active != 0 && !shown) SetVisible(true);
  if (active == 0 && shown) SetVisible(false);
}

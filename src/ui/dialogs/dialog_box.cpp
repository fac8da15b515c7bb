/*
 * Runs the two-sided choice panel: its opening and closing, the timed flip, the one decision and
 * the drawing of the side shown. Begin resets the state and may freeze the hero; Update then moves
 * the timers on and feeds input, which arrives at Toggle and Confirm. Confirm only records the
 * decision and awards the achievement, so the box stays open until Finish is called. Update must
 * keep running after Finish, because the freeze is released there. Drawing reads the same side and
 * flip timer through SideWeight.
 */
#include "ui/dialogs/dialog_box.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/locks/recursive_lock.h"
#include "core/math/matrix4x4.h"
#include "core/math/vector3d.h"
#include "core/strings/mstring.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/ngl/frame/ngl_lists.h"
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
  // The allocation gives null when memory runs out, so both prompts are tested before use here and
  // in Draw.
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
  // Returning before the deletes keeps the present prompts in place when there is no input
  // manager.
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
    // Freezes are counted because the box can begin again before a release: two such openings
    // leave 2 here, and Update then unfreezes twice.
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

// The side changes at once and the flip only animates towards it, so Side() gives the new side
// from the first moment. A second toggle is refused until toggling is cleared.
void dialog_box::Toggle() {
  if (decided != 0 || start_delay > 0 || toggling != 0) return;
  black = black != 0 ? 0 : 1;
  toggle_elapsed = 0.0f;
  toggling = 1;
}

// The decision is set before the award and holds even without a tracker; once set, it blocks a
// second award.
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
  // This runs whether or not the box is active, since Finish has already cleared active. The
  // countdown starts at 2: the first update lowers it to 1, the second finds 1 and releases.
  if (release_countdown == 1) {
    for (; freeze_count > 0; --freeze_count) ui_game_links().set_hero_frozen(false);
    release_countdown = 0;
  } else if (release_countdown > 1) {
    --release_countdown;
  }
  time_open += dt;
  if (active != 0) {
    // Input is handled before the delay is lowered, so the first two updates see 2 and 1 and
    // ignore it; the third sees 0.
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
  // The order is fixed: two panels, six black parts, six red parts, each six in the order of the
  // part enum in DrawMember. Reordering either breaks the lookup.
  static const char* const names[14] = {
      "HUD_choice_red_bg",     "HUD_choice_black_bg",   "ui_hud_dvx_b_off", "ui_hud_dvx_b_off_back",
      "ui_hud_dvx_b_on",       "ui_hud_dvx_b_shutter_L", "ui_hud_dvx_b_hive", "ui_hud_dvx_b_on_back",
      "ui_hud_dvx_r_off",      "ui_hud_dvx_r_off_back", "ui_hud_dvx_r_on",  "ui_hud_dvx_r_shutter_L",
      "ui_hud_dvx_r_hive",     "ui_hud_dvx_r_on_back"};
  red_bg = FindMemberIndex(compute_string_hash(names[0]));
  black_bg = FindMemberIndex(compute_string_hash(names[1]));
  for (int i = 0; i < 12; ++i) side_members[i] = FindMemberIndex(compute_string_hash(names[2 + i]));
}

float dialog_box::SideWeight() const {
  if (toggling == 0) return black != 0 ? 1.0f : 0.0f;
  // At 0.1 s of the 0.25 s flip t is 0.4, giving 0.4 towards black or 0.6 towards red.
  const float t = toggle_elapsed / toggle_time;
  return std::clamp(black != 0 ? t : 1.0f - t, 0.0f, 1.0f);
}

void dialog_box::DrawTinted(nglMesh* mesh, int32_t member, const matrix4x4& placement, const matrix4x4& world,
                            const mesh_instance_record* f, mesh_instance_params* p, float a) {
  mesh_instance_params* copy = nullptr;
  {
    recursive_lock_guard guard(&render_list_lock);
    copy = frame_ptr_list_alloc();
    float* colour = copy != nullptr ? frame_float4_alloc(tint[0], tint[1], tint[2], a) : nullptr;
    if (colour != nullptr) {
      // The tint goes into a copy so that the caller's block is unchanged for whatever else is
      // drawn with it.
      if (p != nullptr) std::memcpy(copy, p, ngl_instance_params_size());
      mesh_params_set_ptr(copy, mesh_param.tint, colour);
    } else {
      // A full arena has reported itself; the plate keeps the widget's
      // own colour rather than going missing.
      copy = p;
    }
  }
  IGO3DWidget::DrawMember(mesh, member, placement, world, f, copy);
}

void dialog_box::DrawMember(nglMesh* mesh, int32_t member, const matrix4x4& placement, const matrix4x4& world,
                            const mesh_instance_record* f, mesh_instance_params* p) {
  enum part { off, off_back, on, shutter, hive, on_back };
  auto is = [this, member](bool black_side, part k) {
    // The test for member >= 0 keeps an index of -1 from matching a part that was never bound.
    return member >= 0 && member == side_members[(black_side ? 0 : 6) + k];
  };
  const bool on_black = black != 0;
  const float w = SideWeight();
  const float a = GetAlpha();
  if (member >= 0 && (member == red_bg || member == black_bg)) {
    if (member != (on_black ? black_bg : red_bg)) return;
    matrix4x4 behind;
    matrix4x4_translation(behind, vector3d(0.0f, 0.0f, 10.0f));
    matrix4x4 at;
    matrix4x4_multiply(at, behind, placement);
    IGO3DWidget::DrawMember(mesh, member, at, world, f, p);
    return;
  }
  // Both off plates show during a flip: with widget alpha 0.8 and weight 0.4 the black one gets
  // 0.48 and the red one 0.32. A plate of weight zero is not drawn.
  if (is(true, off)) {
    if (1.0f - w != 0.0f) DrawTinted(mesh, member, placement, world, f, p, a * (1.0f - w));
    return;
  }
  if (is(false, off)) {
    if (w != 0.0f) DrawTinted(mesh, member, placement, world, f, p, a * w);
    return;
  }
  // Members that no branch below names, among them the "on" parts of both sides, are drawn
  // whichever side is shown.
  bool drawn = true;
  if (is(true, off_back))
    drawn = !on_black;
  else if (is(false, off_back))
    drawn = on_black;
  else if (is(true, shutter) || is(true, hive) || is(true, on_back))
    drawn = on_black;
  else if (is(false, shutter) || is(false, hive) || is(false, on_back))
    drawn = !on_black;
  if (drawn) IGO3DWidget::DrawMember(mesh, member, placement, world, f, p);
}

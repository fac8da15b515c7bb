/*
 * Shows the HUD's passing messages and takes them away again. A call such as Show, Play or AddMove
 * makes a widget visible and starts its timer or animation; Update then turns elapsed time into an
 * alpha and hides the widget when the time is up. BindAssets loads a widget's model once and hangs
 * its text on a marker. Combo moves arrive through the hooks at the end and reach the root's
 * tracker, which shows the newest and hands earlier names to its chain list. Texts and child
 * widgets come from non-throwing allocations, so code that uses them has to allow for null.
 */
#include "ui/hud/prompts/hud_notices.h"

#include <new>
#include <string>

#include "audio/game_sound.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity_base.h"
#include "hero/interface/hero_hud.h"
#include "hero/progression/combo_move_tracker.h"
#include "resources/text/global_text_table.h"
#include "resources/text/localized_string_table.h"
#include "ui/hud/prompts/face_buttons.h"
#include "ui/hud/hud_draw.h"
#include "ui/scrapbook/igo_scrapbook.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/root/ui_game_links.h"
#include "ui/text/text_format.h"
#include "entity/model/services/game_state.h"

namespace {

IGO3DText* new_text(const char* layout) { return new (std::nothrow) IGO3DText(compute_string_hash(layout)); }

void set_text(IGO3DText* t, const mString& s) {
  if (t != nullptr) t->SetText(s);
}

// The model and the text on its marker, once: a widget that has its model
// binds nothing more.
bool bind_marker_model(IGO3DWidget& w, const char* model, IGO3DText* text, const char* marker) {
  // Set before the early return and again after LoadModel, so the flag is 1 on both ways out,
  // whatever the load does to it.
  w.assets_bound = 1;
  if (w.model != 0) return false;
  w.LoadModel(compute_string_hash(model));
  w.assets_bound = 1;
  if (text != nullptr) w.AttachTextToMarker(text, compute_string_hash(marker));
  // True says that this call tried the load, not that the load worked. IGO3DUnlockMessage relies
  // on it so as not to attach its icon again to a model it already has.
  return true;
}

// Null without a table, for a negative index and for one at or past the size: with 10 strings, 9
// is the last good index and -1 and 10 both give null. The sign is tested before the cast to
// unsigned.
const char* table_text(int32_t index) {
  const localized_string_table* table = global_text_table();
  return table != nullptr && index >= 0 && static_cast<uint32_t>(index) < table->size()
             ? table->get_string_by_index(index)
             : nullptr;
}

// The global text of a name; empty when there is none.
mString named_text(uint32_t name_hash) {
  const char* text = table_text(find_global_text_index(name_hash));
  return mString(text != nullptr ? text : "");
}

// Line n of a text as it was set (its source lines, not its wrapped
// layout: a headless run lays out no glyphs, and a move's name is one line).
mString source_line(const IGO3DText* t, int32_t n) {
  if (t == nullptr) return mString("");
  const std::string all(t->GetText().c_str());
  size_t start = 0;
  for (int32_t i = 0; i < n; ++i) {
    start = all.find('\n', start);
    if (start == std::string::npos) return mString("");
    ++start;
  }
  // On the last line find returns npos, and the count is then larger than what is left; substr
  // stops at the end of the string.
  return mString(all.substr(start, all.find('\n', start) - start).c_str());
}

// Null when the handle has no entity, the entity is no actor, or either level of the controller is
// missing. The is_actor test must precede the cast to actor.
animation_controller_handle* model_controller(const IGO3DWidget& w) {
  auto* e = static_cast<entity_base*>(entity_from_handle(w.model));
  if (e == nullptr || !e->is_actor()) return nullptr;
  animation_controller_handle* c = static_cast<actor*>(e)->anim_controller;
  return c != nullptr && c->controller != nullptr ? c : nullptr;
}

// The total includes the fade: a fade of 2 and a total of 3 leave 1 s of hold. Read the result
// through notice_fade_alpha.
void start_hold_and_fade(IGOGenericDecayTimer& t, float fade, float total) {
  // Full alpha while the remaining time is above the fade's own.
  t.Start(1.0f, 0.0f, fade, total - fade);
}

}  // namespace

// With a fade of 2 s and 2.5 s remaining this gives 1; with 1 s remaining it gives the timer's
// value, 0.5. A timer started without a hold is at its duration only at the start, so its value is
// used from then on.
float notice_fade_alpha(const IGOGenericDecayTimer& t) { return t.remaining >= t.duration ? 1.0f : t.value; }

// ---- the district flag ----

uint32_t IGO3DDistrictMarkerWidget::plays = 0;

IGO3DDistrictMarkerWidget::IGO3DDistrictMarkerWidget()
    : IGO3DWidget(compute_string_hash("district_marker")), title(new_text("district_marker_title")) {}

IGO3DDistrictMarkerWidget::~IGO3DDistrictMarkerWidget() { hud_delete_owned_text(*this, title); }

void IGO3DDistrictMarkerWidget::BindAssets() {
  assets_bound = 1;
  if (model != 0) return;
  LoadModel(compute_string_hash("ui_district_flag"));
  assets_bound = 1;
  ResetModelAnims();
  if (title != nullptr) AttachTextToMarker(title, compute_string_hash("TEXT FIELD"));
}

void IGO3DDistrictMarkerWidget::Update(float dt) {
  if (!IsVisible()) return;
  // The end of the animation is the only clock here; there is no timer. The base Update still runs
  // in the frame that hides the flag.
  if (!IsAnimPlaying()) SetVisible(false);
  IGO3DWidget::Update(dt);
}

void IGO3DDistrictMarkerWidget::Draw() {
  if (IsVisible() && model != 0 && !game_paused()) Render3D();
}

void IGO3DDistrictMarkerWidget::Play() {
  SetVisible(true);
  if (!assets_bound) BindAssets();
  // Stopped first, so a Play during a running animation starts it over.
  StopAnim();
  PlayAnim(compute_string_hash("ui_district_flag"), "ui_district_flag");
  // The speed is set after PlayAnim, on layer 0 of the model's controller. Without a controller it
  // is left alone, and the sound and the count still follow.
  if (animation_controller_handle* c = model_controller(*this)) c->set_layer_speed(0, flag_speed);
  sound_post_event("ui_district_on");
  ++plays;
}

void IGO3DDistrictMarkerWidget::SetTitle(const mString& text) { set_text(title, text); }

// ---- the unlock message ----

void IGO3DUnlockIcon::BindAssets() {
  assets_bound = 1;
  if (model != 0) return;
  LoadModel(compute_string_hash("qn_butt_upgrade"));
  assets_bound = 1;
}

IGO3DUnlockMessage::IGO3DUnlockMessage()
    : IGO3DWidget(compute_string_hash("unlock_message")),
      text(new_text("unlock_message_text")),
      icon(new (std::nothrow) IGO3DUnlockIcon()) {}

IGO3DUnlockMessage::~IGO3DUnlockMessage() {
  hud_delete_owned_text(*this, text);
  // The icon's type is a derived one, so it is passed through a base pointer. Whatever the helper
  // does to that local can't reach the member, which is therefore nulled by hand.
  IGO3DWidget* w = icon;
  hud_delete_owned_widget(*this, w);
  icon = nullptr;
}

void IGO3DUnlockMessage::BindAssets() {
  if (bind_marker_model(*this, "ui_double_marker", text, "ui_text_marker_02") && icon != nullptr)
    AttachWidgetToMarker(icon, compute_string_hash("ui_text_marker_01"));
}

void IGO3DUnlockMessage::Show(const mString& s) {
  // Running from 0 to 4 over 4 s makes the timer's value the seconds since Show, which Update uses
  // as its position in the fade.
  timer.Start(0.0f, 4.0f, 4.0f);
  SetVisible(true);
  set_text(text, s);
}

void IGO3DUnlockMessage::Update(float dt) {
  if (!IsVisible()) return;
  timer.Update(dt);
  if (!timer.active && IGO3DScrapbook::root_member != nullptr) SetVisible(false);
  const float v = timer.value;
  // The value v is in seconds: 0.25 gives alpha 0.5, 0.5 to 3 gives 1, and 3.5 gives 0.5 again.
  SetAlpha(v > 3.0f ? 1.0f - (v - 3.0f) : v > 0.5f ? 1.0f : 2.0f * v);
}

// ---- the combo move tracker ----

IGO3DComboMoveTrackerWidget::IGO3DComboMoveChainMessage::IGO3DComboMoveChainMessage()
    : IGO3DWidget(compute_string_hash("combo_move_chain")), text(new_text("combo_move_chain_text")) {}

IGO3DComboMoveTrackerWidget::IGO3DComboMoveChainMessage::~IGO3DComboMoveChainMessage() {
  hud_delete_owned_text(*this, text);
}

void IGO3DComboMoveTrackerWidget::IGO3DComboMoveChainMessage::BindAssets() {
  bind_marker_model(*this, "ui_single_marker", text, "ui_text_marker");
}

void IGO3DComboMoveTrackerWidget::IGO3DComboMoveChainMessage::ClearChain() {
  set_text(text, mString(""));
  flags &= ~1u;
  line_count = 0;
  SetVisible(false);
}

void IGO3DComboMoveTrackerWidget::IGO3DComboMoveChainMessage::AddLine(const mString& line) {
  // A chain that is already fading belongs to a finished combo, so a new move starts an empty list
  // instead of joining it.
  if (flags & 1u) ClearChain();
  mString lines = line;
  // At most two old lines are kept under the new one. They are read from the text before it is
  // replaced below, and the "..." line, at index 3, is never among them. With "Spin\nFlip\nKick"
  // shown, adding "Dive" gives "Dive\nSpin\nFlip\n...".
  const uint32_t kept = line_count < 3 ? line_count : 2;
  for (uint32_t i = 0; i < kept && text != nullptr; ++i) {
    lines += "\n";
    lines += source_line(text, static_cast<int32_t>(i));
  }
  // Older moves than three are marked, not listed.
  if (line_count == 3) lines += "\n...";
  // Stops at 3, which from then on means a full list, so each further move adds the "..." mark.
  if (line_count < 3) ++line_count;
  set_text(text, lines);
  SetAlpha(1.0f);
  SetVisible(true);
}

void IGO3DComboMoveTrackerWidget::IGO3DComboMoveChainMessage::StartFade() {
  timer.Start(1.0f, 0.0f, 1.0f);
  timer.value = 1.0f;
  // Until this bit is set Update leaves the list alone, so a chain in progress stays up however
  // long it takes.
  flags |= 1u;
}

void IGO3DComboMoveTrackerWidget::IGO3DComboMoveChainMessage::Update(float dt) {
  if (!(flags & 1u)) return;
  if (timer.active) {
    timer.Update(dt);
    SetAlpha(notice_fade_alpha(timer));
  }
  if (!timer.active) ClearChain();
}

IGO3DComboMoveTrackerWidget::IGO3DComboMoveTrackerWidget()
    : IGO3DWidget(compute_string_hash("combo_message")),
      text(new_text("combo_message_text")),
      chain(new (std::nothrow) IGO3DComboMoveChainMessage()) {}

IGO3DComboMoveTrackerWidget::~IGO3DComboMoveTrackerWidget() {
  IGO3DWidget* c = chain;
  hud_delete_owned_widget(*this, c);
  chain = nullptr;
  hud_delete_owned_text(*this, text);
}

void IGO3DComboMoveTrackerWidget::Init() {
  SetVisible(false);
  if (chain != nullptr) chain->Init();
}

void IGO3DComboMoveTrackerWidget::BindAssets() { bind_marker_model(*this, "ui_single_marker", text, "ui_text_marker"); }

void IGO3DComboMoveTrackerWidget::Flush() {
  if (chain != nullptr && text != nullptr) chain->AddLine(source_line(text, 0));
  flags &= ~points_pending;
}

void IGO3DComboMoveTrackerWidget::AddMove(uint32_t name_hash, bool fade) {
  // Must run before the new text is set, because Flush reads the name from the text on show. A
  // move that was added with a fade and has no points is not listed.
  if (flags & (points_pending | held)) Flush();
  set_text(text, named_text(name_hash));
  if (fade) {
    start_hold_and_fade(timer, 2.0f, 3.0f);
    flags &= ~held;
  } else {
    flags |= held;
  }
  SetAlpha(1.0f);
  SetVisible(true);
  flags |= showing_move;
}

void IGO3DComboMoveTrackerWidget::AddPoints(uint32_t name_hash, int32_t points) {
  // A held move is not flushed here, since the points normally belong to that same move; listing
  // it now would show it twice once the points are flushed.
  if (flags & points_pending) Flush();
  mString s = named_text(name_hash);
  s += "\n";
  s += ui_format_text("+%d Points", {points});
  set_text(text, s);
  start_hold_and_fade(timer, 2.0f, 3.0f);
  SetAlpha(1.0f);
  SetVisible(true);
  flags = (flags & ~(showing_move | held)) | points_pending;
}

void IGO3DComboMoveTrackerWidget::ChainComplete(int32_t moves, int32_t bonus) {
  // The limits are exclusive: 11 moves is the first count for the top line, 6 the first for the
  // middle one, and with 5 or fewer the bonus isn't shown.
  if (moves > 10)
    set_text(text, ui_format_text("%d Move Combo Chain\n+%d Bonus Points\nYou are Uber!", {moves, bonus}));
  else if (moves > 5)
    set_text(text, ui_format_text("%d Move Combo Chain\n+%d Bonus Points\nGreat!", {moves, bonus}));
  else
    set_text(text, ui_format_text("%d Move Combo Chain", {moves}));
  timer.Start(1.0f, 0.0f, 5.0f);
  if (chain != nullptr) chain->StartFade();
  SetAlpha(1.0f);
  SetVisible(true);
  flags |= showing_move;
}

void IGO3DComboMoveTrackerWidget::Update(float dt) {
  // A held move skips the whole block, so its timer doesn't run and it can't expire.
  if ((flags & (showing_move | points_pending)) && !(flags & held)) {
    if (timer.active) {
      timer.Update(dt);
      if (timer.active) SetAlpha(notice_fade_alpha(timer));
    }
    if (!timer.active) {
      // Flushed before the flags are cleared, so a scored move enters the chain as its own display
      // goes away.
      if (flags & points_pending) Flush();
      flags &= ~(showing_move | points_pending | held);
      SetVisible(false);
    }
  }
  // Outside the block above, because the chain fades on its own timer, also while the tracker is
  // hidden or holding a move.
  if (chain != nullptr) chain->Update(dt);
}

void IGO3DComboMoveTrackerWidget::Draw() {
  if (IsVisible()) Render3D();
  if (chain != nullptr) chain->Draw();
}

// ---- the combo counter ----

IGO3DComboCounterMessage::IGO3DComboCounterMessage()
    : IGO3DWidget(compute_string_hash("combo_counter_message")), text(new_text("combo_counter_message_text")) {}

IGO3DComboCounterMessage::~IGO3DComboCounterMessage() { hud_delete_owned_text(*this, text); }

void IGO3DComboCounterMessage::BindAssets() { bind_marker_model(*this, "ui_single_marker", text, "ui_text_marker"); }

void IGO3DComboCounterMessage::SetText(const mString& s) { set_text(text, s); }

void IGO3DComboCounterMessage::SetColor(uint32_t argb) {
  if (text != nullptr) text->SetColorPacked(argb);
}

void IGO3DComboCounterMessage::Update(float dt) {
  if (!IsVisible()) return;
  // The timer runs first and the scale is tested after it, so a pop in the frame where the fade
  // ends still keeps the counter up. Each frame with a scale above 1 restarts the 3 s, and the
  // hold counts from the last of them. A caller that shows the counter without a pop or a running
  // timer sees it hidden at the next Update.
  timer.Update(dt);
  // Popped up again: the count holds another second.
  if (GetScale() > 1.0f) start_hold_and_fade(timer, 2.0f, 3.0f);
  if (timer.active)
    SetAlpha(notice_fade_alpha(timer));
  else
    SetVisible(false);
}

// ---- the hint line ----

IGO3DHintTextMessage::IGO3DHintTextMessage()
    : IGO3DWidget(compute_string_hash("hint_text_message")), text(new_text("hint_text_message_text")) {}

IGO3DHintTextMessage::~IGO3DHintTextMessage() { hud_delete_owned_text(*this, text); }

void IGO3DHintTextMessage::BindAssets() { bind_marker_model(*this, "ui_single_marker", text, "ui_text_marker"); }

void IGO3DHintTextMessage::Show(const mString& s, float display_time) {
  SetVisible(true);
  // A copy, because the token replacement edits the string in place and the argument is const.
  mString shown = s;
  replace_button_tokens_with_key_names(shown);
  set_text(text, shown);
  if (display_time > 0.0f) {
    permanent = 0;
    // The time asked for is all hold: 3 s gives a total of 5 s, with the fade in the last 2.
    start_hold_and_fade(timer, fade_seconds, display_time + fade_seconds);
  } else {
    permanent = 1;
  }
}

void IGO3DHintTextMessage::Update(float dt) {
  if (!IsVisible()) return;
  timer.Update(dt);
  if (permanent) {
    // Show doesn't set the alpha, so this brings a permanent hint back to full when it replaces
    // one that was half faded.
    SetAlpha(1.0f);
  } else if (timer.active) {
    SetAlpha(notice_fade_alpha(timer));
  } else {
    SetVisible(false);
  }
}

// ---- the memory-card notice ----

IGO3DMemCardMessageText::IGO3DMemCardMessageText() : IGO3DText(compute_string_hash("mem_card_message_text")) {}

IGO3DMemCardMessage::IGO3DMemCardMessage()
    : IGO3DWidget(compute_string_hash("mem_card_message")), text(new (std::nothrow) IGO3DMemCardMessageText()) {}

IGO3DMemCardMessage::~IGO3DMemCardMessage() {
  IGO3DText* t = text;
  hud_delete_owned_text(*this, t);
  text = nullptr;
}

void IGO3DMemCardMessage::BindAssets() { bind_marker_model(*this, "ui_single_marker", text, "ui_text_marker"); }

void IGO3DMemCardMessage::ShowNotice317() {
  SetVisible(true);
  if (text != nullptr) text->SetTextById(notice_317);
}

void IGO3DMemCardMessage::ShowNotice316() {
  SetVisible(true);
  if (text != nullptr) text->SetTextById(notice_316);
}

void IGO3DMemCardMessage::StartTextTimer() {
  if (text == nullptr) return;
  // The value rises from 0 to 1 and Update uses 1 minus it as alpha. A notice has no time limit
  // until this is called.
  text->fade.Start(0.0f, 1.0f, 1.0f);
  text->fading = 1;
}

void IGO3DMemCardMessage::Update(float dt) {
  if (!IsVisible() || text == nullptr || !text->fading) return;
  text->fade.Update(dt);
  if (text->fade.active) {
    SetAlpha(1.0f - text->fade.value);
    return;
  }
  // Ready for the next notice.
  text->fading = 0;
  text->SetText(mString(""));
  SetVisible(false);
  // The ShowNotice methods don't touch the alpha, so without this the next notice would come up
  // nearly transparent.
  SetAlpha(1.0f);
}

// ---- the hooks ----

namespace {

// Looked up on each call, so the hooks keep no pointer to a widget that may be deleted, and do
// nothing while there is no root or tracker.
IGO3DComboMoveTrackerWidget* root_tracker() {
  UIFrontEnd* root = fe_ui_root();
  return root != nullptr ? root->combo_move_tracker : nullptr;
}

}  // namespace

void hud_notices_answer(hero_hud_services& s) {
  // A move that starts stays named until it scores or the next one starts.
  s.show_move_start = [](uint32_t name) {
    if (IGO3DComboMoveTrackerWidget* t = root_tracker()) t->AddMove(name, false);
  };
  s.show_move = [](uint32_t name, int32_t points) {
    if (IGO3DComboMoveTrackerWidget* t = root_tracker()) t->AddPoints(name, points);
  };
  s.show_combo_end = [](int32_t moves, int32_t bonus) {
    if (IGO3DComboMoveTrackerWidget* t = root_tracker()) t->ChainComplete(moves, bonus);
  };
}

/*
 * Shows button prompts as 3D glyphs, or as bracketed key names when a keyboard is the input in
 * use. The system creates a glyph for a type and returns an id, and later calls look the glyph up
 * by that id under the system's lock. Its Update deletes glyphs whose life is over, advances the
 * others and lays out the rows from their home positions; Draw then shows those past their delay.
 * face_buttons_answers fills a service table whose entries find the system anew on each call and
 * fall back to a harmless answer when there is none.
 */
#include "ui/hud/prompts/face_buttons.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <strings.h>
#include <vector>

#include "ai/civilian/carry/std_carry_inode.h"
#include "core/math/scalar/fast_math.h"
#include "core/strings/mstring.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity_base.h"
#include "hwospc/input/devices/input_device.h"
#include "hwospc/input/input_mgr.h"
#include "interfaces/manip/manip_search.h"
#include "interfaces/player/face_button_system.h"
#include "resources/text/global_text_table.h"
#include "resources/text/localized_string_table.h"
#include "ui/dialogs/conversation_menu.h"
#include "ui/scrapbook/igo_scrapbook.h"
#include "ui/root/fe_manager.h"
#include "ui/root/ui_front_end.h"
#include "ui/root/ui_game_links.h"
#include "ui/root/ui_members.h"
#include "ui/text/button_tokens.h"
#include "ui/text/text.h"
#include "world/missions/mission_manager_hooks.h"
#include "entity/model/services/game_state.h"

namespace {

// Used by two paths, the binding code in key_name_for_token and glyph type 10 in glyph_key_label,
// so that both show the same text.
constexpr int32_t right_stick_key_text = 3521;

// Indexed by glyph type, so the order is tied to token_types, key_tokens and the table in
// ButtonTest. A missing entry would be a null pointer, which the glyph's constructor reads
// through. Types 8 and 11 share a model, and RenderMember tells them apart.
const char* const glyph_names[face_button_type_count] = {
    "ui_button_xe_a",  "ui_button_xe_y",  "ui_button_xe_x",    "ui_button_xe_b",
    "ui_button_xe_lb", "ui_button_xe_rb", "ui_button_xe_lt",   "ui_button_xe_rt",
    "ui_button_xe_dpad", "ui_button_xe_leftstick", "ui_button_xe_rightstick", "ui_button_xe_dpad",
};

// The control token whose bound key names a glyph on the keyboard.
const char* const key_tokens[8] = {"~cross", "~triangle", "~square", "~circle", "~l1", "~r1", "~l2", "~r2"};

// Pairs a text token with an index into glyph_names. Several tokens may share a type: ~web,
// ~counter and ~special all give 3.
struct token_type {
  const char* token;
  int32_t type;
};
// The first two entries must stay ~confirm and ~cancel, because GlyphTypeForToken picks the
// swapped pair by position.
const token_type token_types[] = {
    {"~confirm", 0},  {"~cancel", 3},     {"~cross", 0},        {"~circle", 3},       {"~triangle", 1},
    {"~square", 2},   {"~l1", 4},         {"~r1", 5},           {"~l2", 6},           {"~r2", 7},
    {"~attack", 2},   {"~jump", 0},       {"~web", 3},          {"~counter", 3},      {"~special", 3},
    {"~gc_z", 5},     {"~interactweb", 3}, {"~swing", 7},       {"~modifier", 6},     {"~reflexes", 4},
    {"~recenter", 5}, {"~light_attack", 2}, {"~heavy_attack", 1}, {"~sprint", 6},     {"~attack_mod", 5},
    {"~interact", 11},
};

// Copies the running fade and blink so that an overlay goes with its glyph.
void copy_tweens(IGO3DWidget& to, const IGO3DWidget& from) {
  // A fade or blink field added to the widget needs a line here too, or the overlays fall out of
  // step with their glyph. The current alpha is not copied here; make_overlay sets it.
  to.fade_shown = from.fade_shown;
  to.fading_in = from.fading_in;
  to.fading_out = from.fading_out;
  to.fade_in_left = from.fade_in_left;
  to.fade_in_duration = from.fade_in_duration;
  to.fade_out_left = from.fade_out_left;
  to.fade_out_duration = from.fade_out_duration;
  to.fade_in_change = from.fade_in_change;
  to.fade_in_start = from.fade_in_start;
  to.fade_out_change = from.fade_out_change;
  to.fade_out_end = from.fade_out_end;
  to.blinking = from.blinking;
  to.blink_left = from.blink_left;
  to.blink_time = from.blink_time;
  to.blink_alpha_a = from.blink_alpha_a;
  to.blink_alpha_b = from.blink_alpha_b;
  to.blink_phase = from.blink_phase;
  to.blink_starts_on_b = from.blink_starts_on_b;
  to.blink_ends_on_b = from.blink_ends_on_b;
  to.blink_half_period = from.blink_half_period;
}

// Takes the pointer by reference and clears it, so the Remove methods may be called with no
// overlay or twice in a row.
void destroy(IGO3DWidget*& w) {
  delete w;
  w = nullptr;
}

// Finds the controller that plays the glyph's animation, or null when the model is gone, is no
// actor or has nothing on layer 0. Callers take null to mean that there is no animation to change
// or read.
animation_controller_handle* glyph_controller(const IGO3DWidget& w) {
  auto* e = static_cast<entity_base*>(entity_from_handle(w.model));
  // The cast to actor below is valid only after this test.
  if (e == nullptr || !e->is_actor()) return nullptr;
  animation_controller_handle* c = static_cast<actor*>(e)->anim_controller;
  return c != nullptr && c->controller != nullptr && c->layer_has_instance(0) ? c : nullptr;
}

}  // namespace

// Gives an empty string, not null, for a type outside the table, so callers may read the first
// character or hash the result without a check.
const char* face_button_glyph_name(int32_t type) {
  return type >= 0 && type < face_button_type_count ? glyph_names[type] : "";
}

// The whole token must match, in upper or lower case; null or an unknown token gives -1. With the
// swap on, ~confirm gives 3 and ~cancel gives 0, while ~cross stays 0 and ~circle stays 3.
int32_t GlyphTypeForToken(const char* token) {
  if (token == nullptr) return -1;
  for (const token_type& t : token_types) {
    if (strcasecmp(token, t.token) != 0) continue;
    // The swap trades only the two tokens named by their meaning.
    if (ui_confirm_swap() && (t.token == token_types[0].token || t.token == token_types[1].token))
      return t.type == 0 ? 3 : 0;
    return t.type;
  }
  return -1;
}

// Sorts an animation code into the arrow model it goes with: code 9 is in group 2, which is
// ui_button_arrow_half. Group 4 means no arrow and takes code 0 and everything outside 1..22.
int32_t face_button_arrow_group(int32_t animation) {
  if (animation >= 1 && animation <= 4) return 0;
  if (animation >= 5 && animation <= 6) return 1;
  if (animation >= 7 && animation <= 14) return 2;
  if (animation >= 15 && animation <= 22) return 3;
  return 4;
}

// Null for group 4, so a caller must test the group before it hashes the name.
const char* face_button_arrow_name(int32_t group) {
  static const char* const names[4] = {"ui_button_arrow", "ui_button_arrow_full", "ui_button_arrow_half",
                                       "ui_button_arrow_quarter"};
  return group >= 0 && group < 4 ? names[group] : nullptr;
}

// Both outputs are written in every case, with 0 for a code outside 1..22. Code 11 gives a
// rotation of half_pi and a spin of pi. Row 0 is there so that the code can index the table
// directly.
void face_button_arrow_turn(int32_t animation, float& rotation, float& spin) {
  // Index by animation code 0..22: (rotation, spin).
  static const float turns[23][2] = {
      {0, 0},        {half_pi, 0},   {-half_pi, 0}, {pi, 0},        {0, 0},        {pi, pi},
      {0, 0},        {pi, pi},       {pi, 0},       {0, pi},        {0, 0},        {half_pi, pi},
      {half_pi, 0},  {-half_pi, pi}, {-half_pi, 0}, {-half_pi, 0},  {0, pi},       {pi, 0},
      {-half_pi, pi}, {half_pi, 0},  {pi, pi},      {0, 0},         {half_pi, pi},
  };
  rotation = 0.0f;
  spin = 0.0f;
  if (animation < 1 || animation > 22) return;
  rotation = turns[animation][0];
  spin = turns[animation][1];
}

namespace {

// An absent table, an index outside it and a null entry all end as an empty string. The null test
// comes first because the size is read through the table.
mString global_text(int32_t index) {
  const localized_string_table* table = global_text_table();
  const char* text = table != nullptr && index >= 0 && static_cast<uint32_t>(index) < table->size()
                         ? table->get_string_by_index(index)
                         : nullptr;
  return mString(text != nullptr ? text : "");
}

}  // namespace

// Asks the device what is bound to the token and turns the binding code into a name. A null device
// or token gives an empty name.
mString key_name_for_token(input_device* device, const char* token) {
  mString name;
  if (device == nullptr || token == nullptr) return name;
  const int code = device->find_prompt_binding(mString(token));
  // Three codes take their name from the text table; for the others the device writes the
  // control's name into the result.
  switch (code) {
    case 12345:
      return global_text(3522);
    case 12131415:
      return global_text(right_stick_key_text);
    case 57407:
      return global_text(3524);
    default:
      device->get_control_name(name, code);
      return name;
  }
}

// Types 0 to 7 go through the token of the same index, so type 2 shows the key bound to ~square.
// Type 10 has a fixed text. The brackets are added even when no name was found.
mString glyph_key_label(int32_t type, input_device* keyboard) {
  mString name;
  if (type >= 0 && type < 8)
    name = key_name_for_token(keyboard, key_tokens[type]);
  else if (type == 10)
    name = global_text(right_stick_key_text);
  mString label("[");
  label += name;
  label += "]";
  return label;
}

namespace {

// The pad slot comes first and the keyboard slot counts only when the pad slot is empty. Nothing
// is remembered between calls, so the prompts follow a change of device.
input_device* input_in_use() {
  if (g_input_mgr == nullptr) return nullptr;
  input_device* d = g_input_mgr->get_device(input_mgr::pad_device);
  return d != nullptr ? d : g_input_mgr->get_device(input_mgr::keyboard_device);
}

}  // namespace

// False when there is no device at all, in which case Draw shows the model.
bool face_buttons_keyboard_active() {
  input_device* d = input_in_use();
  return d != nullptr && d->is_keyboard();
}

// Swaps each token that starts with "~" for the bracketed name of its key, and only while the
// keyboard is in use. If the key bound to ~cross were named Space, "Press ~cross, then" would
// become "Press [Space], then". The result tells whether the text changed; if not, it is left
// untouched.
bool replace_button_tokens_with_key_names(mString& text) {
  if (!face_buttons_keyboard_active()) return false;
  input_device* device = input_in_use();
  std::string s(text.c_str());
  bool changed = false;
  size_t at = 0;
  while ((at = s.find('~', at)) != std::string::npos) {
    // A token runs to the next space, full stop, comma or closing bracket, or to the end of the
    // text. That character is kept.
    size_t end = at + 1;
    while (end < s.size() && s[end] != ' ' && s[end] != '.' && s[end] != ',' && s[end] != ')') ++end;
    const mString name = key_name_for_token(device, s.substr(at, end - at).c_str());
    const std::string label = std::string("[") + name.c_str() + "]";
    s.replace(at, end - at, label);
    changed = true;
    // On after the label: a "~" in a key name is not a token.
    at += label.size();
  }
  if (changed) text = mString(s.c_str());
  return changed;
}

// ---- one glyph ----

IGO3DFaceButtonWidget::IGO3DFaceButtonWidget(int32_t glyph_type)
    : IGO3DWidget(0), glyph_name(compute_string_hash(face_button_glyph_name(glyph_type))), type(glyph_type) {
  // A type outside the table names no model: the glyph stays empty.
  if (face_button_glyph_name(glyph_type)[0] == 0) glyph_name = 0;
}

// The glyph owns its overlays and its key text, so they are deleted with it.
IGO3DFaceButtonWidget::~IGO3DFaceButtonWidget() {
  StopAnim();
  RemoveArrow();
  RemoveBracket();
  RemoveBomb();
  delete key_text;
}

// A negative duration makes the glyph permanent: it stays until it is removed by id or with all
// the others. Otherwise the life tween alone decides when it appears and when it is deleted.
void IGO3DFaceButtonWidget::StartDecay(float duration, float delay) {
  if (duration < 0.0f) {
    permanent = 1;
    return;
  }
  permanent = 0;
  life.Start(0.0f, 1.0f, duration, delay);
}

bool IGO3DFaceButtonWidget::IsShown() const {
  // A timed glyph waits until its remaining time has dropped below the duration. With a duration
  // of 2 and 2.5 remaining it is still in its delay and not drawn.
  return permanent || (life.active && life.duration > life.remaining);
}

// Also true during the delay, which is why the system deletes by this test and not by IsShown.
bool IGO3DFaceButtonWidget::IsAlive() const { return permanent || life.active; }

// Only stores the position. The system's LayoutRows hands it to the row arrangement on the next
// update.
void IGO3DFaceButtonWidget::SetHomePosition(float x, float y) {
  home[0] = x;
  home[1] = y;
}

void IGO3DFaceButtonWidget::GetHomePosition(float& x, float& y) const {
  x = home[0];
  y = home[1];
}

bool IGO3DFaceButtonWidget::ShowArrow(uint32_t arrow_name_hash, int32_t) {
  arrow_name = arrow_name_hash;
  return false;
}

void IGO3DFaceButtonWidget::SetArrowVisible(bool on) {
  if (arrow != nullptr) arrow->SetVisible(on);
}

bool IGO3DFaceButtonWidget::IsArrowVisible() const { return arrow != nullptr && arrow->IsVisible(); }

void IGO3DFaceButtonWidget::OrientArrow(int32_t animation) {
  if (arrow == nullptr) return;
  float x = 0.0f, y = 0.0f;
  GetPosition2D(x, y);
  arrow->SetPosition2D(x, y);
  float rotation = 0.0f, spin = 0.0f;
  face_button_arrow_turn(animation, rotation, spin);
  arrow->SetRotation(GetRotation() + rotation);
  arrow->SetTilt(GetTilt());
  arrow->SetSpin(GetSpin() + spin);
}

void IGO3DFaceButtonWidget::RemoveArrow() { destroy(arrow); }

// Builds a widget that matches the glyph's place, angles, alpha and running tweens, so that one
// added in the middle of a fade does not stand out. The caller owns the result, which is null when
// memory runs out.
IGO3DWidget* IGO3DFaceButtonWidget::make_overlay(const char* model_name, float scale) {
  auto* w = new (std::nothrow) IGO3DWidget(0);
  if (w == nullptr) return nullptr;
  w->LoadModel(compute_string_hash(model_name));
  // The model has just been loaded by name, so the widget is marked as bound.
  w->assets_bound = 1;
  w->SetVisible(true);
  float x = 0.0f, y = 0.0f;
  GetPosition2D(x, y);
  w->SetPosition(x, y, GetDepth());
  w->SetRotation(GetRotation());
  w->SetTilt(GetTilt());
  w->SetSpin(GetSpin());
  w->SetScale(scale);
  w->SetAlpha(GetAlpha());
  copy_tweens(*w, *this);
  return w;
}

void IGO3DFaceButtonWidget::ShowBracket() {
  // The old bracket goes first, or a second call would lose the pointer to it.
  RemoveBracket();
  bracket = make_overlay("ui_quell_bracket", GetScale());
}

void IGO3DFaceButtonWidget::SetBracketVisible(bool on) {
  if (bracket != nullptr) bracket->SetVisible(on);
}

bool IGO3DFaceButtonWidget::IsBracketVisible() const { return bracket != nullptr && bracket->IsVisible(); }

void IGO3DFaceButtonWidget::RemoveBracket() { destroy(bracket); }

void IGO3DFaceButtonWidget::ShowBomb() {
  RemoveBomb();
  // Twice the glyph's scale, the same factor that SetScale applies later: a glyph at 0.5 has its
  // cross at 1.0. The two must change together.
  bomb = make_overlay("mg_bomb_X", 2.0f * GetScale());
}

void IGO3DFaceButtonWidget::SetBombVisible(bool on) {
  if (bomb != nullptr) bomb->SetVisible(on);
}

bool IGO3DFaceButtonWidget::IsBombVisible() const { return bomb != nullptr && bomb->IsVisible(); }

void IGO3DFaceButtonWidget::RemoveBomb() { destroy(bomb); }

// The overlays are separate widgets with their own placement, so this setter and those below pass
// each change on to whichever of them exist. One added later takes the current values in
// make_overlay.
void IGO3DFaceButtonWidget::SetPosition2D(float x, float y) {
  IGO3DWidget::SetPosition2D(x, y);
  for (IGO3DWidget* w : {arrow, bracket, bomb})
    if (w != nullptr) w->SetPosition2D(x, y);
}

void IGO3DFaceButtonWidget::SetDepth(float z) {
  IGO3DWidget::SetDepth(z);
  for (IGO3DWidget* w : {arrow, bracket, bomb})
    if (w != nullptr) w->SetDepth(z);
}

void IGO3DFaceButtonWidget::SetRotation(float angle) {
  IGO3DWidget::SetRotation(angle);
  for (IGO3DWidget* w : {arrow, bracket, bomb})
    if (w != nullptr) w->SetRotation(angle);
}

void IGO3DFaceButtonWidget::SetTilt(float angle) {
  IGO3DWidget::SetTilt(angle);
  for (IGO3DWidget* w : {arrow, bracket, bomb})
    if (w != nullptr) w->SetTilt(angle);
}

void IGO3DFaceButtonWidget::SetSpin(float angle) {
  IGO3DWidget::SetSpin(angle);
  for (IGO3DWidget* w : {arrow, bracket, bomb})
    if (w != nullptr) w->SetSpin(angle);
}

void IGO3DFaceButtonWidget::SetScale(float s) {
  IGO3DWidget::SetScale(s);
  for (IGO3DWidget* w : {arrow, bracket})
    if (w != nullptr) w->SetScale(s);
  // The cross stands over the whole glyph.
  if (bomb != nullptr) bomb->SetScale(2.0f * s);
}

void IGO3DFaceButtonWidget::SetAlpha(float a) {
  IGO3DWidget::SetAlpha(a);
  for (IGO3DWidget* w : {arrow, bracket, bomb})
    if (w != nullptr) w->SetAlpha(a);
}

void IGO3DFaceButtonWidget::Update(float dt) {
  for (IGO3DWidget* w : {static_cast<IGO3DWidget*>(this), arrow, bracket})
    if (w != nullptr) w->UpdateFade(dt);
  for (IGO3DWidget* w : {static_cast<IGO3DWidget*>(this), arrow, bracket, bomb})
    if (w != nullptr) w->UpdateBlink(dt);
  IGO3DWidget::Update(dt);
  // Tested after the base update, which may have been the one that finished the animation.
  if (remove_arrow_at_end && !IsAnimPlaying()) {
    RemoveArrow();
    remove_arrow_at_end = 0;
  }
  // The system tests IsAlive before it calls this, so a glyph whose life ends here is deleted on
  // the next update. Until then IsShown already keeps it from being drawn.
  life.Update(dt);
}

void IGO3DFaceButtonWidget::BindAssets() {
  // A second call keeps the loaded model and the d-pad indices found for it.
  if (model != 0) {
    assets_bound = 1;
    return;
  }
  // A glyph_name of 0 stands for a type outside the table: nothing is loaded, yet the glyph still
  // counts as bound.
  if (glyph_name != 0 && LoadModel(glyph_name) != nullptr) ResetModelAnims();
  assets_bound = 1;
  static const char* const dpad[4] = {"dpad_up", "dpad_down", "dpad_right", "dpad_left"};
  // RenderMember relies on this order: index 0 is up, and 1 to 3 are down, right and left.
  for (int i = 0; i < 4; ++i) dpad_members[i] = FindMemberIndex(compute_string_hash(dpad[i]));
}

void IGO3DFaceButtonWidget::RenderMember(nglMesh* mesh, int32_t member, const matrix4x4& placement,
                                         const matrix4x4& world, const mesh_instance_record* f,
                                         mesh_instance_params* p) {
  // Only real member numbers are compared with the d-pad indices; a mesh with a negative number
  // goes straight to the base.
  if (member >= 0) {
    // The d-pad model marks its up direction only for type 11.
    if (member == dpad_members[0] && type != 11) return;
    // These three directions stay hidden for types 8 and 11 alike.
    if (member == dpad_members[1] || member == dpad_members[2] || member == dpad_members[3]) return;
  }
  IGO3DWidget::RenderMember(mesh, member, placement, world, f, p);
}

// Draws nothing while hidden, paused or still in the delay. With a keyboard in use only the key
// label appears, without the model or its overlays; otherwise the model is drawn first and the
// overlays after it.
void IGO3DFaceButtonWidget::Draw() {
  if (!IsVisible() || game_paused() || !IsShown()) return;
  if (face_buttons_keyboard_active()) {
    if (key_text == nullptr) {
      // Made, labelled and placed once: the label keeps this text and place
      // for the glyph's life.
      key_text = new (std::nothrow) IGO3DText(0);
      if (key_text == nullptr) return;
      input_device* device = input_in_use();
      key_text->SetText(glyph_key_label(type, device));
      float x = 0.0f, y = 0.0f;
      GetPosition2D(x, y);
      // Centres the label on the glyph's x and shifts it by 1.75 lines in y. For a glyph at (100,
      // 200), a text 40 wide and a line height of 20, the label goes to (80, 165).
      key_text->SetPosition(x - 0.5f * key_text->GetMaxLineWidth(), y - 1.75f * key_text->GetLineHeight());
      key_text->SetVisible(true);
    }
    key_text->DrawPlaced();
    return;
  }
  Render3D();
  for (IGO3DWidget* w : {arrow, bracket, bomb})
    if (w != nullptr) w->Draw();
}

// ---- the system ----

IGO3DFaceButtonSystem::IGO3DFaceButtonSystem()
    : layout_template(new (std::nothrow) IGO3DWidget(compute_string_hash("face_button_default"))) {}

IGO3DFaceButtonSystem::~IGO3DFaceButtonSystem() {
  RemoveAllGameButtons();
  delete layout_template;
}

// Takes no lock itself. The caller must hold it, and may use the pointer only for as long as it
// does, since another thread could delete the glyph afterwards.
IGO3DFaceButtonWidget* IGO3DFaceButtonSystem::Find(int32_t id) {
  for (IGO3DFaceButtonWidget* g : glyphs)
    if (g->id == id) return g;
  return nullptr;
}

// Returns the id of the new glyph, or -1 for a type outside the table or when memory runs out.
int32_t IGO3DFaceButtonSystem::ShowGameButton(int32_t type, float duration, float delay) {
  // A negative type is as far outside the table as one above 11.
  if (type < 0 || type >= face_button_type_count) return -1;
  auto* g = new (std::nothrow) IGO3DFaceButtonWidget(type);
  if (g == nullptr) return -1;
  // fetch_add returns the count before the addition, hence the + 1. The counter is atomic because
  // this runs outside the lock. Removing a glyph does not free its id, so an old id does not find
  // a newer glyph.
  const int32_t id = id_counter.fetch_add(1) + 1;
  g->SetVisible(true);
  g->id = id;
  if (const IGO3DWidget* t = layout_template) {
    g->SetPosition(t->GetX(), t->GetY(), t->GetDepth());
    // The template's place is also the first home, so the row layout has a position to use before
    // SetGameButtonPos is called.
    g->SetHomePosition(t->GetX(), t->GetY());
    g->SetScale(t->GetScale());
    g->SetRotation(t->GetRotation());
    g->SetTilt(t->GetTilt());
    g->SetSpin(t->GetSpin());
    g->SetWidescreenAlignment(t->GetWidescreenAlignment());
  }
  // The glyph is whole before it is listed: once listed, another thread may
  // remove and delete it at any time.
  g->StartDecay(duration, delay);
  {
    recursive_lock_guard guard(&lock);
    glyphs.push_back(g);
  }
  return id;
}

// An unknown id or an animation code outside the table does nothing.
void IGO3DFaceButtonSystem::PlayGameButtonAnim(int32_t id, int32_t animation, bool arrow_flag, int32_t option) {
  recursive_lock_guard guard(&lock);
  IGO3DFaceButtonWidget* g = Find(id);
  if (g == nullptr || g->type < 0 || g->type >= face_button_type_count || animation < 0 ||
      animation >= static_cast<int32_t>(IGO3DWidget::button_anim_count))
    return;
  // An empty name means that this glyph type has no such animation. The glyph then keeps what it
  // was doing, and the arrow is still handled below.
  if (IGO3DWidget::ButtonAnimName(static_cast<uint32_t>(g->type), static_cast<uint32_t>(animation))[0] != 0)
    g->PlayButtonAnim(static_cast<uint32_t>(g->type), static_cast<uint32_t>(animation));
  const int32_t group = face_button_arrow_group(animation);
  // Group 4 has no model name, so this test must come before the name is hashed.
  if (arrow_flag && group < 4) {
    g->ShowArrow(compute_string_hash(face_button_arrow_name(group)), option);
    g->OrientArrow(animation);
  }
}

// Changes the home only, so the effect waits for the next row layout.
void IGO3DFaceButtonSystem::SetGameButtonPos(int32_t id, float x, float y) {
  recursive_lock_guard guard(&lock);
  if (IGO3DFaceButtonWidget* g = Find(id)) g->SetHomePosition(x, y);
}

// The home waits for the layout, but the depth applies at once, to the overlays as well.
void IGO3DFaceButtonSystem::SetGameButtonPosZ(int32_t id, float x, float y, float z) {
  recursive_lock_guard guard(&lock);
  if (IGO3DFaceButtonWidget* g = Find(id)) {
    g->SetHomePosition(x, y);
    g->SetDepth(z);
  }
}

// Moves the glyph and its overlays now and leaves the home alone, which the next row layout still
// starts from.
void IGO3DFaceButtonSystem::MoveGameButton(int32_t id, float x, float y) {
  recursive_lock_guard guard(&lock);
  if (IGO3DFaceButtonWidget* g = Find(id)) g->SetPosition2D(x, y);
}

void IGO3DFaceButtonSystem::SetGameButtonScale(int32_t id, float scale) {
  recursive_lock_guard guard(&lock);
  if (IGO3DFaceButtonWidget* g = Find(id)) g->SetScale(scale);
}

void IGO3DFaceButtonSystem::SetGameButtonAlpha(int32_t id, float alpha) {
  recursive_lock_guard guard(&lock);
  if (IGO3DFaceButtonWidget* g = Find(id)) g->SetAlpha(alpha);
}

// Takes every glyph with this id off the list and then deletes them. The lock covers both steps,
// so a Draw or Update on another thread cannot be using one of them.
void IGO3DFaceButtonSystem::RemoveGameButton(int32_t id) {
  std::vector<IGO3DFaceButtonWidget*> gone;
  {
    recursive_lock_guard guard(&lock);
    for (auto it = glyphs.begin(); it != glyphs.end();) {
      if ((*it)->id == id) {
        gone.push_back(*it);
        it = glyphs.erase(it);
      } else {
        ++it;
      }
    }
    for (IGO3DFaceButtonWidget* g : gone) delete g;
  }
}

void IGO3DFaceButtonSystem::RemoveAllGameButtons() {
  recursive_lock_guard guard(&lock);
  for (IGO3DFaceButtonWidget* g : glyphs) delete g;
  glyphs.clear();
}

// Tells whether the glyph is still listed, not whether it is on screen: a glyph in its delay
// counts, and so does an expired one until Update deletes it.
bool IGO3DFaceButtonSystem::IsGameButtonShown(int32_t id) {
  recursive_lock_guard guard(&lock);
  return Find(id) != nullptr;
}

// Showing a bracket that already exists changes nothing, so repeated calls do not load the model
// again. ShowXOverButton works the same way with the cross.
void IGO3DFaceButtonSystem::SetGameButtonBracket(int32_t id, bool show) {
  recursive_lock_guard guard(&lock);
  IGO3DFaceButtonWidget* g = Find(id);
  if (g == nullptr) return;
  if (!show)
    g->RemoveBracket();
  else if (!g->HasBracket())
    g->ShowBracket();
}

void IGO3DFaceButtonSystem::ShowXOverButton(int32_t id, bool show) {
  recursive_lock_guard guard(&lock);
  IGO3DFaceButtonWidget* g = Find(id);
  if (g == nullptr) return;
  if (!show)
    g->RemoveBomb();
  else if (!g->HasBomb())
    g->ShowBomb();
}

// Needs the cross to be visible, so one that exists but was hidden with SetBombVisible reads as
// not shown.
bool IGO3DFaceButtonSystem::IsXOverButtonShown(int32_t id) {
  recursive_lock_guard guard(&lock);
  const IGO3DFaceButtonWidget* g = Find(id);
  return g != nullptr && g->IsBombVisible();
}

bool IGO3DFaceButtonSystem::IsButtonAnimPlaying(int32_t id) {
  recursive_lock_guard guard(&lock);
  const IGO3DFaceButtonWidget* g = Find(id);
  return g != nullptr && g->IsAnimPlaying();
}

// A negative speed is raised to 0, which stops the animation and does not run it backwards.
void IGO3DFaceButtonSystem::SetButtonAnimSpeed(int32_t id, float speed) {
  recursive_lock_guard guard(&lock);
  if (const IGO3DFaceButtonWidget* g = Find(id))
    if (animation_controller_handle* c = glyph_controller(*g)) c->set_layer_speed(0, speed < 0.0f ? 0.0f : speed);
}

void IGO3DFaceButtonSystem::SetButtonAnimPhase(int32_t id, float phase) {
  recursive_lock_guard guard(&lock);
  if (const IGO3DFaceButtonWidget* g = Find(id))
    if (animation_controller_handle* c = glyph_controller(*g)) c->set_layer_phase(0, phase);
}

// The result is -1 when the glyph is gone or has no animation on layer 0; GetButtonAnimLength uses
// the same answer.
float IGO3DFaceButtonSystem::GetButtonAnimPhase(int32_t id) {
  recursive_lock_guard guard(&lock);
  const IGO3DFaceButtonWidget* g = Find(id);
  const animation_controller_handle* c = g != nullptr ? glyph_controller(*g) : nullptr;
  return c != nullptr ? c->get_layer_phase(0) : -1.0f;
}

void IGO3DFaceButtonSystem::SetButtonAnimTime(int32_t id, float time) {
  recursive_lock_guard guard(&lock);
  if (const IGO3DFaceButtonWidget* g = Find(id))
    if (animation_controller_handle* c = glyph_controller(*g)) c->set_layer_time(0, time);
}

float IGO3DFaceButtonSystem::GetButtonAnimLength(int32_t id) {
  recursive_lock_guard guard(&lock);
  const IGO3DFaceButtonWidget* g = Find(id);
  const animation_controller_handle* c = g != nullptr ? glyph_controller(*g) : nullptr;
  return c != nullptr ? c->get_layer_anim_float(0) : -1.0f;
}

// Call with the lock held, as Update does. The scratch rows hold bare glyph pointers that may be
// stale after a removal, so they are cleared and refilled before each use.
void IGO3DFaceButtonSystem::LayoutRows() {
  if (layout_template == nullptr) return;
  rows_scratch.clear();
  for (IGO3DFaceButtonWidget* g : glyphs) rows_scratch.push_back({g, g->home[0], g->home[1], g->IsShown()});
  igo_arrange_button_rows(rows_scratch.data(), rows_scratch.size(), layout_template->GetScale());
}

// Glyphs age even while the game is paused; only the input is skipped then.
void IGO3DFaceButtonSystem::Update(float dt) {
  recursive_lock_guard guard(&lock);
  for (auto it = glyphs.begin(); it != glyphs.end();) {
    IGO3DFaceButtonWidget* g = *it;
    if (g->IsAlive()) {
      g->Update(dt);
      ++it;
    } else {
      // Erased before the delete, so the list never holds a dead pointer. The layout runs after
      // the loop and therefore gives no place to a glyph that has just gone.
      it = glyphs.erase(it);
      delete g;
    }
  }
  LayoutRows();
  if (!game_paused()) ProcessInput();
}

void IGO3DFaceButtonSystem::Draw() {
  // An active conversation menu hides all the glyphs, unless the scrapbook is open at the same
  // time.
  if (UIFrontEnd* root = fe_ui_root())
    if (root->conversation_menu != nullptr && root->conversation_menu->IsActive() &&
        !(root->scrapbook != nullptr && root->scrapbook->IsOpen()))
      return;
  recursive_lock_guard guard(&lock);
  for (IGO3DFaceButtonWidget* g : glyphs) g->Draw();
}

// Shows one glyph for two seconds with one of its animations, while button_test is on. Bits 2 to
// 21 map to rows 0 to 19, so bit 14 reads row 12 and shows type 9 with animation 3. Other bits are
// ignored.
void IGO3DFaceButtonSystem::ButtonTest(int32_t bit) {
  if (!button_test) return;
  // Handler n = bit + 1: the glyph type and animation index it shows.
  static const int8_t test[20][2] = {
      {8, 3}, {8, 4}, {8, 1}, {8, 2}, {0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0},
      {6, 0}, {7, 0}, {9, 3}, {9, 4}, {9, 1}, {9, 2}, {10, 3}, {10, 4}, {10, 1}, {10, 2},
  };
  if (bit < 2 || bit > 21) return;
  const int32_t id = ShowGameButton(test[bit - 2][0], 2.0f, 0.0f);
  PlayGameButtonAnim(id, test[bit - 2][1], true, 0);
}

// ---- the hooks ----

IGO3DFaceButtonSystem* face_buttons_of_root() {
  // Null before the front end exists as well as when it has no system, so callers need just one
  // check.
  UIFrontEnd* root = fe_ui_root();
  return root != nullptr ? root->face_buttons : nullptr;
}

namespace {

// For calls without a result: with no system the call is dropped. Entries that return something
// make the check themselves, because they need a value to fall back on.
template <class F>
void with_system(F f) {
  if (IGO3DFaceButtonSystem* s = face_buttons_of_root()) f(*s);
}

}  // namespace

// The entries capture nothing and look the system up when called, so the table can be filled
// before the front end exists and stays usable after it is gone. Without a system, ids, phases and
// lengths read -1 and the yes-or-no questions read false.
void face_buttons_answers(interfaces_ui_services& s) {
  s.face_buttons_exist = [] { return face_buttons_of_root() != nullptr; };
  s.show_game_button = [](int32_t type, float duration, float delay) {
    IGO3DFaceButtonSystem* f = face_buttons_of_root();
    return f != nullptr ? f->ShowGameButton(type, duration, delay) : -1;
  };
  s.remove_game_button = [](int32_t id) { with_system([=](auto& f) { f.RemoveGameButton(id); }); };
  s.remove_all_game_buttons = [] { with_system([](auto& f) { f.RemoveAllGameButtons(); }); };
  s.is_game_button_shown = [](int32_t id) {
    IGO3DFaceButtonSystem* f = face_buttons_of_root();
    return f != nullptr && f->IsGameButtonShown(id);
  };
  s.set_game_button_pos = [](int32_t id, float x, float y) {
    with_system([=](auto& f) { f.SetGameButtonPos(id, x, y); });
  };
  s.set_game_button_scale = [](int32_t id, float v) { with_system([=](auto& f) { f.SetGameButtonScale(id, v); }); };
  s.set_game_button_anim_speed = [](int32_t id, float v) {
    with_system([=](auto& f) { f.SetButtonAnimSpeed(id, v); });
  };
  // What the service calls a fraction is the animation phase of the system's methods.
  s.set_game_button_anim_fraction = [](int32_t id, float v) {
    with_system([=](auto& f) { f.SetButtonAnimPhase(id, v); });
  };
  s.get_game_button_anim_fraction = [](int32_t id) {
    IGO3DFaceButtonSystem* f = face_buttons_of_root();
    return f != nullptr ? f->GetButtonAnimPhase(id) : -1.0f;
  };
  s.set_game_button_anim_time = [](int32_t id, float v) { with_system([=](auto& f) { f.SetButtonAnimTime(id, v); }); };
  s.get_game_button_anim_length = [](int32_t id) {
    IGO3DFaceButtonSystem* f = face_buttons_of_root();
    return f != nullptr ? f->GetButtonAnimLength(id) : -1.0f;
  };
  s.is_game_button_anim_playing = [](int32_t id) {
    IGO3DFaceButtonSystem* f = face_buttons_of_root();
    return f != nullptr && f->IsButtonAnimPlaying(id);
  };
  s.play_game_button_anim = [](int32_t id, int32_t anim, bool arrow, int32_t option) {
    with_system([=](auto& f) { f.PlayGameButtonAnim(id, anim, arrow, option); });
  };
  // The pick-up prompt's glyph; its removal, shown test, position and scale
  // are the members above.
  s.show_timed_glyph = [](uint32_t type, float time) {
    IGO3DFaceButtonSystem* f = face_buttons_of_root();
    // A type too large for int32_t turns negative in the cast and is refused by ShowGameButton's
    // range check. The delay is 0.
    return f != nullptr ? f->ShowGameButton(static_cast<int32_t>(type), time, 0.0f) : -1;
  };
  s.set_game_button_alpha = [](int32_t id, float a) { with_system([=](auto& f) { f.SetGameButtonAlpha(id, a); }); };
}

// The carry prompt shows pad glyphs only: its keyboard form is the key
// text, which the prompt does not use.
bool face_buttons_pad_glyphs() {
  // With no device both this and face_buttons_keyboard_active are false, so neither can stand in
  // for the negation of the other.
  input_device* d = input_in_use();
  return d != nullptr && !d->is_keyboard();
}

// Does the same as the set_game_button_alpha entry, for callers that do not go through the service
// table.
void face_buttons_set_glyph_alpha(int32_t id, float alpha) {
  with_system([=](auto& f) { f.SetGameButtonAlpha(id, alpha); });
}

void face_buttons_remove_all() {
  with_system([](auto& f) { f.RemoveAllGameButtons(); });
}

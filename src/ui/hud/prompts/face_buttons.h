#pragma once
// Button prompts: the pad glyphs that scripts, traversal aids, challenges and
// the carry and pick-up prompts put on screen and take down by id. The
// system owns every glyph, hands out ids from 2 (its counter starts at 1 and
// is raised before use; ids are never reused), expires timed glyphs, lines
// up the glyphs that share a row and draws them after the HUD. With the
// keyboard and mouse in use a glyph draws as a text naming the bound key in
// square brackets instead of its model.
//
// Script threads show and remove glyphs while the main thread updates and
// draws them: every operation, the lookups by id included, holds the
// system's recursive lock, so no lookup walks a list another thread is
// unlinking from.

#include <atomic>
#include <cstdint>
#include <list>
#include <vector>

#include "core/locks/recursive_lock.h"
#include "ui/input/input_listener.h"
#include "ui/widgets/menus/button_rows.h"
#include "ui/widgets/decay_timer.h"
#include "ui/widgets/widget.h"

class input_device;
class mString;

// Glyph types 0..11: a y x b lb rb lt rt, d-pad, left stick, right stick and
// the d-pad with its up direction marked.
inline constexpr int32_t face_button_type_count = 12;

// The model of a glyph type; the empty name (no glyph) outside 0..11.
const char* face_button_glyph_name(int32_t type);
// The glyph type of a prompt token ("~confirm", "~JUMP" ...), compared
// without regard to case and following the confirm swap; -1 when the token
// names no glyph.
int32_t GlyphTypeForToken(const char* token);
// The arrow group of an animation index: 1-4 push (0), 5-6 full circle (1),
// 7-14 half circle (2), 15-22 quarter circle (3), anything else none (4).
int32_t face_button_arrow_group(int32_t animation);
// The arrow model of a group; null for group 4 and outside.
const char* face_button_arrow_name(int32_t group);
// What an arrow pointed for an animation index turns by about y (rotation)
// and z (spin), in radians, on top of the glyph's own angles.
void face_button_arrow_turn(int32_t animation, float& rotation, float& spin);
// The keyboard label of a glyph type on that device: "[" + the name of the
// key bound to the type's control token (types 0-7), the localised text
// 3521 (type 10) or nothing, + "]".
mString glyph_key_label(int32_t type, input_device* keyboard);
// The display name of the key a device binds to a prompt token: its three
// mouse-button codes are named by the localised texts 3522, 3521 and 3524,
// every other code by the device.
mString key_name_for_token(input_device* device, const char* token);
// With the keyboard and mouse in use, each button token of the text ("~"
// up to a blank, ".", "," or ")") becomes "[" + its key name + "]";
// true when the text changed. The scan goes on after the inserted "]", so a
// key name that holds a "~" is never read as a token.
bool replace_button_tokens_with_key_names(mString& text);
// The input in use is the keyboard and mouse: the input manager's device in
// slot 1, or in slot 0 when slot 1 is empty, is the keyboard device.
bool face_buttons_keyboard_active();

class IGO3DFaceButtonWidget : public IGO3DWidget {
 public:
  // By glyph type: the model of the glyph table (none outside 0..11).
  explicit IGO3DFaceButtonWidget(int32_t glyph_type);
  ~IGO3DFaceButtonWidget() override;

  void Init() override { InitShown(); }
  void Update(float dt) override;
  void Draw() override;
  void BindAssets() override;
  void RenderMember(nglMesh* mesh, int32_t member, const matrix4x4& placement, const matrix4x4& world,
                    const mesh_instance_record* render_flags, mesh_instance_params* params) override;
  void SetPosition2D(float x, float y) override;
  void SetDepth(float z) override;
  void SetRotation(float angle) override;
  void SetTilt(float angle) override;
  void SetSpin(float angle) override;
  void SetScale(float s) override;
  void SetAlpha(float a) override;

  // A negative duration makes the glyph permanent and changes nothing else;
  // otherwise it shows after `delay` seconds for `duration` seconds.
  virtual void StartDecay(float duration, float delay);
  // Permanent, or timed with its delay over.
  virtual bool IsShown() const;
  // Permanent, or its timer still runs.
  virtual bool IsAlive() const;
  virtual void SetHomePosition(float x, float y);
  virtual void GetHomePosition(float& x, float& y) const;
  // The glyph takes the arrow's name and makes no arrow: glyphs never carry
  // one, so every arrow operation acts on nothing.
  virtual bool ShowArrow(uint32_t arrow_name_hash, int32_t option);
  virtual bool HasArrow() const { return arrow != nullptr; }
  virtual void SetArrowVisible(bool on);
  virtual bool IsArrowVisible() const;
  virtual void OrientArrow(int32_t animation);
  virtual void RemoveArrow();
  virtual void ShowBracket();
  virtual bool HasBracket() const { return bracket != nullptr; }
  virtual void SetBracketVisible(bool on);
  virtual bool IsBracketVisible() const;
  virtual void RemoveBracket();
  virtual void ShowBomb();
  virtual bool HasBomb() const { return bomb != nullptr; }
  virtual void SetBombVisible(bool on);
  virtual bool IsBombVisible() const;
  virtual void RemoveBomb();

  uint32_t glyph_name = 0;
  int32_t type = 0;
  int32_t id = 0;
  uint8_t permanent = 1;
  IGOGenericDecayTimer life;
  float home[2] = {0.0f, 0.0f};
  IGO3DWidget* arrow = nullptr;
  uint32_t arrow_name = 0;
  IGO3DWidget* bracket = nullptr;
  IGO3DWidget* bomb = nullptr;
  IGO3DText* key_text = nullptr;
  uint8_t remove_arrow_at_end = 0;
  // "dpad_up", "dpad_down", "dpad_right", "dpad_left".
  int32_t dpad_members[4] = {-1, -1, -1, -1};

 private:
  // A sub-widget on that model in the glyph's place, fading and blinking
  // with it.
  IGO3DWidget* make_overlay(const char* model_name, float scale);
};

class IGO3DFaceButtonSystem : public IGOGenericInputListener {
 public:
  static constexpr float row_step = 2.0f * igo_button_row_half_step;

  IGO3DFaceButtonSystem();
  ~IGO3DFaceButtonSystem() override;
  IGO3DFaceButtonSystem(const IGO3DFaceButtonSystem&) = delete;
  IGO3DFaceButtonSystem& operator=(const IGO3DFaceButtonSystem&) = delete;

  // The new glyph's id; -1 for a type outside 0..11 or a glyph that cannot
  // be made. A negative duration makes it permanent.
  int32_t ShowGameButton(int32_t type, float duration, float delay);
  // Plays the type's animation of that index (nothing for an empty entry);
  // with the arrow flag and an index of groups 0..3, asks for the arrow.
  void PlayGameButtonAnim(int32_t id, int32_t animation, bool arrow_flag, int32_t arrow_option);
  // The home position: the row layout moves the glyph there next update.
  void SetGameButtonPos(int32_t id, float x, float y);
  void SetGameButtonPosZ(int32_t id, float x, float y, float z);
  // The current position at once; the home position stays.
  void MoveGameButton(int32_t id, float x, float y);
  void SetGameButtonScale(int32_t id, float scale);
  void SetGameButtonAlpha(int32_t id, float alpha);
  void RemoveGameButton(int32_t id);
  void RemoveAllGameButtons();
  bool IsGameButtonShown(int32_t id);
  void SetGameButtonBracket(int32_t id, bool show);
  // The cross over a glyph (its bomb model): made once, hidden by removal.
  void ShowXOverButton(int32_t id, bool show);
  bool IsXOverButtonShown(int32_t id);

  // The animation of a glyph's model, layer 0; a missing glyph or model does
  // nothing, and the queries then answer false or -1.
  bool IsButtonAnimPlaying(int32_t id);
  void SetButtonAnimSpeed(int32_t id, float speed);
  void SetButtonAnimPhase(int32_t id, float phase);
  float GetButtonAnimPhase(int32_t id);
  void SetButtonAnimTime(int32_t id, float time);
  float GetButtonAnimLength(int32_t id);

  // Advances and expires the glyphs, lays out the rows and, while the game
  // runs, polls the listener buttons.
  void Update(float dt);
  // Every glyph in list order, unless a conversation menu is active while
  // the scrapbook is closed.
  void Draw();
  // Centres each row of shown glyphs (equal home y) on its home x, 60 x
  // scale apart.
  void LayoutRows();

  // The development button test: its handlers show a glyph per button. No
  // operation sets the flag.
  void OnButton2(uint32_t) override { ButtonTest(2); }
  void OnButton3(uint32_t) override { ButtonTest(3); }
  void OnButton4(uint32_t) override { ButtonTest(4); }
  void OnButton5(uint32_t) override { ButtonTest(5); }
  void OnButton6(uint32_t) override { ButtonTest(6); }
  void OnButton7(uint32_t) override { ButtonTest(7); }
  void OnButton8(uint32_t) override { ButtonTest(8); }
  void OnButton9(uint32_t) override { ButtonTest(9); }
  void OnButton10(uint32_t) override { ButtonTest(10); }
  void OnButton11(uint32_t) override { ButtonTest(11); }
  void OnButton12(uint32_t) override { ButtonTest(12); }
  void OnButton13(uint32_t) override { ButtonTest(13); }
  void OnButton14(uint32_t) override { ButtonTest(14); }
  void OnButton15(uint32_t) override { ButtonTest(15); }
  void OnButton16(uint32_t) override { ButtonTest(16); }
  void OnButton17(uint32_t) override { ButtonTest(17); }
  void OnButton18(uint32_t) override { ButtonTest(18); }
  void OnButton19(uint32_t) override { ButtonTest(19); }
  void OnButton20(uint32_t) override { ButtonTest(20); }
  void OnButton21(uint32_t) override { ButtonTest(21); }

  // The glyph of that id, or null. Hold `lock` while using the result.
  IGO3DFaceButtonWidget* Find(int32_t id);

  static inline bool button_test = false;

  IGO3DWidget* layout_template = nullptr;
  std::list<IGO3DFaceButtonWidget*> glyphs;
  // The rows' working list, kept to spare an allocation a frame.
  std::vector<igo_row_glyph> rows_scratch;
  recursive_lock lock{};
  std::atomic<int32_t> id_counter{1};

 private:
  // Handler n (0-based bit index 2..21) of the button test.
  void ButtonTest(int32_t bit);
};

// The face-button system of the UI root (null without a root or member).
IGO3DFaceButtonSystem* face_buttons_of_root();
// The face-button members of interfaces_ui, answered by the root's system
// (installed by ui/interfaces_ui_link.h), for the hero's challenges and the
// pick-up prompt.
struct interfaces_ui_services;
void face_buttons_answers(interfaces_ui_services& s);
// Removes every game button on screen (the mission side asks it through
// mission_ui, installed with the rest of that table).
void face_buttons_remove_all();
// What the carry prompt asks of the glyphs (the entity trackers' link
// installs it): whether the device in use shows pad glyphs, and a glyph's
// alpha.
bool face_buttons_pad_glyphs();
void face_buttons_set_glyph_alpha(int32_t id, float alpha);

#pragma once
// The base of every in-game and front-end widget: a small model placed on
// the 640 x 480 virtual screen by its layout record (widget_records.h), with
// visibility, alpha, tint, fades, an alpha blink and an eased move, and the
// texts and child widgets that its record binds to named members of the
// model. The virtual operations stand in the order the derived widgets
// override them; do not reorder them.
//
// A widget holds a record of its own: the pack's record is copied into a
// 64-aligned block and that copy fixed up, or, for the empty name or a
// layout that is not loaded, a default record is built. A pack record whose
// header's byte 12 is clear is used where it lies instead (flag_pack_record).

#include <cstdint>
#include <list>
#include <map>

#include "core/math/matrix4x4.h"

struct IGO3DWidgetParameters;
class mString;
class IGO3DText;
struct nglMesh;
struct mesh_instance_params;
struct mesh_instance_record;

class IGO3DWidget {
 public:
  // flags
  static constexpr uint32_t flag_visible = 1;
  // The record is the pack's own (its header's byte 12 was clear): the
  // placement setters write it and the destructor releases it in place.
  static constexpr uint32_t flag_pack_record = 2;

  // Member index of no member; -1 is the model itself.
  static constexpr int32_t no_member = -2;

  explicit IGO3DWidget(uint32_t name_hash);
  IGO3DWidget(const IGO3DWidget&) = delete;
  IGO3DWidget& operator=(const IGO3DWidget&) = delete;

  // Slot 0 on.
  virtual ~IGO3DWidget();
  virtual void Init() {}
  // The Init of the widgets that start shown.
  void InitShown() { SetVisible(true); }
  // A fade runs or the eased move is under way.
  bool IsAnimating() const { return fading_in != 0 || fading_out != 0 || moving != 0; }
  virtual void Update(float dt);
  virtual void Draw();
  virtual bool IsVisible() const { return (flags & flag_visible) != 0; }
  virtual void SetVisible(bool on);
  virtual void SetPosition(float x, float y, float z);
  virtual void SetPosition2D(float x, float y);
  virtual void GetPosition2D(float& x, float& y) const;
  virtual void SetDepth(float z);
  virtual void SetRotation(float angle);
  virtual void SetTilt(float angle);
  virtual void SetSpin(float angle);
  virtual void SetScale(float s);
  // The second and third arguments go to the z and y factors.
  virtual void SetScaleOffset(float a, float b, float c);
  virtual void SetAlpha(float a) { alpha = a; }
  virtual void SetWidescreenAlignment(uint32_t mode);
  virtual void SetTag(uint32_t tag);
  // The one setter that checks its arguments: each clamped to [0, 1].
  virtual void SetColor(float r, float g, float b);
  virtual void SetUVOffset(float u, float v);
  virtual void SetMeshParamA(int32_t a) { mesh_param_a = a; }
  virtual void SetMeshParamB(int32_t b) { mesh_param_b = b; }
  virtual float GetX() const;
  virtual float GetY() const;
  virtual float GetDepth() const;
  virtual float GetRotation() const;
  virtual float GetTilt() const;
  virtual float GetSpin() const;
  virtual float GetScale() const;
  virtual float GetAlpha() const { return alpha; }
  virtual bool HasStartAnim() const;
  virtual uint32_t GetWidescreenAlignment() const;
  virtual uint32_t GetTag() const;
  virtual void PlaySecondAnim();
  virtual void PlayThirdAnim();
  virtual void SetScaleFactor(float f) { scale_factor = f; }
  virtual float GetScaleFactor() const { return scale_factor; }
  virtual void SetAlphaFactor(float f) { alpha_factor = f; }
  virtual float GetAlphaFactor() const { return alpha_factor; }
  // Posts the sound on the global sound object while visible.
  virtual void PlaySound(uint32_t sound_name_hash);
  // Starts the eased move; ignored while the model's animation plays or for
  // a negative duration. Easing 1 eases out, 0 eases in, others are linear.
  virtual void MoveTo(float duration, float from_x, float from_y, float from_z, float to_x, float to_y, float to_z,
                      uint32_t easing);
  virtual void Render3D();
  virtual void BindAssets();
  virtual void RenderMesh(nglMesh* mesh, const matrix4x4& matrix, const mesh_instance_record* render_flags, mesh_instance_params* params);
  virtual void RenderMember(nglMesh* mesh, int32_t member, const matrix4x4& placement, const matrix4x4& world,
                            const mesh_instance_record* render_flags, mesh_instance_params* params);
  virtual void RenderOwnMesh(nglMesh* mesh, const matrix4x4& matrix, const mesh_instance_record* render_flags, mesh_instance_params* params);
  // The text's own draw with the two matrices; nothing for no text.
  virtual void DrawText(IGO3DText* text, const matrix4x4& first, const matrix4x4& second);
  virtual void RenderChildWidget(IGO3DWidget* child, const matrix4x4& placement, const matrix4x4& world,
                                 const mesh_instance_record* render_flags, mesh_instance_params* params);
  virtual void DrawMember(nglMesh* mesh, int32_t member, const matrix4x4& placement, const matrix4x4& world,
                          const mesh_instance_record* render_flags, mesh_instance_params* params);
  virtual void RenderChildText(IGO3DText* text, const matrix4x4& placement, const matrix4x4& world,
                               const mesh_instance_record* render_flags, mesh_instance_params* params);
  virtual void BindTexts();
  virtual void BindChildWidgets();
  virtual void Slot52() {}
  virtual void Slot53() {}

  // Fades and the blink: owners call these from their updates.
  void FadeIn(float duration, float from_alpha, float to_alpha, float delay);
  void FadeOut(float duration, float from_alpha, float to_alpha, float delay);
  void UpdateFade(float dt);
  // A count below 1 blinks once.
  void StartBlink(float alpha_a, float alpha_b, int32_t count, float blink_time, uint8_t starts_on_b,
                  uint8_t ends_on_b, float delay);
  void UpdateBlink(float dt);

  // Puts a text or child widget at the model member of that name; false
  // (nothing stored) when there is no such member or no conglomerate model.
  bool AttachTextToMarker(IGO3DText* text, uint32_t member_name_hash);
  bool AttachWidgetToMarker(IGO3DWidget* child, uint32_t member_name_hash);
  // The member index of a name: -2 with no model, a model that is not a
  // conglomerate, or no such member; -1 the model itself.
  int32_t FindMemberIndex(uint32_t member_name_hash) const;

  // The model: creates it by name (destroying the current one), hidden and
  // without collisions. Null when it cannot be made.
  void* LoadModel(uint32_t model_name_hash);
  void ResetModelAnims();
  // The model takes the pose it was made with, where its animations start.
  void RestoreModelTransform();
  void PlayAnim(uint32_t anim_name_hash, const char* anim_name = nullptr);
  void StopAnim();
  bool IsAnimPlaying() const;
  // Advances the animation on the model's first layer by dt. TODO(ui):
  // whether a conglomerate model's animated members advance with it, and
  // how, is not known.
  void UpdateModelAnimation(float dt);

  // The button animation table: 12 buttons by 23 animations; the empty
  // name outside it or where a button has no such animation.
  static constexpr uint32_t button_anim_buttons = 12;
  static constexpr uint32_t button_anim_count = 23;
  static const char* ButtonAnimName(uint32_t button, uint32_t animation);
  // Stops the current animation and plays the table's entry.
  void PlayButtonAnim(uint32_t button, uint32_t animation);

  IGO3DWidgetParameters* parameters;
  uint32_t flags;
  float alpha;
  float scale_factor;
  float alpha_factor;
  float scale_offset[3];
  float tint[3];
  float uv_offset[2];
  int32_t mesh_param_a;
  int32_t mesh_param_b;
  uint32_t model;  // entity handle; 0 none
  uint8_t assets_bound;
  matrix4x4 model_base_transform;
  std::map<int32_t, IGO3DText*> member_texts;
  std::map<int32_t, IGO3DWidget*> member_widgets;
  std::list<IGO3DText*> free_texts;
  std::list<IGO3DWidget*> free_widgets;
  int32_t camera_member;

  // fade state
  uint8_t fade_shown;
  uint8_t fading_in;
  uint8_t fading_out;
  float fade_in_left, fade_in_duration;
  float fade_out_left, fade_out_duration;
  float fade_in_change, fade_in_start;
  float fade_out_change, fade_out_end;

  // blink state
  uint8_t blinking;
  float blink_left, blink_time;
  float blink_alpha_a, blink_alpha_b;
  uint32_t blink_phase;
  uint8_t blink_starts_on_b, blink_ends_on_b;
  float blink_half_period;

  uint32_t record_revision_seen;

  // move tween
  float move_from[3];
  float move_to[3];
  float move_elapsed;
  float move_duration;
  uint8_t moving;
  uint32_t move_easing;
  // Set by the first MoveTo: until then Update leaves the widget alone.
  uint8_t move_started;

 protected:
  // Applies the record through the virtual setters: position, rotation,
  // tilt, spin, scale, wide-screen alignment. The constructor runs it, where
  // C++ reaches only this class's setters; a derived widget whose setters
  // must see the record's values calls it again from its own constructor.
  void ApplyRecord();

 private:
  void LoadParameters(uint32_t name_hash);
  void destroy_model();
  void play_record_anim(const mString& name);
  void place();
};

// What every widget draw reads from the user interface: its current light
// set (nothing draws without one) and its camera widget with the widget that
// camera is attached to. The UI draw sets them before its widgets draw (the
// light set is the draw's light context) and clears them after.
struct igo_draw_state {
  void* light_set = nullptr;
  IGO3DWidget* camera = nullptr;
  IGO3DWidget* camera_attached_to = nullptr;
};
extern igo_draw_state g_igo_draw;

// The log10 easing of the move tween: kind 1 eases out, 0 eases in, any
// other kind is linear.
float igo_move_ease(float u, uint32_t kind);

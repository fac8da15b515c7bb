#pragma once
// A widget a game script made and drives: it turns continuously at its
// three rates, lives at most its lifetime while it waits in a mission-text
// or hint-text queue, makes texts at its members when a script first sets
// one, and can carry other script widgets at its members. The UI root keeps
// every one in one of its three lists and checks a widget a script hands
// back against them before touching it (ui/root/ui_front_end.h).

#include <cstdint>
#include <list>

#include "core/math/scalar/fast_math.h"
#include "ui/widgets/widget.h"

class IGO3DScriptWidget : public IGO3DWidget {
 public:
  IGO3DScriptWidget(uint32_t layout_name_hash, uint32_t text_record_name_hash);
  // Deletes the texts it made at its members; widgets it carries are not
  // its own and stay in the UI's lists.
  ~IGO3DScriptWidget() override;

  // Takes the next id of the process-wide counter (the first is 1, and 0
  // never): the serial scripts hold the widget by.
  void Init() override;
  // Fades, blink, model animation, the turns, the age, then the reveal of
  // the texts it made. A script widget has no move tween.
  void Update(float dt) override;
  // A carried widget that is neither the UI's camera nor a live script
  // widget is dropped and not drawn.
  void RenderChildWidget(IGO3DWidget* child, const matrix4x4& placement, const matrix4x4& world,
                         const mesh_instance_record* render_flags, mesh_instance_params* params) override;

  virtual void UpdateSpin(float dt);
  virtual void SetRotationRate(float rate) { rotation_rate = rate; }
  virtual void SetTiltRate(float rate) { tilt_rate = rate; }
  virtual void SetSpinRate(float rate) { spin_rate = rate; }
  // Carries the child at the member (none for -2).
  virtual void AttachChild(IGO3DScriptWidget* child, int32_t member);
  virtual void DetachChild(IGO3DScriptWidget* child);
  virtual bool IsAttached() const { return attached != 0; }
  virtual uint32_t GetId() const { return id; }

  // The text at the member, made from the text record the first time; null
  // for -2 (no such member) or when it cannot be made.
  IGO3DText* GetMemberText(int32_t member);
  // Forgets the child at its first member entry and its first free entry.
  void RemoveChild(IGO3DWidget* child);
  // Whether it carries the child at any member or freely.
  bool Carries(const IGO3DWidget* child) const;

  // The counter ids are taken from; a test may set it.
  static uint32_t id_counter;

  float rotation_rate = 0.0f;
  float tilt_rate = 0.0f;
  float spin_rate = 0.0f;
  std::list<IGO3DText*> owned_texts;
  uint8_t attached = 0;
  float lifetime = -1.0f;  // -1: unlimited
  float age = 0.0f;
  uint32_t text_record_name;
  uint8_t persistent = 0;
  uint32_t id = 0;

 private:
  // The script widgets it carries at members: the UI's, not this widget's.
  std::list<IGO3DWidget*> carried_;
};

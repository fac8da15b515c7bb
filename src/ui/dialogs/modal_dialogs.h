#pragma once
// The three small modal panels of the front end, which share one frame (the
// layout "modal_dialog" with the model "ui_sb_plate"): a message text, a
// button text, a display timer during which buttons are ignored and a fade
// timer. The save dialog asks whether to save, shows the saving and tells
// the outcome; the controller-disconnect dialog tells that the pad is gone
// and takes no button; the generic dialog asks any question. While the
// disconnect dialog is visible the other two are not drawn, but their
// states go on.

#include <cstdint>

#include "core/services/subject.h"
#include "core/strings/mstring.h"
#include "ui/input/input_listener.h"
#include "ui/widgets/decay_timer.h"
#include "ui/widgets/widget.h"

class IGO3DText;
struct pcuv_material;

class IGO3DModalDialog : public IGO3DWidget, public IGOGenericInputListener {
 public:
  static constexpr float fade_seconds = 0.5f;

  IGO3DModalDialog();
  ~IGO3DModalDialog() override;

  void Init() override;
  // Texts that DrawsText refuses are left out.
  void RenderChildText(IGO3DText* text, const matrix4x4& placement, const matrix4x4& world,
                       const mesh_instance_record* render_flags, mesh_instance_params* params) override;
  // The button text waits out the display timer; the disconnect dialog
  // never shows it. Any other text is drawn.
  virtual bool DrawsText(const IGO3DText* text) const { return text != button || Settled(); }
  // The frame: "ui_sb_plate", its "highlight" member (-2 when missing), the
  // two texts at their columns. Only while there is no model yet.
  void BindAssets() override;
  // The highlight member is drawn as the backdrop instead of its own
  // geometry; every other member as the model has it.
  void DrawMember(nglMesh* mesh, int32_t member, const matrix4x4& placement, const matrix4x4& world,
                  const mesh_instance_record* render_flags, mesh_instance_params* params) override;
  // The backdrop darkens the screen to half black as the fade timer runs:
  // the colour word's alpha, the integer part of value x 0.5 x 255.
  uint32_t BackdropColour() const;
  // Draws the backdrop: a screen-wide black strip of four vertices at the
  // placement (world x placement); nothing when the frame has no room.
  void DrawBackdrop(const matrix4x4& placement, const matrix4x4& world);

  int32_t highlight_member = -1;
  IGO3DText* message = nullptr;
  IGO3DText* button = nullptr;
  IGOGenericDecayTimer display_timer;
  IGOGenericDecayTimer fade_timer;
  // Translucent, made on the first backdrop drawn; owned.
  pcuv_material* backdrop_material = nullptr;

 protected:
  // Both timers restarted, the display timer over `display_seconds`.
  void StartTimers(float display_seconds);
  void AdvanceTimers(float dt);
  bool Settled() const { return display_timer.active == 0; }
  // The root's disconnect dialog is visible: the others are not drawn.
  static bool DisconnectShowing();
};

class IGO3DControllerDisconnectDialog : public IGO3DModalDialog {
 public:
  static constexpr float display_seconds = 3.0f;

  void Update(float dt) override;
  bool DrawsText(const IGO3DText* text) const override { return text != button; }
  // Shows the message of the text id for at least 3 s.
  virtual void Show(int32_t text_id);
};

class IGO3DGenericModalDialog : public IGO3DModalDialog {
 public:
  static constexpr float prompt_delay_seconds = 3.0f;

  void Update(float dt) override;
  void Draw() override;
  // The message of the text id with the prompts of the offered buttons;
  // buttons count after 3 s.
  virtual void Show(int32_t text_id, bool confirm, bool cancel);
  virtual int32_t GetResult() const { return result; }

  // After the delay: result 1 (confirm) or 0 (cancel), hidden.
  void OnButton6(uint32_t) override;
  void OnButton9(uint32_t) override;

  int32_t result = 0;
};

class IGO3DModalSaveDialog : public IGO3DModalDialog, public soap::observer {
 public:
  enum state_id : int32_t { state_none = -1, state_ask = 0, state_saving = 1, state_outcome = 2, state_hidden = 3 };
  static constexpr float ask_seconds = 2.0f;
  static constexpr float saving_seconds = 4.0f;
  static constexpr float outcome_seconds = 0.5f;
  static constexpr int32_t text_ask = 588;
  static constexpr int32_t text_saving = 598;
  static constexpr int32_t text_saved = 597;
  static constexpr int32_t text_failed = 596;

  IGO3DModalSaveDialog();
  ~IGO3DModalSaveDialog() override;

  void Update(float dt) override;
  void Draw() override;
  // The ask state.
  virtual void Show();
  // 0 save, 1 do not save.
  virtual int32_t GetChoice() const { return choice; }

  // Stores and shows the state; each visible state restarts both timers.
  void SetState(int32_t s);
  // From 0 with choice 1 to 3, otherwise one on; only in states 0 to 2.
  void AdvanceState();

  void OnButton6(uint32_t) override;  // confirm
  void OnButton9(uint32_t) override;  // cancel

  // The storage's notice: a request that ended while saving sets the done
  // flag, and the failed flag when the storage reports the request failed.
  void on_notify(soap::subject* source) override;
  // The save writer has ended: done, and failed when it did not write.
  void OnSaveWriterFinished(bool failed);

  int32_t choice = 0;
  int32_t state = state_none;
  uint8_t save_done = 0;
  uint8_t save_failed = 0;
};

// The save writer the save dialog started has ended (failed: nothing was
// written); the UI root's save dialog hears it. Nothing without a root.
void ui_save_writer_finished(bool failed);

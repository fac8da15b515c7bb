#pragma once
// The HUD's mission text and hint text: a widget with a text body in which
// queued texts appear one at a time, each fading in, holding and fading out
// by the timing its duration gives. With the keyboard in use, button tokens
// in a queued text become the bound key's name in brackets.

#include <cstdint>
#include <list>
#include <utility>

#include "core/strings/mstring.h"
#include "ui/widgets/widget.h"

class IGO3DText;
class MessageText;

// The timing of a message of duration d: -2 fades in over 0.5 s, holds to
// 4.5 s and ends at 5 s; any other negative d holds for ever; 1 s or more
// holds until 0.5 s before the end; below 1 s half fades in and half holds.
void objective_message_timing(MessageText& m, float d);

class IGO3DObjectiveTextWidget : public IGO3DWidget {
 public:
  IGO3DObjectiveTextWidget();
  explicit IGO3DObjectiveTextWidget(uint32_t name_hash);
  ~IGO3DObjectiveTextWidget() override;

  // Makes the body: "ui_hud_mission_text_reg" on a 4:3 screen, else
  // "ui_hud_mission_text".
  void Init() override;
  void Update(float dt) override;
  // While not suspended and the message runs, at the message's alpha.
  void Draw() override;
  void BindAssets() override;
  // The three overlays only at full alpha.
  void RenderMember(nglMesh* mesh, int32_t member, const matrix4x4& placement, const matrix4x4& world,
                    const mesh_instance_record* render_flags, mesh_instance_params* params) override;

  // A change restarts the current message's clock.
  virtual void SetSuspended(bool on);
  virtual void QueueMessage(const mString& text, float duration);
  // The localised text of that id, at its default duration (0: one frame).
  virtual void QueueMessageById(int32_t id);
  // These widgets take no ready-made messages: the message is deleted.
  virtual void QueueMessageObject(MessageText* message);
  virtual bool IsHint() const { return hint != 0; }

  // The current message goes; the queue's front (if any) becomes current.
  void ShowNextMessage();
  // The queue goes, and so does the current text: at once (the body's text
  // emptied), or with `fade` it starts fading out now, over 0.5 s when it
  // would never have faded; one already fading out goes on as it was.
  void Clear(bool fade);
  static constexpr float clear_fade_time = 0.5f;

  std::list<std::pair<mString, float>> queue;
  MessageText* current = nullptr;
  IGO3DText* body = nullptr;
  uint8_t suspended = 0;
  uint8_t hint = 0;
  int32_t overlay_members[3] = {-1, -1, -1};

 protected:
  void Advance(float dt);
  void MakeBody(const char* wide_name, const char* regular_name);
};

class IGO3DHintTextWidget : public IGO3DObjectiveTextWidget {
 public:
  IGO3DHintTextWidget();

  void Init() override;
  // Only a current message advances: the hint widget never takes its queue.
  void Update(float dt) override;

  // Build a timed message and hand it to QueueMessageObject.
  virtual void QueueHint(const mString& text, float duration);
  virtual void QueueHintById(int32_t id, float duration);
};

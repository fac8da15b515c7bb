#pragma once
// The HUD's short-lived notices, each a widget with one text on a marker of
// a small model: the district flag with the district's name, the unlock
// message with its icon, the combo move tracker with the chain of moves
// below it, the combo counter, the hint line and the memory-card notice.
// Most time their showing and fading with a decay timer.

#include <cstdint>

#include "core/services/subject.h"
#include "core/strings/mstring.h"
#include "ui/text/text.h"
#include "ui/widgets/decay_timer.h"
#include "ui/widgets/widget.h"

// The alpha of a timer that holds a fade at full alpha while its remaining
// time is at least its duration.
float notice_fade_alpha(const IGOGenericDecayTimer& t);

struct hero_hud_services;

class IGO3DDistrictMarkerWidget : public IGO3DWidget {
 public:
  static constexpr float flag_speed = 0.6f;

  IGO3DDistrictMarkerWidget();
  ~IGO3DDistrictMarkerWidget() override;

  void Init() override { SetVisible(false); }
  // Hides once the flag animation has ended.
  void Update(float dt) override;
  // Visible, with a model, and the game not paused.
  void Draw() override;
  void BindAssets() override;

  // Shows the flag and plays its animation from the start at 0.6 speed,
  // with the sound "ui_district_on".
  virtual void Play();
  virtual void SetTitle(const mString& text);

  IGO3DText* title = nullptr;
  // The plays of every district flag since start-up, for the headless
  // run's summary.
  static uint32_t plays;
};

class IGO3DUnlockIcon : public IGO3DWidget {
 public:
  IGO3DUnlockIcon() : IGO3DWidget(0) {}
  void BindAssets() override;
};

class IGO3DUnlockMessage : public IGO3DWidget, public soap::observer {
 public:
  IGO3DUnlockMessage();
  ~IGO3DUnlockMessage() override;

  void Init() override { SetVisible(false); }
  // Fades in over 0.5 s, holds and fades out over its last second of four.
  void Update(float dt) override;
  void BindAssets() override;
  void on_notify(soap::subject*) override {}

  virtual void Show(const mString& text);

  IGO3DText* text = nullptr;
  IGO3DUnlockIcon* icon = nullptr;
  IGOGenericDecayTimer timer;
};

class IGO3DComboMoveTrackerWidget : public IGO3DWidget {
 public:
  enum : uint32_t { showing_move = 1, points_pending = 2, held = 4 };

  // The moves of the current chain, newest first: three at most, and "..."
  // under them once there were more.
  class IGO3DComboMoveChainMessage : public IGO3DWidget {
   public:
    IGO3DComboMoveChainMessage();
    ~IGO3DComboMoveChainMessage() override;

    void Init() override { SetVisible(false); }
    void Update(float dt) override;
    void BindAssets() override;

    void AddLine(const mString& line);
    void StartFade();
    void ClearChain();

    uint32_t flags = 0;  // bit 0 fading
    uint32_t line_count = 0;
    IGO3DText* text = nullptr;
    IGOGenericDecayTimer timer;
  };

  IGO3DComboMoveTrackerWidget();
  ~IGO3DComboMoveTrackerWidget() override;

  void Init() override;
  void Update(float dt) override;
  // The tracker while visible, then the chain.
  void Draw() override;
  void BindAssets() override;

  // The move's name: with fade it holds 1 s and fades over 2 s, without it
  // stays until the next move.
  void AddMove(uint32_t name_hash, bool fade);
  // The move's name and "+%d Points" under it, holding 1 s and fading 2 s.
  void AddPoints(uint32_t name_hash, int32_t points);
  // The chain's summary, fading over 5 s, while the chain list fades.
  void ChainComplete(int32_t moves, int32_t bonus);
  // The shown move's name goes to the chain list.
  void Flush();

  uint32_t flags = 0;
  IGO3DText* text = nullptr;
  IGOGenericDecayTimer timer;
  IGO3DComboMoveChainMessage* chain = nullptr;
};

class IGO3DComboCounterMessage : public IGO3DWidget {
 public:
  IGO3DComboCounterMessage();
  ~IGO3DComboCounterMessage() override;

  void Init() override { SetVisible(false); }
  // A scale above 1 (its caller pops it) restarts the hold of 1 s and the
  // fade of 2 s; hidden when the fade ends.
  void Update(float dt) override;
  void BindAssets() override;

  virtual void SetText(const mString& s);
  // 0xAARRGGBB.
  virtual void SetColor(uint32_t argb);

  IGO3DText* text = nullptr;
  IGOGenericDecayTimer timer;
};

class IGO3DHintTextMessage : public IGO3DWidget {
 public:
  static constexpr float fade_seconds = 2.0f;

  IGO3DHintTextMessage();
  ~IGO3DHintTextMessage() override;

  void Init() override { SetVisible(false); }
  void Update(float dt) override;
  void BindAssets() override;

  // Shown for that time at full alpha, then faded over 2 s; 0 or less stays.
  // With the keyboard in use its button tokens name the keys.
  virtual void Show(const mString& text, float display_time);

  uint8_t permanent = 1;
  IGO3DText* text = nullptr;
  IGOGenericDecayTimer timer;
};

// The memory-card notice's text, with the two timers and the flag that the
// notice drives.
class IGO3DMemCardMessageText : public IGO3DText {
 public:
  IGO3DMemCardMessageText();
  IGOGenericDecayTimer fade;
  IGOGenericDecayTimer second;
  uint8_t fading = 0;
};

class IGO3DMemCardMessage : public IGO3DWidget {
 public:
  static constexpr int32_t notice_317 = 317;
  static constexpr int32_t notice_316 = 316;

  IGO3DMemCardMessage();
  ~IGO3DMemCardMessage() override;

  void Init() override { SetVisible(false); }
  // While fading: out over 1 s, then hidden with an empty text at alpha 1.
  void Update(float dt) override;
  void BindAssets() override;

  virtual void ShowNotice317();
  virtual void ShowNotice316();
  virtual void StartTextTimer();

  IGO3DMemCardMessageText* text = nullptr;
};

// The combo move tracker's members of the hero's HUD table, answered by
// the root's tracker (installed with the rest by ui/hud/hero_hud_link.h).
void hud_notices_answer(hero_hud_services& s);
